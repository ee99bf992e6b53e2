// The chord map: set and key choice, custom chords, complexity, alternative kinds, the
// rows the panel shows and their trigger keys, and what every set voices to.
#include <gtest/gtest.h>

#include <limits>

#include "engine/devices/tamrisk/library/chord_map.hpp"
#include "engine/devices/tamrisk/library/chord_map_rows.hpp"
#include "engine/devices/tamrisk/theory/numerals.hpp"
#include "engine/devices/tamrisk/theory/tensions.hpp"
#include "theory_fixtures.hpp"

namespace brovane::tamrisk {
namespace chord_map_test {

using fixtures::key;
using Entries = std::vector<std::optional<std::string>>;

// The field between the set name and the custom chords stays empty, so the key comes from the
// parameters or the set.
TamriskState state_of(std::optional<std::string> set, Entries custom = {}) { return {std::move(set), std::nullopt, std::move(custom)}; }

TEST(ChordMap, SetKeyAndLayout) {
  // No name, an unknown name and the slug all lead to the same set, so a state that names a
  // missing set still gives a full map.
  for (const TamriskState& s : {state_of(std::nullopt), state_of("no-such-set"), state_of("deep-house")}) {
    const ChordMap map = build_chord_map({}, s);
    EXPECT_EQ(map.set->name, "Deep House");
    EXPECT_EQ(map.key, key("A dorian"));
    EXPECT_EQ(map.entries[0].chord, parse_numeral("i9", map.key).value());
    EXPECT_EQ(chord_symbol_text(map.entries[0].chord), "Am9");
    EXPECT_EQ(chord_symbol_text(map.entries[14].chord), "D9");
  }
  // The set stores numerals, not fixed chords, so a new key moves all of them: the fourth degree
  // was D9 in A dorian and is F9 in C major.
  const ChordMap c_major = build_chord_map({{"key", 0}, {"scale", 0}}, state_of("Deep House"));
  EXPECT_EQ(c_major.key, key("C major"));
  EXPECT_EQ(c_major.entries[0].chord, parse_numeral("i9", key("C major")).value());
  EXPECT_EQ(chord_symbol_text(c_major.entries[14].chord), "F9");
  const char* groups[] = {"main", "rich", "colour", "rich colour"};
  for (const MapEntry& e : c_major.entries) {
    // The 24 entries are 7 main, 7 rich, 5 colour and 5 rich colour, and numbers start at 1 in
    // each group. Index 16 is colour 16 - 14 + 1 = 3.
    const std::size_t g = e.index < 7 ? 0 : e.index < 14 ? 1 : e.index < 19 ? 2 : 3;
    EXPECT_EQ(e.group, groups[g]);
    EXPECT_EQ(e.number, e.index - (g == 0 ? 0 : g == 1 ? 7 : g == 2 ? 14 : 19) + 1);
  }
  EXPECT_EQ(build_chord_map({}, state_of("jazz")).set->name, "Jazz");
}

TEST(ChordMap, CustomChordsBySlot) {
  const Key a_dorian = key("A dorian");
  const ChordMap plain = build_chord_map({}, state_of("deep-house"));
  // Custom slots count only the chords a user can write: 0 to 6 are the main ones and 7 to 11 the
  // colours. Slot 12 lies past the end and must change nothing.
  Entries custom(13);
  custom[0] = "Fmaj7";
  custom[2] = "not a chord";
  custom[9] = "Fmaj7";
  custom[12] = "Fmaj7";
  const ChordMap map = build_chord_map({}, state_of("deep-house", custom));
  const Chord f = fixtures::symbol("Fmaj7");
  EXPECT_EQ(map.entries[0].chord, f);
  // A rich entry is made from its plain one by adding a tension, so a custom main chord changes
  // the entry 7 places on as well.
  EXPECT_EQ(map.entries[7].chord, add_tensions(f, a_dorian, 1));
  EXPECT_EQ(map.entries[2].chord, plain.entries[2].chord) << "an unreadable text keeps the set's chord";
  EXPECT_EQ(map.entries[14 + 2].chord, f) << "slot 9 is colour 3";
  for (std::size_t i = 0; i < ChordMap::kEntries; ++i) {
    // Slot 0 reaches entries 0 and 7. Slot 9 skips the rich group to reach 9 + 7 = 16, and its
    // rich partner is 5 further on, at 21.
    if (i == 0 || i == 7 || i == 16 || i == 21) continue;
    EXPECT_EQ(map.entries[i].chord, plain.entries[i].chord) << "entry " << i << " (slot 12 is ignored)";
  }
  EXPECT_EQ(map.entries[21].chord, add_tensions(f, a_dorian, 1)) << "rich colour 3 follows colour 3";
  // A custom text may also be a numeral, read in the map's key: bVII9 in A dorian is G9. The empty
  // slot before it keeps the set's chord.
  const ChordMap numeral = build_chord_map({}, state_of("deep-house", {std::nullopt, "bVII9"}));
  EXPECT_EQ(chord_symbol_text(numeral.entries[1].chord), "G9");
}

// Level 0 reduces a chord to its basic shape, 1 lets a sixth or seventh stay, 2 keeps it as
// written, and 3 and 4 add one and two tensions. The suspended fourth of G7sus4 and the bare fifth
// of C5 survive level 0, so the basic shape need not contain a third.
TEST(ChordMap, Complexity) {
  const Key k = key("C major");
  struct Case {
    const char* chord;
    int level;
    const char* symbol;
  } cases[] = {
      {"Cmaj9", 0, "C"}, {"G7sus4", 0, "Gsus4"}, {"C6/9", 0, "C"},   {"C5", 0, "C5"},      {"Dm7b5", 0, "Ddim"},
      {"G13", 1, "G7"},  {"C6/9", 1, "C6"},     {"Cmaj7", 1, "Cmaj7"}, {"Cmaj9", 2, "Cmaj9"},
  };
  for (const Case& c : cases) {
    const Chord out = apply_complexity(fixtures::symbol(c.chord), k, c.level);
    // Pitch sets are compared, so this checks which notes remain and not how the reduced chord is
    // written.
    EXPECT_EQ(chord_pitch_set(out), chord_pitch_set(fixtures::symbol(c.symbol))) << c.chord << " at " << c.level;
  }
  const Chord unchanged = fixtures::symbol("C");
  EXPECT_EQ(apply_complexity(unchanged, k, 0), unchanged);
  EXPECT_EQ(apply_complexity(fixtures::symbol("C"), k, 3), add_tensions(fixtures::symbol("C"), k, 1));
  EXPECT_EQ(apply_complexity(fixtures::symbol("C"), k, 4), add_tensions(fixtures::symbol("C"), k, 2));
  // Levels outside 0..4 act as the nearest end: 9 as 4, and -3 as 0.
  EXPECT_EQ(apply_complexity(fixtures::symbol("C"), k, 9), apply_complexity(fixtures::symbol("C"), k, 4));
  EXPECT_EQ(apply_complexity(fixtures::symbol("C7"), k, -3), apply_complexity(fixtures::symbol("C7"), k, 0));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values from the parameter map are rounded first, so 2.5 acts as 3 and 2.4 as 2. NaN and
  // infinity have no nearest level and act as 2, which leaves the chords as written.
  struct Level {
    double value;
    int acts_as;
  } levels[] = {{7, 4}, {-1, 0}, {2.5, 3}, {2.4, 2}, {nan, 2}, {std::numeric_limits<double>::infinity(), 2}};
  const TamriskState jazz = state_of("jazz");
  for (const Level& l : levels) {
    const ChordMap got = build_chord_map({{"complexity", l.value}}, jazz);
    const ChordMap want = build_chord_map({{"complexity", static_cast<double>(l.acts_as)}}, jazz);
    for (std::size_t i = 0; i < ChordMap::kEntries; ++i) EXPECT_EQ(got.entries[i].chord, want.entries[i].chord) << l.value;
  }
  const ChordMap triads = build_chord_map({{"complexity", 0}}, jazz);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(triads.entries[i].chord.tones.size(), 3u) << i;
  // Key 10 with scale 0 is Bb major, and the fifth main chord is its dominant, F7; level 1 lets
  // the seventh stay.
  EXPECT_EQ(chord_symbol_text(build_chord_map({{"complexity", 1}, {"key", 10}, {"scale", 0}}, jazz).entries[4].chord), "F7");
}

TEST(ChordMap, RichKeysThatAddNothingTakeTheWiderShape) {
  // Each kind and the one used when a rich key would otherwise repeat its main key. Spread and
  // quartal map to themselves, so for these two the shape doesn't change.
  const std::pair<VoicingKind, VoicingKind> table[] = {
      {VoicingKind::Close, VoicingKind::Open},     {VoicingKind::Open, VoicingKind::Spread},
      {VoicingKind::Spread, VoicingKind::Spread},  {VoicingKind::Drop2, VoicingKind::Spread},
      {VoicingKind::Drop3, VoicingKind::Spread},   {VoicingKind::Shell, VoicingKind::Open},
      {VoicingKind::Quartal, VoicingKind::Quartal},
  };
  for (const auto& [k, alt] : table) EXPECT_EQ(alternative_kind(k), alt);
  // Deep House is voiced by the close "stab" style; at level 0 rich and main reduce alike.
  const ChordMap map = build_chord_map({{"complexity", 0}}, state_of("deep-house"));
  for (std::size_t i = 0; i < 7; ++i) {
    // Whether a rich entry adds anything is judged by pitch set. If the sets match, the wider
    // shape is what sets the two keys apart; if not, the rich entry keeps the style's own kind.
    const bool same = chord_pitch_set(map.entries[7 + i].chord) == chord_pitch_set(map.entries[i].chord);
    EXPECT_EQ(map.entries[i].kind, static_cast<std::uint8_t>(VoicingKind::Close));
    EXPECT_EQ(map.entries[7 + i].kind, static_cast<std::uint8_t>(same ? VoicingKind::Open : VoicingKind::Close)) << i;
  }
  EXPECT_EQ(map.entries[7].kind, static_cast<std::uint8_t>(VoicingKind::Open)) << "rich 1 adds nothing at level 0";
  const ChordMap written = build_chord_map({}, state_of("deep-house"));
  EXPECT_EQ(written.entries[7].kind, static_cast<std::uint8_t>(VoicingKind::Close)) << "Am9 with a tension more differs";
}

TEST(ChordMapRows, TriggersTextsAndVoiceLeading) {
  const ChordMap map = build_chord_map({}, state_of("deep-house"));
  // On a keyboard the main and rich chords take the white keys of two octaves and the colours the
  // black ones: index 6 is 48 + 11 = 59, index 23 is 60 + 10 = 70. Results stop at 255. With pads
  // the main chords start at 36, the colours follow from 43 and the rich ones from 48; whatever
  // would pass 51 is held there, so several entries share that trigger.
  struct Case {
    std::size_t index;
    std::int64_t base;
    bool pads;
    int trigger;
  } cases[] = {
      {0, 48, false, 48},  {6, 48, false, 59},  {7, 48, false, 60},  {14, 48, false, 49}, {23, 48, false, 70},
      {6, 250, false, 255}, {0, 250, false, 250}, {0, 48, true, 36},   {18, 48, true, 47},  {10, 48, true, 51},
      {13, 48, true, 51},  {19, 48, true, 51},  {23, 48, true, 51},  {6, 48, true, 42},   {14, 48, true, 43},
      {7, 48, true, 48},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entry_trigger(map.entries[c.index], c.base, c.pads), c.trigger) << c.index << " " << c.base << " " << c.pads;
  }
  // Passed in empty, and left holding the voicing that a later call could lead on from.
  Voicing previous;
  const auto rows = chord_map_rows(map, previous, 48, false);
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows[0].symbol, "Am9");
  EXPECT_EQ(rows[0].numeral, "i9");
  EXPECT_EQ(rows[0].origin, "in key");
  EXPECT_EQ(rows[0].tag, "diatonic");
  EXPECT_EQ(rows[14].symbol, "D9");
  EXPECT_EQ(rows[14].trigger, 49);
  EXPECT_EQ(rows[0].note_names.size(), rows[0].notes.size());

