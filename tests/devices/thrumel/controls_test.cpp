// Pad setting keys, group references, role words and pad references of kits.
#include <gtest/gtest.h>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"

namespace brovane::thrumel {
namespace controls_test {

TEST(ControlTables, RowsAndBus) {
  // Rows are addressed by position, as the lookups below return plain indices, so moving a row
  // breaks these checks. 38 here is the row that "rr" and "round_robin" lead to.
  EXPECT_EQ(PAD_CONTROLS[38].id, "hit");
  EXPECT_EQ(PAD_CONTROLS[16].default_value, -1);
  EXPECT_EQ(PAD_CONTROLS[14].default_value, 0.75);
  EXPECT_EQ(MIC_CONTROLS[2].unit, "bool");
  ASSERT_EQ(bus_controls().size(), kBusControlCount);
  EXPECT_EQ(bus_controls()[10].id, "bus_low_db");
  for (std::size_t i = 0; i < kPadControlCount; ++i) {
    const ParamSpec& r = PAD_CONTROLS[i];
    // A default outside its own range would be a value that the user could not set again.
    EXPECT_LE(r.min, r.default_value) << r.id;
    EXPECT_LE(r.default_value, r.max) << r.id;
    EXPECT_EQ(pad_setting_index(r.id), i) << r.id;  // no alias shadows a key
  }
}

// Letter case and surrounding space don't count, including the no-break space U+00A0. Inside a key
// the characters must match, so "level-db" is not "level_db". Several words may share a row, as
// "room" and "send" do.
TEST(PadSettingIndex, KeysAndAliases) {
  struct Case {
    const char* key;
    std::optional<std::size_t> index;
  } cases[] = {
      {" VOLUME ", 0}, {"Level_DB", 0}, {"lpf", 10}, {"Q", 12}, {"round_robin", 38},
      {"velocity_sensitivity", 14}, {"room", 19}, {"send", 19}, {"\u00A0rr\t", 38},
      {"tone", std::nullopt}, {"gain db", std::nullopt}, {"", std::nullopt}, {"level-db", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pad_setting_index(c.key), c.index) << '"' << c.key << '"';
}

// The near misses matter here: "hats " with a space and "hat" are other groups than "hats", and
// note 42 occurs twice.
std::vector<PadDef> grouped_pads() {
  return {kit_fixtures::pad(41, "", "hats"), kit_fixtures::pad(42, "", "HATS"), kit_fixtures::pad(44, "", "hats "),
          kit_fixtures::pad(46, "", "hat"), kit_fixtures::pad(42, "", "Hats"), kit_fixtures::pad(50, "", "")};
}

TEST(PadGroupNotes, AsciiCaseOnlyInPadOrder) {
  // Both pads on note 42 are reported, so a caller has to expect duplicates.
  EXPECT_EQ(pad_group_notes(grouped_pads(), "group:HATS"), (std::vector<std::uint8_t>{41, 42, 42}));
  // An empty group name selects the pads that have no group, not all the pads.
  EXPECT_EQ(pad_group_notes(grouped_pads(), "group:"), (std::vector<std::uint8_t>{50}));
  EXPECT_TRUE(pad_group_notes(grouped_pads(), "group:toms").empty());
}

// Words match in any case, with a hyphen as good as a space, but "snares" shows that a longer word
// is not cut down to a role. Numbers are read as notes, with or without a plus sign, and some
// notes have no role.
TEST(PadRoleOf, WordsKeysNamesAndNotes) {
  struct Case {
    const char* text;
    std::optional<std::size_t> role;
  } cases[] = {
      {"kick", 0}, {" BD ", 0}, {"Kick Drum", 0}, {"bass-drum", 0}, {"closed hat", 4}, {"Hi-Hat", 4},
      {"Open Hat", 5}, {"low tom", 6}, {"Floor Tom", 6}, {"High Tom", 8}, {"cymbal", 9}, {"cowbell", 11},
      {"40", 1}, {"+57", 9}, {"52", std::nullopt}, {"60", std::nullopt}, {"snares", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pad_role_of(c.text), c.role) << '"' << c.text << '"';
}

Manifest kit_of(std::vector<PadDef> pads) {
  Manifest m;
  m.pads = std::move(pads);
  return m;
}

TEST(ResolvePadRef, NumbersNamesRolesAndParts) {
  const Manifest kit = kit_of({kit_fixtures::pad(36, "Kick"), kit_fixtures::pad(38, "Snare-Top"),
                               kit_fixtures::pad(45, "Tom", "toms"), kit_fixtures::pad(60, "300"),
                               kit_fixtures::pad(61, "-"), kit_fixtures::pad(62, "bd")});
  // Has a pad on 35 but none on 36, to show that the alternate note works one way only: 35 may
  // lead to 36, not the reverse.
  const Manifest no_kick = kit_of({kit_fixtures::pad(35, "Low"), kit_fixtures::pad(50, "Big Kick Drum")});
  struct Case {
    const Manifest* kit;
    const char* ref;
    std::optional<std::uint8_t> note;
  } cases[] = {
      {&kit, "35", 36},                  // alternate
      {&no_kick, "36", std::nullopt},    // no alternate back
      {&kit, "+38", 38},
      {&kit, "300", 60},                 // not a byte: by name
      {&kit, "-", 61},
      {&kit, "BD", 62},                  // a pad named so comes before the role
      {&kit, "snare top", 38},
      {&kit, "snare_top", 38},
      {&kit, "sd", 38},                  // role
      {&kit, "toms", 45},                // group
      {&kit, "TOMS", 45},
      {&kit, "ick", 36},                 // part of a name
      {&kit, "", 36},
      {&kit, "39", std::nullopt},
      {&no_kick, "kick drum", 50},
      {&no_kick, "ride", std::nullopt},
  };
  // The empty reference gives 36 because an empty text is part of any name and the first pad wins.
  // "39" has no pad and no match by name. "kick drum" goes to note 50, whose name contains it, and
  // not to the pad on 35.
  for (const Case& c : cases) EXPECT_EQ(resolve_pad_ref(*c.kit, c.ref), c.note) << '"' << c.ref << '"';
  // The same "BD" as above, but with no pad of that name it falls through to the role and finds
  // the kick.
  const Manifest no_bd_name = kit_of({kit_fixtures::pad(36, "Kick")});
  EXPECT_EQ(resolve_pad_ref(no_bd_name, "BD"), 36);
}

}  // namespace controls_test
}  // namespace brovane::thrumel
