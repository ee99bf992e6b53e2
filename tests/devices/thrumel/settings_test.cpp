// A kit's settings resolved under its mixes, and the kit-bus values against the plug-in
// parameters.
#include <gtest/gtest.h>

#include "engine/devices/thrumel/mod/settings.hpp"

namespace brovane::thrumel {
namespace settings_test {

// Positions in two separate lists: the first two index a pad's resolved values, while kBusLow
// indexes the bus parameters, so the shared 10 is a coincidence. Reordering either list means
// changing these numbers.
constexpr std::size_t kLowpass = 10;
constexpr std::size_t kDrive = 13;
constexpr std::size_t kBusLow = 10;

// The odd entries are deliberate inputs: 30000 and -5 lie outside their settings' ranges, "ALL "
// has capitals and a trailing space, "toms" differs in case from "Toms", "nobody" matches no pad,
// and "spare" is not among the listed mics.
Manifest mixed_kit() {
  const auto m = parse_kit_manifest(R"({
    "mics": ["close", "room"],
    "pads": [
      {"note": 36, "name": "Kick", "settings": {"lpf": 30000, "Level": -3, "nonsense": 1}},
      {"note": 38, "name": "Snare", "settings": {"drive": -5}},
      {"note": 41, "name": "Floor", "group": "Toms"},
      {"note": 45, "name": "Rack", "group": "toms"}
    ],
    "mix": {"room": {"level_db": -80, "pan": 0.5, "other": 1}},
    "mixes": [
      {"name": "Natural", "pads": {"kick": {"drive": 0.9}}, "mics": {"close": {"mute": 1}}},
      {"name": "Punchy",
       "pads": {"ALL ": {"drive": 0.1}, "Group:Toms": {"drive": 0.2}, "kick": {"drive": 0.3}, "nobody": {"drive": 1}},
       "mics": {"room": {"level_db": -3}, "spare": {"pan": -1}},
       "bus": {"bus_low_db": -12}}
    ]})");
  return *m;
}

TEST(ResolveThrumelSettings, LayersInOrder) {
  const Manifest kit = mixed_kit();
  State s;
  // Lower case on purpose: the lookup ignores case, and the result carries the manifest's
  // spelling.
  s.mix = "punchy";
  const ThrumelSettings out = resolve_thrumel_settings(s, kit);
  EXPECT_EQ(out.mix, "Punchy");
  ASSERT_EQ(out.pads.size(), 4u);
  EXPECT_EQ(out.pads.at(36)[kLowpass], 20000);  // clamped
  EXPECT_EQ(out.pads.at(36)[kPadLevel], -3);
  EXPECT_EQ(out.pads.at(36)[kDrive], 0.3);      // pad beats group beats all
  EXPECT_EQ(out.pads.at(38)[kDrive], 0.1);
  EXPECT_EQ(out.pads.at(41)[kDrive], 0.2);      // "Toms" in any ASCII case
  EXPECT_EQ(out.pads.at(45)[kDrive], 0.2);
  EXPECT_EQ(out.pads.at(45)[kLowpass], 20000);  // defaults below
  // Layers merge field by field: the mix replaces the kit's -80 with -3, while the pan of 0.5
  // survives from the kit.
  EXPECT_EQ(out.mics.at("room"), (MicValues{-3, 0.5, 0}));  // microphone values never clamped
  EXPECT_EQ(out.mics.at("spare"), (MicValues{0, -1, 0}));
  EXPECT_FALSE(out.mics.contains("close"));
  EXPECT_EQ(out.bus, (ValueMap{{"bus_low_db", -12}}));

  // An unknown mix name falls back to the first mix in the manifest, as does a state that names
  // none.
  State gone;
  gone.mix = "gone";
  const ThrumelSettings first = resolve_thrumel_settings(gone, kit);
  EXPECT_EQ(first.mix, "Natural");
  EXPECT_EQ(first.pads.at(36)[kDrive], 0.9);
  // Natural leaves the snare alone, so its own -5 shows through, raised to the lower limit of 0.
  EXPECT_EQ(first.pads.at(38)[kDrive], 0);
  EXPECT_EQ(first.mics.at("close"), (MicValues{0, 0, 1}));
  EXPECT_TRUE(first.bus.empty());
  EXPECT_EQ(resolve_thrumel_settings(State{}, kit).mix, "Natural");
}

TEST(ResolveThrumelSettings, RawIgnoresEveryMix) {
  const Manifest kit = mixed_kit();
  State s;
  s.raw = true;
  s.mix = "Punchy";
  const ThrumelSettings out = resolve_thrumel_settings(s, kit);
  EXPECT_FALSE(out.mix);
  EXPECT_TRUE(out.raw);
  EXPECT_TRUE(out.bus.empty());
  EXPECT_EQ(out.pads.at(38)[kDrive], 0);
  EXPECT_EQ(out.mics.at("room"), (MicValues{-80, 0.5, 0}));
  // Raw wins over a mix name that does exist in the kit.
  EXPECT_EQ(choose_mix(s, kit), nullptr);
  EXPECT_EQ(bus_value_in_map(out, {{"bus_low_db", 6}}, kBusLow), 6);
}

// The mix value is added to the parameter and the sum is then clamped: -6 + -12 gives -18, shown
// as -12.
TEST(BusValues, MixOffsetsTheParameter) {
  State s;
  s.mix = "Punchy";
  const ThrumelSettings out = resolve_thrumel_settings(s, mixed_kit());
  struct Case {
    double param;
    double shown;
  } cases[] = {{0, -12}, {6, -6}, {-6, -12}};
  for (const Case& c : cases) {
    EXPECT_EQ(bus_value_in_map(out, {{"bus_low_db", c.param}}, kBusLow), c.shown) << c.param;
  }
  EXPECT_EQ(bus_value_in_map(out, {}, kBusLow), -12);
  EXPECT_EQ(bus_value_in_map(out, {}, 0), -3);  // level_db: no mix value, its default
  // The opposite direction: the mix value is subtracted from a shown value to get the parameter,
  // so -12 - (-12) is 0, and 6 - (-12) is 18, clamped to 12.
  EXPECT_EQ(bus_value_or(out, kBusLow, -12), 0);
  EXPECT_EQ(bus_value_or(out, kBusLow, 6), 12);
  EXPECT_EQ(bus_value_or(out, kBusLow, 20), 12);
  EXPECT_EQ(bus_value_or(out, 0, 20), 6);
  // The copy still holds the mix's -12, so this shows that the raw flag alone turns the
  // subtraction off.
  ThrumelSettings raw = out;
  raw.raw = true;
  EXPECT_EQ(bus_value_or(raw, kBusLow, -12), -12);
}

}  // namespace settings_test
}  // namespace brovane::thrumel