  struct Origin {
    ChordOrigin origin;
    const char* text;
    const char* tag;
  } origins[] = {
      {{OriginKind::InKey, ""}, "in key", "diatonic"},
      {{OriginKind::Borrowed, "Dorian"}, "borrowed from Dorian", "borrowed"},
      {{OriginKind::SecondaryDominant, "V7/ii"}, "secondary dominant V7/ii", "secondary"},
      {{OriginKind::PassingDiminished, "vii°7/ii"}, "passing diminished vii°7/ii", "passing"},
      {{OriginKind::Chromatic, ""}, "chromatic colour", "chromatic"},
  };
  for (const Origin& o : origins) {
    EXPECT_EQ(origin_text(o.origin), o.text);
    EXPECT_EQ(origin_tag(o.origin.kind), o.tag);
  }
  const ChordMap classic = build_chord_map({{"key", 0}, {"scale", 0}}, state_of("classic-house"));
  Voicing fresh;
  const auto classic_rows = chord_map_rows(classic, fresh, 48, false);
  // D7 is the dominant of G, which is itself the fifth of C major, hence V7/V.
  EXPECT_EQ(classic_rows[15].symbol, "D7");
  EXPECT_EQ(classic_rows[15].origin, "secondary dominant V7/V");
  EXPECT_EQ(classic_rows[15].tag, "secondary");

