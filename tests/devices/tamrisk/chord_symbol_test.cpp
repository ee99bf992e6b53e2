// Chord symbols: the tones of every suffix form, the exact failures, pitch classes
// against textbook chords in all twelve roots, the tone table and the written symbol.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/devices/tamrisk/theory/chords.hpp"

namespace brovane::tamrisk {
namespace chord_symbol_test {

// Writes each tone as (degree,alteration), the alteration in semitones from the major scale. The
// order is kept, so comparing two texts also checks the order of the tones.
std::string tones_text(const ToneList& tones) {
  std::string s;
  for (const ChordTone& t : tones) s += "(" + std::to_string(t.degree) + "," + std::to_string(t.alteration) + ")";
  return s;
}

// Degree 7 with alteration 0 is the major seventh, so C7 shows (7,-1) and Cdim7 shows (7,-2). Some
// tones are left out on purpose: C13 has no 11th while Cm13 keeps it, and alt drops the fifth. An
// added 6 or 13 becomes degree 6 on a plain triad but 13 once there is a seventh.
TEST(ChordSymbols, SuffixFormsReadToTheirTones) {
  struct Case {
    std::vector<const char*> symbols;
    const char* tones;
  } cases[] = {
      {{"C"}, "(1,0)(3,0)(5,0)"},
      {{"Cm", "Cmin", "Cmi", "C-", "C\u2212", "C-5"}, "(1,0)(3,-1)(5,0)"},
      {{"CM", "Cmaj", "C\u0394"}, "(1,0)(3,0)(5,0)"},
      {{"CM7", "Cmaj7", "C\u03947", "C^7"}, "(1,0)(3,0)(5,0)(7,0)"},
      {{"C7", "Cdom7"}, "(1,0)(3,0)(5,0)(7,-1)"},
      {{"CmMaj7", "CmM7", "Cm(maj7)", "Cmmaj", "CminMaj7"}, "(1,0)(3,-1)(5,0)(7,0)"},
      {{"Cdim", "Co", "C\u00B0"}, "(1,0)(3,-1)(5,-1)"},
      {{"Cdim7", "Co7", "C\u00B07"}, "(1,0)(3,-1)(5,-1)(7,-2)"},
      {{"Cm7b5", "C\u00F8", "C\u00F87", "Cmi7\u266D5"}, "(1,0)(3,-1)(5,-1)(7,-1)"},
      {{"C+", "Caug"}, "(1,0)(3,0)(5,1)"},
      {{"C7+5", "C7#5", "Caug7", "C7\u266F5"}, "(1,0)(3,0)(5,1)(7,-1)"},
      {{"C6"}, "(1,0)(3,0)(5,0)(6,0)"},
      {{"C69", "C6/9"}, "(1,0)(3,0)(5,0)(6,0)(9,0)"},
      {{"C9"}, "(1,0)(3,0)(5,0)(7,-1)(9,0)"},
      {{"C11"}, "(1,0)(3,0)(5,0)(7,-1)(9,0)(11,0)"},
      {{"C13"}, "(1,0)(3,0)(5,0)(7,-1)(9,0)(13,0)"},
      {{"Cm13"}, "(1,0)(3,-1)(5,0)(7,-1)(9,0)(11,0)(13,0)"},
      {{"C13b9"}, "(1,0)(3,0)(5,0)(7,-1)(9,-1)(13,0)"},
      {{"C7b9#11", "C7(b9,#11)", "C7(b9, #11)"}, "(1,0)(3,0)(5,0)(7,-1)(9,-1)(11,1)"},
      {{"C7alt", "Calt"}, "(1,0)(3,0)(7,-1)(9,-1)(9,1)(13,-1)"},
      {{"Csus", "Csus4", "C4"}, "(1,0)(4,0)(5,0)"},
      {{"Csus2", "C2"}, "(1,0)(2,0)(5,0)"},
      {{"C7sus4"}, "(1,0)(4,0)(5,0)(7,-1)"},
      {{"C13sus4"}, "(1,0)(4,0)(5,0)(7,-1)(9,0)(13,0)"},
      {{"Cadd9", "Cadd2", "C(add9)"}, "(1,0)(3,0)(5,0)(9,0)"},
      {{"Cadd4"}, "(1,0)(3,0)(5,0)(11,0)"},
      {{"Cadd13", "Cadd6"}, "(1,0)(3,0)(5,0)(6,0)"},
      {{"C7add13"}, "(1,0)(3,0)(5,0)(7,-1)(13,0)"},
      {{"Cno3", "Comit3"}, "(1,0)(5,0)"},
      {{"C5", "C5no3"}, "(1,0)(5,0)"},
      {{"C5add9", "C5add2"}, "(1,0)(5,0)(9,0)"},
      {{"C5add11"}, "(1,0)(5,0)(11,0)"},
      {{"Cmaj9"}, "(1,0)(3,0)(5,0)(7,0)(9,0)"},
      {{"Cmaj13"}, "(1,0)(3,0)(5,0)(7,0)(9,0)(13,0)"},
      {{"Cdimmaj7"}, "(1,0)(3,-1)(5,-1)(7,0)"},
      {{"C7no5", "C7omit5"}, "(1,0)(3,0)(7,-1)"},
      {{"Cm7alt"}, "(1,0)(3,-1)(7,-1)(9,-1)(9,1)(13,-1)"},
      {{"Cdim7alt"}, "(1,0)(3,-1)(7,-2)(9,-1)(9,1)(13,-1)"},
      {{"C6add9"}, "(1,0)(3,0)(5,0)(6,0)(9,0)"},
      {{"Cadd#11", "Cmaj#11"}, "(1,0)(3,0)(5,0)(11,1)"},
  };
  for (const Case& c : cases) {
    for (const char* symbol : c.symbols) {
      const auto chord = parse_chord_symbol(symbol);
      ASSERT_TRUE(chord) << symbol << ": " << chord.message();
      EXPECT_EQ(tones_text(chord.value().tones), c.tones) << symbol;
      EXPECT_EQ(chord.value().root, (NoteName{0, 0})) << symbol;
    }
  }
}

// NoteName holds the letter counted from C and its accidental: B flat is {6, -1} and E is {2, 0}.
TEST(ChordSymbols, RootsBassesAndQualityAsWritten) {
  const auto bb = parse_chord_symbol("Bb13#11").value();
  EXPECT_EQ(bb.root, (NoteName{6, -1}));
  EXPECT_EQ(tones_text(bb.tones), "(1,0)(3,0)(5,0)(7,-1)(9,0)(11,1)(13,0)");
  // A lower-case root works, and the second b is then its flat: "bbm7" is B flat minor 7.
  const auto lower = parse_chord_symbol("bbm7").value();
  EXPECT_EQ(lower.root, (NoteName{6, -1}));
  EXPECT_EQ(lower.quality, "m7");
  const auto slash = parse_chord_symbol("C/E").value();
  ASSERT_TRUE(slash.bass);
  // The bass is stored apart from the tones, which stay those of a plain C triad.
  EXPECT_EQ(*slash.bass, (NoteName{2, 0}));
  EXPECT_EQ(tones_text(slash.tones), "(1,0)(3,0)(5,0)");
  const auto spaced = parse_chord_symbol("  C maj7 ").value();
  EXPECT_EQ(spaced.quality, "maj7");
  EXPECT_EQ(chord_symbol_text(spaced), "Cmaj7");
  // The slash in 6/9 belongs to the quality and must not be taken for a bass note. It is dropped
  // from the stored form, so the symbol is written back as C69.
  const auto six_nine = parse_chord_symbol("C6/9").value();
  EXPECT_EQ(six_nine.quality, "69");
  EXPECT_FALSE(six_nine.bass);
  EXPECT_EQ(chord_symbol_text(six_nine), "C69");
  EXPECT_EQ(chord_symbol_text(parse_chord_symbol("C#m7b5/G").value()), "C#m7b5/G");
  const auto alt = parse_chord_symbol("G7alt / B").value();
  ASSERT_TRUE(alt.bass);
  EXPECT_EQ(*alt.bass, (NoteName{6, 0}));
}

// The message quotes the part left over once nothing more can be read, then the symbol as typed.
// In "CMaj7" the M alone already means major, which leaves "aj7". In "C7(9)" the brackets are gone
// from the leftover part but still there in the quoted symbol. Only after a 6 does "/9" belong to
// the quality, so "C7/9" fails.
TEST(ChordSymbols, FailuresNameWhatCouldNotBeRead) {
  struct Case {
    const char* symbol;
    const char* message;
  } cases[] = {
      {"CMaj7", "can't read 'aj7' in 'CMaj7'"},
      {"C79", "can't read '79' in 'C79'"},
      {"C7(9)", "can't read '79' in 'C7(9)'"},
      {"C8", "can't read '8' in 'C8'"},
      {"C5add13", "can't read 'add13' in 'C5add13'"},
      {"C/", "can't read '/' in 'C/'"},
      {"C/Ebm", "can't read the bass note 'Ebm'"},
      {"C/H", "can't read '/H' in 'C/H'"},
      {"C7/9", "can't read '/9' in 'C7/9'"},
      {"Cmx", "can't read 'x' in 'Cmx'"},
      {"7", "'7' does not start with a note name (A-G)"},
      {"H7", "'H7' does not start with a note name (A-G)"},
      {"", "empty chord symbol"},
      {"  ", "empty chord symbol"},
  };
  for (const Case& c : cases) {
    const auto chord = parse_chord_symbol(c.symbol);
    ASSERT_FALSE(chord) << c.symbol;
    EXPECT_EQ(chord.message(), c.message);
  }
}

// Pitch classes above the root, from the chord's textbook definition.
TEST(ChordSymbols, PitchClassesMatchTextbookChordsInEveryRoot) {
  struct Case {
    const char* suffix;
    // A set ignores order and octave, so a ninth counts as 2 and a thirteenth as 9. For 7alt the
    // altered ninths are 1 and 3, and the flat thirteenth is 8.
    std::set<int> pcs;
  } cases[] = {
      {"maj7", {0, 4, 7, 11}},          {"m7b5", {0, 3, 6, 10}},          {"dim7", {0, 3, 6, 9}},
      {"7#5", {0, 4, 8, 10}},           {"6/9", {0, 2, 4, 7, 9}},         {"13", {0, 2, 4, 7, 9, 10}},
      {"m13", {0, 2, 3, 5, 7, 9, 10}},  {"11", {0, 2, 4, 5, 7, 10}},      {"7b9#11", {0, 1, 4, 6, 7, 10}},
      {"7alt", {0, 1, 3, 4, 8, 10}},    {"7sus4", {0, 5, 7, 10}},         {"5add9", {0, 2, 7}},
      {"m", {0, 3, 7}},                 {"aug", {0, 4, 8}},               {"mMaj7", {0, 3, 7, 11}},
      {"9", {0, 2, 4, 7, 10}},          {"m11", {0, 2, 3, 5, 7, 10}},     {"sus2", {0, 2, 7}},
  };
  // The roots go up by semitones from C, so the index r is also the root's pitch class.
  const char* roots[] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
  for (int r = 0; r < 12; ++r) {
    for (const Case& c : cases) {
      const std::string symbol = std::string(roots[r]) + c.suffix;
      const auto chord = parse_chord_symbol(symbol);
      ASSERT_TRUE(chord) << symbol;
      std::set<int> relative;
      // The remainder of a negative number is negative in C++, so 12 is added before the second
      // one. For B major 7 the third is D sharp: 3 - 11 = -8, which becomes 4.
      for (int pc : chord_pitch_classes(chord.value())) relative.insert(((pc - r) % 12 + 12) % 12);
      EXPECT_EQ(relative, c.pcs) << symbol;
    }
  }
}

// The order follows the degrees, not the pitch: the sharp ninth of C7#9 comes last although its
// class is 3. A slash bass moves to the front and is not listed again, so C/E has three entries. A
// bass outside the written tones is added as one more: G comes before D in other chords only if it
// is the bass.
TEST(ChordSymbols, SlashChordsListTheBassFirst) {
  EXPECT_EQ(chord_pitch_classes(parse_chord_symbol("C7#9").value()), (std::vector<int>{0, 4, 7, 10, 3}));
  EXPECT_EQ(chord_pitch_classes(parse_chord_symbol("C/E").value()), (std::vector<int>{4, 0, 7}));
  EXPECT_EQ(chord_pitch_classes(parse_chord_symbol("Am7/G").value()), (std::vector<int>{7, 9, 0, 4}));
  EXPECT_EQ(chord_pitch_classes(parse_chord_symbol("D/F#").value()), (std::vector<int>{6, 2, 9}));
}

TEST(ChordSymbols, ToneTable) {
  const ChordTones slash = chord_tones(parse_chord_symbol("Cmaj7/E").value());
  // The slash bass is reported in its own fields and adds no entry to the table: count stays 4,
  // and the entries after it are 0.
  EXPECT_EQ(slash.has_slash_bass, 1);
  EXPECT_EQ(slash.root_pc, 0);
  EXPECT_EQ(slash.bass_pc, 4);
  ASSERT_EQ(slash.count, 4);
  EXPECT_EQ(slash.semitones, (std::array<std::uint8_t, 8>{0, 4, 7, 11, 0, 0, 0, 0}));
  EXPECT_EQ(slash.degrees, (std::array<std::uint8_t, 8>{1, 3, 5, 7, 0, 0, 0, 0}));

  const ChordTones same = chord_tones(parse_chord_symbol("C/C").value());
  // A bass equal to the root changes nothing, so it does not count as a slash bass.
  EXPECT_EQ(same.has_slash_bass, 0);
  EXPECT_EQ(same.bass_pc, 0);

  const ChordTones dim = chord_tones(parse_chord_symbol("Bbdim7").value());
  EXPECT_EQ(dim.root_pc, 10);
  // Semitones are measured from the chord's root, not from C. The diminished seventh is 11 - 2 = 9
  // even though the root's pitch class is 10.
  EXPECT_EQ(dim.semitones, (std::array<std::uint8_t, 8>{0, 3, 6, 9, 0, 0, 0, 0}));
  EXPECT_EQ(dim.alterations, (std::array<std::int8_t, 8>{0, -1, -1, -2, 0, 0, 0, 0}));

  // More than eight tones keep the first eight in tone order.
  Chord big = parse_chord_symbol("Cm13").value();
  // Cm13 has seven tones, so these two make nine. The first, 21 + 1 = 22, takes the last place and
  // the second is dropped.
  big.tones.insert(big.tones.end(), {{13, 1}, {13, 2}});
  const ChordTones eight = chord_tones(big);
  EXPECT_EQ(eight.count, 8);
  // Ninths, elevenths and thirteenths keep their octave here, as 14, 17 and 21, while
  // chord_pitch_classes folds them into 0 to 11.
  EXPECT_EQ(eight.semitones, (std::array<std::uint8_t, 8>{0, 3, 7, 10, 14, 17, 21, 22}));
}

}  // namespace chord_symbol_test
}  // namespace brovane::tamrisk
