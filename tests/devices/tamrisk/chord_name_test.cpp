// Naming tone lists, rebuilding chords, spelling chord tones and voicing notes, and
// the key's choice between sharps and flats.
#include <gtest/gtest.h>

#include "engine/devices/tamrisk/theory/chord_names.hpp"
#include "tests/devices/tamrisk/theory_fixtures.hpp"

namespace brovane::tamrisk {
namespace chord_name_test {

using fixtures::key;
using fixtures::symbol;

// Tones are pairs of a degree and a shift in semitones, where no shift means the major or perfect
// interval: {7, 0} is a major seventh, {7, -1} a minor and {7, -2} a diminished one. Names are not
// unique. A plain major triad, one without its fifth and an empty list all have the empty name,
// and a sixth beside a seventh is not mentioned. An eleventh extends a minor chord to m11 but is
// only added to a major one, as in 9add11.
TEST(ChordNames, ToneListsAreNamed) {
  struct Case {
    ToneList tones;
    const char* name;
  } cases[] = {
      {{}, ""},
      {{{1, 0}, {3, 0}, {5, 0}}, ""},
      {{{1, 0}, {3, -1}, {5, 0}}, "m"},
      {{{1, 0}, {3, 0}, {5, 0}, {7, -1}}, "7"},
      {{{1, 0}, {3, 0}, {5, 0}, {7, 0}}, "maj7"},
      {{{1, 0}, {3, -1}, {5, 0}, {7, -1}}, "m7"},
      {{{1, 0}, {3, -1}, {5, 0}, {7, 0}}, "mMaj7"},
      {{{1, 0}, {3, -1}, {5, -1}}, "\u00B0"},
      {{{1, 0}, {3, -1}, {5, -1}, {7, -2}}, "\u00B07"},
      {{{1, 0}, {3, -1}, {5, -1}, {7, -2}, {9, 0}}, "\u00B07add9"},
      {{{1, 0}, {3, -1}, {5, -1}, {7, -1}}, "m7b5"},
      {{{1, 0}, {3, -1}, {5, -1}, {7, -1}, {9, 0}}, "m9b5"},
      {{{1, 0}, {3, -1}, {5, -1}, {7, -1}, {11, 0}}, "m11b5"},
      {{{1, 0}, {3, 0}, {5, 1}}, "+"},
      {{{1, 0}, {3, 0}, {5, 1}, {7, -1}}, "7#5"},
      {{{1, 0}, {3, 0}, {5, -1}, {7, -1}}, "7b5"},
      {{{1, 0}, {3, 0}, {5, 0}, {6, 0}}, "6"},
      {{{1, 0}, {3, -1}, {5, 0}, {6, 0}}, "m6"},
      {{{1, 0}, {3, 0}, {5, 0}, {6, 0}, {9, 0}}, "6/9"},
      {{{1, 0}, {3, 0}, {5, 0}, {9, 0}}, "add9"},
      {{{1, 0}, {3, -1}, {5, 0}, {9, 0}}, "madd9"},
      {{{1, 0}, {3, 0}, {5, 0}, {11, 0}}, "add11"},
      {{{1, 0}, {3, 0}, {5, 0}, {7, -1}, {9, 0}}, "9"},
      {{{1, 0}, {3, 0}, {5, 0}, {7, 0}, {9, 0}}, "maj9"},
      {{{1, 0}, {3, -1}, {5, 0}, {7, -1}, {9, 0}, {11, 0}}, "m11"},
      {{{1, 0}, {3, 0}, {5, 0}, {7, -1}, {9, 0}, {11, 0}}, "9add11"},
      {{{1, 0}, {3, 0}, {5, 0}, {7, -1}, {11, 0}}, "7add11"},
      {{{1, 0}, {3, 0}, {5, 0}, {7, -1}, {9, 0}, {13, 0}}, "13"},
      {{{1, 0}, {3, 0}, {5, 0}, {7, 0}, {9, 0}, {11, 1}}, "maj9#11"},
      {{{1, 0}, {3, 0}, {5, 0}, {7, -1}, {9, -1}}, "7b9"},
      {{{1, 0}, {3, 0}, {5, -1}, {5, 1}, {7, -1}}, "7b5#5"},
      {{{1, 0}, {3, 0}, {7, -1}, {9, -1}, {9, 1}, {13, -1}}, "7alt"},
      {{{1, 0}, {3, 0}, {5, 0}, {7, -1}, {9, -1}, {9, 1}, {13, -1}}, "7alt"},
      {{{1, 0}, {2, 0}, {5, 0}}, "sus2"},
      {{{1, 0}, {4, 0}, {5, 0}}, "sus4"},
      {{{1, 0}, {4, 0}, {5, 0}, {7, -1}}, "7sus4"},
      {{{1, 0}, {4, 0}, {5, 0}, {7, 0}}, "maj7sus4"},
      {{{1, 0}, {5, 0}}, "5"},
      {{{1, 0}, {3, -1}}, "mno5"},
      {{{1, 0}, {3, 0}}, ""},
      {{{1, 0}, {3, 0}, {5, 0}, {6, 0}, {7, -1}}, "7"},
      {{{1, 0}, {3, -1}, {5, 0}, {7, -1}, {9, 0}, {11, 0}, {13, 0}}, "m13"},
      {{{1, 0}, {3, -1}, {5, 0}, {7, -1}, {9, -1}}, "m7b9"},
  };
  for (const Case& c : cases) {
    // The expected name is printed as well, because for an empty one the plain failure text says
    // little. The check below asks only that the name can be read again, not that it gives the
    // same tones, as several lists share a name.
    EXPECT_EQ(quality_text(c.tones), c.name) << "expected " << c.name;
    // Every name reads back as a symbol.
    EXPECT_TRUE(parse_chord_symbol(std::string("C") + c.name)) << c.name;
  }
}

TEST(ChordNames, RebuildingSortsDeduplicatesAndKeepsRootAndBass) {
  const Chord base = symbol("Eb/G");
  // The tones come out of order and with the root twice. The result has them sorted by degree with
  // one root, and its quality is worked out from the new tones, while Eb and the bass G come from
  // the base chord.
  const Chord rebuilt = chord_with_tones({{7, -1}, {1, 0}, {5, 0}, {3, 0}, {1, 0}, {9, 0}}, base);
  EXPECT_EQ(rebuilt.tones, (ToneList{{1, 0}, {3, 0}, {5, 0}, {7, -1}, {9, 0}}));
  EXPECT_EQ(rebuilt.quality, "9");
  EXPECT_EQ(rebuilt.root, base.root);
  EXPECT_EQ(rebuilt.bass, base.bass);
  EXPECT_EQ(chord_symbol_text(rebuilt), "Eb9/G");
}

// The degree picks the letter and the shift adds the accidentals, so one pitch can get two names:
// over C the raised fifth is G# and the flat thirteenth Ab. The same rule gives double flats in
// Ebdim7, whose seventh has to be some kind of D.
TEST(ChordNames, ChordTonesAreSpelledAboveTheRoot) {
  auto names = [](const char* chord) {
    // Each name is followed by a space, the last one too, which is why the expected texts end in
    // one.
    std::string s;
    for (const NoteName& n : spell_chord_tones(symbol(chord))) s += note_name_text(n) + " ";
    return s;
  };
  EXPECT_EQ(names("Cm"), "C Eb G ");
  EXPECT_EQ(names("C7#5"), "C E G# Bb ");
  EXPECT_EQ(names("C7b9#11"), "C E G Bb Db F# ");
  EXPECT_EQ(names("C7b13"), "C E G Bb Ab ");
  EXPECT_EQ(names("A"), "A C# E ");
  EXPECT_EQ(names("F#7"), "F# A# C# E ");
  EXPECT_EQ(names("Ebdim7"), "Eb Gb Bbb Dbb ");
  EXPECT_EQ(names("G#"), "G# B# D# ");
}

TEST(ChordNames, KeysPreferSharpsOrFlats) {
  // The choice doesn't follow from the notes of the key alone: D dorian and G mixolydian have the
  // same seven notes as C major, yet D dorian takes flats and the other two don't.
  struct Case {
    const char* key;
    bool flats;
  } cases[] = {
      {"F", true},        {"D minor", true},   {"G minor", true},   {"C minor", true},  {"F minor", true},
      {"C", false},       {"G", false},        {"D", false},        {"A", false},       {"E", false},
      {"A minor", false}, {"E minor", false},  {"B minor", false},  {"Bb", true},       {"Bb minor", true},
      {"F#", false},      {"F# minor", false}, {"D dorian", true},  {"G mixolydian", false},
  };
  for (const Case& c : cases) EXPECT_EQ(key_prefers_flats(key(c.key)), c.flats) << c.key;
}

// A note is named by the chord tone that has its pitch class, then by the slash bass, and only
// then by the key's choice of sharps or flats.
TEST(ChordNames, VoicingNotesFollowTheChordThenTheKey) {
  // 63 is the raised ninth of C7#9, so it is D#4 and not Eb4.
  const std::uint8_t c7s9[] = {52, 58, 63, 67};
  EXPECT_EQ(voicing_note_names(c7s9, symbol("C7#9"), key("C")),
            (std::vector<std::string>{"E3", "Bb3", "D#4", "G4"}));
  // 56 is no tone of F major, so the key decides: Ab3 in F, G#3 in E.
  const std::uint8_t outside[] = {53, 56, 60};
  EXPECT_EQ(voicing_note_names(outside, symbol("F"), key("F")), (std::vector<std::string>{"F3", "Ab3", "C4"}));
  EXPECT_EQ(voicing_note_names(outside, symbol("F"), key("E")), (std::vector<std::string>{"F3", "G#3", "C4"}));
  // The slash bass names its pitch class only when no tone has it.
  const std::uint8_t slash[] = {42, 62, 66, 69};
  // F# is the third of D, so both 42 and 66 get their name from the chord.
  EXPECT_EQ(voicing_note_names(slash, symbol("D/F#"), key("D")), (std::vector<std::string>{"F#2", "D4", "F#4", "A4"}));
  const std::uint8_t gb[] = {42, 63};
  // Eb major has a G but no Gb, so 42 takes its name from the slash bass, though C major by itself
  // would choose F#.
  EXPECT_EQ(voicing_note_names(gb, symbol("Eb/Gb"), key("C")), (std::vector<std::string>{"Gb2", "Eb4"}));
  // 60 is normally C4, but as the third of G# it is B#, and the octave number goes with the
  // letter: B#3. The notes are also given from high to low, and the names keep that order.
  const std::uint8_t b_sharp[] = {60, 56};
  EXPECT_EQ(voicing_note_names(b_sharp, symbol("G#"), key("E")), (std::vector<std::string>{"B#3", "G#3"}));
}

}  // namespace chord_name_test
}  // namespace brovane::tamrisk