  // Main chords lead from one to the next; the others follow main 7 and leave it alone.
  Voicing after;
  chord_map_rows(map, after, 48, false);
  // Repeats by hand what the rows should do: voice the seven main chords in a chain, each led from
  // the one before, starting from an empty voicing.
  VoicingSettings s = map.settings;
  Voicing chain;
  for (std::size_t i = 0; i < 7; ++i) chain = voice_chord(chord_tones(map.entries[i].chord), s, chain);
  EXPECT_EQ(after, chain);
  // The kind belongs to the entry and not to the settings, so it has to be put in before the
  // colour is voiced. The result is not fed back into chain, since every entry past the main ones
  // starts from main 7.
  s.kind = static_cast<VoicingKind>(map.entries[19].kind);
  const SoundingNotes colour = voicing_notes(voice_chord(chord_tones(map.entries[19].chord), s, chain));
  EXPECT_EQ(rows[19].notes, std::vector<std::uint8_t>(colour.notes.begin(), colour.notes.begin() + colour.count));
  Entries custom = {"E7"};
  const ChordMap changed = build_chord_map({}, state_of("deep-house", custom));
  Voicing other;
  const auto changed_rows = chord_map_rows(changed, other, 48, false);
  int differ = 0;
  // Row 0 is left out because its chord itself was replaced; the count is about the rows after it.
  for (std::size_t i = 1; i < 24; ++i) differ += changed_rows[i].notes != rows[i].notes;
  EXPECT_GT(differ, 0) << "a new first chord moves the voicings that follow it";
}

