// One or two tensions more in a key, and where a chord comes from in a key.
#include <gtest/gtest.h>

#include "engine/devices/tamrisk/theory/chord_origin.hpp"
#include "engine/devices/tamrisk/theory/tensions.hpp"
#include "tests/devices/tamrisk/theory_fixtures.hpp"

namespace brovane::tamrisk {
namespace tension_origin_test {

using fixtures::key;
using fixtures::symbol;

// The first column is the base for both calls; the second is not fed back in, so a count of 2 must
// get there in one go. Em gives Em7, then Em11, passing over the key's ninth F, only a semitone
// above E. G7 gives G9, then G13, passing over the eleventh C, a semitone above the third B. C5 is
// filled up to its triad and stops there, while Caug and Cdim7 come back unchanged.
TEST(Tensions, DiatonicChordsInCMajor) {
  struct Case {
    const char* chord;
    const char* one;
    const char* two;
  } cases[] = {
      {"C", "Cmaj7", "Cmaj9"},         {"Dm", "Dm7", "Dm9"},         {"Em", "Em7", "Em11"},
      {"F", "Fmaj7", "Fmaj9"},         {"G", "G7", "G9"},            {"Am", "Am7", "Am9"},
      {"Bdim", "Bm7b5", "Bm11b5"},     {"Cmaj7", "Cmaj9", "Cmaj13"}, {"G7", "G9", "G13"},
      {"Dm7", "Dm9", "Dm11"},          {"Csus4", "Cmaj7sus4", "Cmaj9sus4"},
      {"C5", "C", "C"},                {"Caug", "Caug", "Caug"},     {"Cdim7", "Cdim7", "Cdim7"},
      {"Csus2", "Cmaj7sus2", "Cmaj11sus2"},  // the ninth of a sus2 chord is skipped
      {"G/B", "G7/B", "G9/B"},
  };
  const Key c = key("C");
  for (const Case& t : cases) {
    EXPECT_EQ(chord_symbol_text(add_tensions(symbol(t.chord), c, 1)), t.one) << t.chord;
    EXPECT_EQ(chord_symbol_text(add_tensions(symbol(t.chord), c, 2)), t.two) << t.chord;
  }
}

TEST(Tensions, ScalesOutsideTheKey) {
  // Bb borrows C mixolydian: A is in it, Ab is not.
  EXPECT_EQ(chord_symbol_text(add_tensions(symbol("Bb"), key("C"), 1)), "Bbmaj7");
  // F# fits no scale on C: its own major scale.
  EXPECT_EQ(chord_symbol_text(add_tensions(symbol("F#"), key("C"), 1)), "F#maj7");
  // A dominant whose natural ninth is outside takes the flat ninth.
  EXPECT_EQ(chord_symbol_text(add_tensions(symbol("E7"), key("A harmonic minor"), 1)), "E7b9");
  // The two tensions are F and C, both in A harmonic minor; A, the eleventh between them, is a
  // semitone above the chord's third G#.
  EXPECT_EQ(chord_symbol_text(add_tensions(symbol("E7"), key("A harmonic minor"), 2)), "E7b9b13");
  // A count of 0 still gives a bare fifth its third, taken from the key: G over E and C over A, so
  // both turn minor.
  EXPECT_EQ(chord_symbol_text(add_tensions(symbol("E5"), key("C"), 0)), "Em");
  EXPECT_EQ(chord_symbol_text(add_tensions(symbol("A5"), key("C"), 0)), "Am");
  const Chord kept = symbol("Dmin7");
  EXPECT_EQ(add_tensions(kept, key("C"), 0), kept);
}

TEST(ChordOrigin, ChordsInCMajor) {
  using K = OriginKind;
  struct Case {
    const char* chord;
    OriginKind kind;
    // Empty for InKey and Chromatic, a numeral with its target for the dominants and the
    // diminished chord, a scale name for Borrowed. F#7 aims a semitone down at a note spelled E#,
    // hence #III and not IV.
    const char* text;
  } cases[] = {
      {"C", K::InKey, ""},
      {"Dm", K::InKey, ""},
      {"G7", K::InKey, ""},
      {"Bm7b5", K::InKey, ""},
      {"A7", K::SecondaryDominant, "V7/ii"},
      {"E7", K::SecondaryDominant, "V7/vi"},
      {"D7", K::SecondaryDominant, "V7/V"},
      {"C7", K::SecondaryDominant, "V7/IV"},
      {"B7", K::SecondaryDominant, "V7/iii"},
      {"Db7", K::SecondaryDominant, "subV7/I"},
      {"Ab7", K::SecondaryDominant, "subV7/V"},
      {"F#7", K::SecondaryDominant, "subV7/#III"},
      {"C#dim7", K::PassingDiminished, "vii\u00B07/ii"},
      {"Bb", K::Borrowed, "Mixolydian"},
      {"Fm", K::Borrowed, "Minor"},
      {"Ab", K::Borrowed, "Minor"},
      {"D", K::Borrowed, "Lydian"},
      {"E", K::SecondaryDominant, "V/vi"},
      {"F#", K::Chromatic, ""},
      {"Gm", K::Borrowed, "Mixolydian"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chord_origin(symbol(c.chord), key("C")), (ChordOrigin{c.kind, c.text})) << c.chord;
  }
}

TEST(ChordOrigin, DominantsOfTheTonicAndMinorKeys) {
  const Key a_minor = key("A minor");
  // G# is outside A natural minor but inside A harmonic minor, and that borrowed reading wins over
  // calling E the dominant of the tonic.
  EXPECT_EQ(chord_origin(symbol("E"), a_minor), (ChordOrigin{OriginKind::Borrowed, "Harmonic minor"}));
  EXPECT_EQ(chord_origin(symbol("E7"), a_minor), (ChordOrigin{OriginKind::Borrowed, "Harmonic minor"}));
  EXPECT_EQ(chord_origin(symbol("G"), a_minor).kind, OriginKind::InKey);
  EXPECT_EQ(chord_origin(symbol("C"), a_minor).kind, OriginKind::InKey);
  // No scale on the tonic holds G7b9#9 in C: a dominant of the tonic all the same.
  EXPECT_EQ(chord_origin(symbol("G7#9b9"), key("C")), (ChordOrigin{OriginKind::SecondaryDominant, "V7"}));
  EXPECT_EQ(chord_origin(symbol("G#"), key("C# minor")).kind, OriginKind::Borrowed);
}

TEST(ChordOrigin, DegreeNumerals) {
  struct Case {
    const char* key;
    // The letter counted from C as 0, then the accidental: {2, -1} is Eb and {3, 1} is F#.
    // Numerals are measured against the major scale, so C in A minor is bIII. D is ii in C but II
    // in the pentatonic, which has no F to make a minor third.
    NoteName note;
    const char* numeral;
  } cases[] = {
      {"C", {1, 0}, "ii"},   {"C", {5, 0}, "vi"},   {"C", {4, 0}, "V"},       {"C", {6, 0}, "vii"},
      {"C", {2, -1}, "bIII"}, {"A minor", {1, 0}, "iv"}, {"A minor", {0, 0}, "bIII"},
      {"C major pentatonic", {1, 0}, "II"}, {"C", {3, 1}, "#IV"},
  };
  for (const Case& t : cases) EXPECT_EQ(degree_numeral(key(t.key), t.note), t.numeral) << t.numeral;
}

}  // namespace tension_origin_test
}  // namespace brovane::tamrisk