TEST(ChordMapRows, EverySetInEveryKeyVoicesToItsOwnNotes) {
  // Every set, tonic and scale; complexity and voicing walk their ranges across the keys
  // so each pair meets every set.
  int checked = 0;
  for (const ChordSet& set : chord_sets()) {
    const bool close_style = set.style->kind == VoicingKind::Close;
    for (int tonic = 0; tonic < 12; ++tonic) {
      for (int scale = 0; scale < 12; ++scale) {
        // Runs from 0 to 143 over the keys. Complexity repeats every 5 steps and voicing moves on
        // once in 5, so all 40 pairs come up within 40 steps. For tonic 2 and scale 3, step is 27:
        // complexity 2, and for set 4 voicing (5 + 4) % 8 = 1. Adding the set's index gives
        // different sets different voicings in the same key.
        const int step = tonic * 12 + scale;
        const int complexity = step % 5;
        const int voicing = (step / 5 + static_cast<int>(&set - chord_sets().data())) % 8;
        const ParamMap params = {{"key", tonic}, {"scale", scale}, {"complexity", complexity}, {"voicing", voicing}};
        const ChordMap map = build_chord_map(params, state_of(set.name));
        // Empty for each map, so no set or key depends on the one tested before it.
        Voicing previous;
        const auto rows = chord_map_rows(map, previous, 48, false);
        for (std::size_t i = 0; i < rows.size(); ++i) {
          const auto& notes = rows[i].notes;
          ASSERT_LE(notes.size(), 12u);
          ASSERT_FALSE(notes.empty()) << set.name;
          // The pitch classes of the entry's own chord, after complexity has changed it. Every
          // voiced note has to belong to one of them, whatever its octave.
          const std::uint16_t pcs = chord_pitch_set(map.entries[i].chord);
          for (std::size_t n = 0; n < notes.size(); ++n) {
            ASSERT_LE(notes[n], 127);
            if (n > 0) {
              ASSERT_LT(notes[n - 1], notes[n]) << "ascending and distinct";
            }
            ASSERT_TRUE(set_has(pcs, notes[n])) << set.name << " entry " << i << " note " << int(notes[n]);
          }
          // The style's range is checked only where its close shape is sure to be used: with
          // voicing 0, and not on the rich rows, which may have switched to the open shape.
          const bool main_or_colour = i < 7 || (i >= 14 && i < 19);
          if (voicing == 0 && close_style && main_or_colour) {
            // An added bass note may lie below the style's range, so it is skipped, unless it is
            // the only note there is.
            const std::size_t first = map.settings.bass > 0 && notes.size() > 1 ? 1 : 0;
            for (std::size_t n = first; n < notes.size(); ++n) {
              EXPECT_GE(notes[n], set.style->range_lo) << set.name << " entry " << i;
              EXPECT_LE(notes[n], set.style->range_hi) << set.name << " entry " << i;
            }
          }
          ++checked;
        }
      }
    }
  }
  // 31 sets, 144 keys and 24 rows. The count fails if a set is added or dropped or if a map comes
  // back short, so the loops can't pass by checking less.
  EXPECT_EQ(checked, 31 * 144 * 24);
}

}  // namespace chord_map_test
}  // namespace brovane::tamrisk
