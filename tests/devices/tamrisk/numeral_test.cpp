// Roman numerals: reading in a key against the chords they stand for, the failures,
// chord text and chord lists, writing, and the round trip of every set numeral and
// every symbol suffix in twelve keys.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/devices/tamrisk/theory/chord_names.hpp"
#include "engine/devices/tamrisk/theory/numerals.hpp"
#include "tests/devices/tamrisk/theory_fixtures.hpp"

namespace brovane::tamrisk {
namespace numeral_test {

using fixtures::key;
using fixtures::symbol;

// Same root pitch class, tones and bass pitch class.
void expect_same_sound(const Chord& got, const Chord& want, const std::string& what) {
  // Roots and basses are compared by pitch class, so F# and Gb pass as equal. Tones must agree
  // exactly.
  EXPECT_EQ(got.root.pitch_class(), want.root.pitch_class()) << what;
  EXPECT_EQ(got.tones, want.tones) << what;
  // This assert leaves the helper alone and the calling test goes on. It also makes the
  // dereference of want.bass below valid whenever got has a bass.
  ASSERT_EQ(got.bass.has_value(), want.bass.has_value()) << what;
  if (got.bass) {
    EXPECT_EQ(got.bass->pitch_class(), want.bass->pitch_class()) << what;
  }
}

// Degrees count from the major scale on the tonic even in a minor key: in A minor "III" is C# and
// "bIII" is C. The bass after the slash may be a Roman degree, a digit or a note name, so "I/3"
// and "I/E" in C both read as C/E.
TEST(Numerals, ReadAsTheChordsTheyStandFor) {
  struct Case {
    const char* numeral;
    const char* key;
    const char* chord;    // the same chord written as a symbol
    const char* quality;  // the suffix the reading keeps
  } cases[] = {
      {"I", "C", "C", ""},
      {"vi", "C", "Am", "m"},
      {"ii7", "C", "Dm7", "m7"},
      {"V7/VII", "C", "G7/B", "7"},
      {"bVIImaj9", "A minor", "Gmaj9", "maj9"},
      {"iiø7", "A minor", "Bm7b5", "\u00F87"},
      {"vii°7", "C", "Bdim7", "\u00B07"},
      {"#iv°", "C", "F#dim", "\u00B0"},
      {"imaj7", "C", "CmMaj7", "mMaj7"},
      {"i5", "C", "C5", "5"},
      {"I6/9", "C", "C69", "6/9"},
      {"III", "A minor", "C#", ""},
      {"bIII", "A minor", "C", ""},
      {"vii°7", "A minor", "G#dim7", "\u00B07"},
      {"#i°7", "Eb", "Edim7", "\u00B07"},
      {"V/b7", "C", "G/Bb", ""},
      {"I/3", "C", "C/E", ""},
      {"IV/V", "F", "Bb/C", ""},
      {"I/E", "C", "C/E", ""},
      {"bVI/1", "D minor", "Bb/D", ""},
      {"V7/vii", "C", "G7/B", "7"},
      {"iii7b9", "C", "Em7b9", "m7b9"},
      {"vi9", "G", "Em9", "m9"},
      {"isus2", "A minor", "Asus2", "sus2"},
      {" ii ", "Bb", "Cm", "m"},
      {"\u266DVII", "C", "Bb", ""},
  };
  for (const Case& c : cases) {
    const auto got = parse_numeral(c.numeral, key(c.key));
    ASSERT_TRUE(got) << c.numeral << ": " << got.message();
    expect_same_sound(got.value(), symbol(c.chord), std::string(c.numeral) + " in " + c.key);
    // The lower-case numeral puts the "m" into the suffix: "ii7" keeps "m7" and "vi" keeps "m".
    // Suffixes that settle the third themselves get none, as in "isus2", "i5" and "vii°7".
    EXPECT_EQ(got.value().quality, c.quality) << c.numeral;
  }
}

// The degree picks the letter and the accidentals are added to it, so "bbVII" in C is B with two
// flats. Six flats on "I" come back as six sharps, the same pitch class, because the spelling
// range ends at -5.
TEST(Numerals, RootSpellingFollowsTheTonicLetter) {
  struct Case {
    const char* numeral;
    const char* key;
    NoteName root;
  } cases[] = {
      {"bVII", "Eb", {1, -1}},  {"#iv", "D", {4, 1}},    {"bbVII", "C", {6, -2}},
      {"bbbI", "C", {0, -3}},   {"bbbbbbI", "C", {0, 6}}, {"III", "A minor", {0, 1}},
      {"V", "F#", {0, 1}},      {"IV", "Gb", {0, -1}},
  };
  for (const Case& c : cases) {
    const auto got = parse_numeral(c.numeral, key(c.key));
    ASSERT_TRUE(got) << c.numeral;
    EXPECT_EQ(got.value().root, c.root) << c.numeral << " in " << c.key;
  }
}

// The reader takes the longest numeral it knows and reports what is left: "VIII" is read as VII
// with an "I" over. The bass part is quoted with its slash and inner blanks, as in '/ Ebm', while
// blanks around the whole text are trimmed first.
TEST(Numerals, FailuresQuoteTheText) {
  struct Case {
    const char* numeral;
    const char* message;
  } cases[] = {
      {"I/", "can't read the bass '/' in 'I/'"},
      {"IV/x", "can't read the bass '/x' in 'IV/x'"},
      {"V/8", "can't read the bass '/8' in 'V/8'"},
      {"V/ Ebm", "can't read the bass '/ Ebm' in 'V/ Ebm'"},
      {"Iv", "can't read 'v' in 'Iv'"},
      {"Vi", "can't read 'i' in 'Vi'"},  // mixed-case VI is passed over
      {"VIII", "can't read 'I' in 'VIII'"},
      {"X7", "'X7' is not a Roman numeral chord"},
      {"  ", "'' is not a Roman numeral chord"},
      {"bb", "'bb' is not a Roman numeral chord"},
  };
  for (const Case& c : cases) {
    const auto got = parse_numeral(c.numeral, key("C"));
    // The message may be read only from a failed result, so a numeral that unexpectedly parses
    // ends the test here.
    ASSERT_FALSE(got) << c.numeral;
    EXPECT_EQ(got.message(), c.message);
  }
}

// Text that is no chord symbol falls through to the numeral reader, which is how "bVI" becomes Ab.
// When both fail, the message is the symbol reader's, as "ii7x" shows.
TEST(Numerals, ChordTextTriesTheSymbolFirst) {
  const Key c = key("C");
  expect_same_sound(parse_chord_text("ii7", c).value(), symbol("Dm7"), "ii7");
  expect_same_sound(parse_chord_text("bVI", c).value(), symbol("Ab"), "bVI");
  expect_same_sound(parse_chord_text("Am7", c).value(), symbol("Am7"), "Am7");
  expect_same_sound(parse_chord_text("E", c).value(), symbol("E"), "E");
  const auto bad = parse_chord_text("ii7x", c);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(), "'ii7x' does not start with a note name (A-G)");
}

TEST(Numerals, ChordListsSkipNonStringsAndStopAtTheFirstBadText) {
  const Key c = key("C");
  // Five entries give three chords: the number and the null are dropped and the others keep their
  // order. Numerals and symbols may be mixed, so "V7" in C comes out as G7.
  const auto list = read_chord_list(nlohmann::json::parse(R"(["C", 3, "Am", null, "V7"])"), c);
  ASSERT_TRUE(list);
  // Guards the fixed indexes below, which would read past the end of a shorter list.
  ASSERT_EQ(list.value().size(), 3u);
  expect_same_sound(list.value()[0].chord, symbol("C"), "C");
  expect_same_sound(list.value()[1].chord, symbol("Am"), "Am");
  expect_same_sound(list.value()[2].chord, symbol("G7"), "V7");
  for (const TimedChord& t : list.value()) EXPECT_EQ(t.beats, 4.0);
  // Unlike a value that is not a string, an unreadable string fails the whole list, and the
  // message is that of the bad entry with no position given.
  const auto bad = read_chord_list(nlohmann::json::parse(R"(["C", "Xyz", "Am"])"), c);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(), "'Xyz' does not start with a note name (A-G)");
}

// D# and Eb share a key on the keyboard but are written "#II" and "bIII", because the letter
// decides the degree. A minor third makes the numeral lower case and the "m" is dropped: Dm7
// becomes "ii7". The bass is written as a degree too, so C/E gives "I/III".
TEST(Numerals, WriterNamesDegreesFromTheRootLetter) {
  struct Case {
    const char* chord;
    const char* key;
    const char* numeral;
  } cases[] = {
      {"Bm7b5", "C", "vii\u00F87"},  {"Cm", "C", "i"},           {"Cdim", "C", "idim"},
      {"Bbmaj7", "C", "bVIImaj7"},   {"F#m", "C", "#iv"},        {"C/E", "C", "I/III"},
      {"G7/B", "C", "V7/VII"},       {"Ab/C", "C", "bVI/I"},     {"D#", "C", "#II"},
      {"Eb", "C", "bIII"},           {"B\u00B07", "C", "vii\u00B07"}, {"Dm7", "C", "ii7"},
      {"Amin9", "C", "vi9"},         {"E-7", "C", "iii7"},       {"CmMaj7", "C", "iMaj7"},
      {"Gsus4", "C", "Vsus4"},       {"Db7", "C", "bII7"},       {"F#m7b5", "E minor", "ii\u00F87"},
      // Suffixes that would merge with the numeral or read as other tones are named
      // by their tones.
      {"Cmi7", "C", "i7"},           {"Cmi", "C", "i"},          {"C-5", "C", "i"},
      {"C\u22127", "C", "i7"},       {"Dmi7", "C", "ii7"},       {"Cmin", "C", "i"},
  };
  // "C-5" has to come out as plain "i". Leaving its 5 in place would write "i5", which the reader
  // takes as the power chord C5 without a third.
  for (const Case& c : cases) EXPECT_EQ(chord_numeral(symbol(c.chord), key(c.key)), c.numeral) << c.chord;
  // The chord read from "imaj7" is written "iMaj7", which reads back to it.
  const Chord minor_major = parse_numeral("imaj7", key("C")).value();
  EXPECT_EQ(chord_numeral(minor_major, key("C")), "iMaj7");
}

// The numerals of the embedded chord sets (main and colour chords, and Rock's rich line).
const char* const kSetNumerals[] = {
    "i9 ii7 bIIImaj9 iv9 v9 bVImaj7 bVIImaj9 IV9 i11 v11 bVImaj9 bVII6/9",
    "Imaj7 ii7 iii7 IVmaj7 V7sus4 vi7 bVII9 IV/V II7 iv6 V7 vi9",
    "i9 iiø7 bIIImaj9 iv9 v7 bVImaj9 bVII9 IV9 V7#9 i11 bIImaj7 iv11",
    "i9 iiø7 bIIImaj7 iv9 V7#9 bVImaj9 bVII9sus4 i11 IV9 bIImaj7 V7b9 bVImaj7#11",
    "Imaj9 ii11 iii7 IVmaj9 V13 vi9 VII7alt #i°7 VI7#9 iv9 IV/V III7b9",
    "I6/9 ii9 iii7 IVmaj9 V13 vi9 VII7#9 #iv°7 I/3 IV/V iv6 III7#9",
    "Iadd9 ii7 iii7 IVadd9 V vi7 bVII Vsus4 Isus2 I/3 iv II",
    "Imaj7 ii7 iii7 IVadd9 V7 vi7 II I/3 IV/V Vsus4 VI7 III7",
    "Iadd9 ii7 iii7 IVmaj7 V vi7 V/7 I/3 I/5 iv III7 Vsus4",
    "i iiø7 bIIImaj7 iv7 v7 bVImaj7 bVII iv6 i/b3 V7 bVIadd9 isus2",
    "I bIII IV V vi bVI bVII I5 IV5 bVII5 Vsus4 Isus2 Iadd9 bIII5 IVadd9 Vsus4 vi7 bVIadd9 bVIIadd9",
    "Imaj7 ii9 iii7 IVmaj7 Vadd9 vi7 bVIImaj7 Isus2 IVadd9 II iv Vsus4",
    "Imaj9 IIadd9 iii7 IVmaj9 Vsus2 vi9 VIIsus4 Imaj7#11 IV/1 bVIImaj7 vi11 Isus2",
    "i bII bIII iv v bVI bVII V7b9 vii°7 imaj7 bIImaj7 ivadd9",
    "i ii° bIII iv V bVI vii°7 bII imaj7 iv6 bVImaj7 V7b9",
    "Imaj9 ii9 iii7 IVmaj7#11 V9 vi9 III7b9 II9 iv9 Imaj7#11 bVIImaj7 VI7#9",
    "Imaj9 ii9 iii7 IVmaj7 V13 vi7 viiø7 bII7 VI7b9 II7 #i°7 V7alt",
    "Imaj7 ii9 iii7 IVmaj9 V9 vi7 VI7b9 #i°7 iv6 II9 bVII9 V7alt",
    "Imaj7 ii9 iii7 IVmaj9 V7sus4 vi9 bVIIadd9 Isus2 IV/V III7 vi11 II7",
    "i9 ii7 bIIImaj9 iv9 v9 bVI6/9 bVIImaj9 IV9 i11 bVImaj7 v11 bIII6/9",
    "i bIII iv v bVI bVII V isus2 bVIadd9 bVIIsus4 ivadd9 bIIIadd9",
    "i bIII iv v bVI bVII IV isus2 bVIadd9 bVIIsus4 V bIIIadd9",
    "Imaj9 ii9 iii7 IVmaj9 V7sus4 vi9 bVIImaj9 IVmaj7#11 III7 iv9 I/3 vi11",
    "i bIII iv V bVI bVII I bII isus2 bVI/1 III iv6",
    "i ii° bIII+ iv V bVI vii°7 bII imaj7 iv6 V7b9 #iv°7",
    "I ii iii IV V vi bVII II7 I7 V7 IVadd9 I/3",
    "i9 ii7 bIIImaj7 IV9 v9 viø7 bVII9 I7#9 i11 IV13 bVI9 V7#9",
    "iadd9 bIIImaj7 ivadd9 v7 bVImaj7 bVIIadd9 IV bVImaj9 V bVIIsus4 i/5 bIIIadd9",
    "Iadd9 ii9 iii7 IVmaj7#11 Vsus2 vi9 II Imaj7#11 Isus2 IVadd9/1 bVIImaj7 vi11",
    "i7 bIImaj7 bIII7 iv7 v° bVImaj7 bvii7 bII i11 iv9 bVImaj7#11 V7b9",
    "Imaj9 ii9 iii7 IVmaj9 V9sus4 vi9 III7 v7 I7 IV/V bVIImaj7 VI7#9",
};

// Every suffix form the symbol reader knows, as users type them.
const char* const kSuffixes[] = {
    "",      "m",     "min",   "mi",     "-",      "\u2212", "M",      "maj",    "\u0394", "M7",    "maj7",
    "\u03947", "^7",  "7",     "dom7",   "mMaj7",  "mM7",    "m(maj7)", "mmaj",  "dim",    "o",     "\u00B0",
    "dim7",  "o7",    "\u00B07", "m7b5", "\u00F8", "\u00F87", "+",     "aug",    "7+5",    "7#5",   "aug7",
    "6",     "69",    "6/9",   "9",      "11",     "13",     "m13",    "13b9",   "7b9#11", "7(b9,#11)", "7alt",
    "alt",   "sus",   "sus4",  "4",      "sus2",   "2",      "7sus4",  "13sus4", "add9",   "add2",  "(add9)",
    "add4",  "add13", "add6",  "7add13", "no3",    "omit3",  "5",      "5no3",   "5add9",  "m7",    "-5",
    "mi7",   "\u22127", "m9",  "m11",    "maj9",   "maj7#11", "m6",    "madd9",  "7b5",    "m7b9",  "mMaj9",
};

// Sends chords from two sources through write and read: the set numerals, parsed in the key at
// hand, and symbols built from roots and suffixes, whose roots often lie outside the key. The
// sound has to survive, not the text, so the written form may differ from what was typed.
TEST(Numerals, WrittenNumeralsReadBackToTheSameChordInEveryKey) {
  const char* tonics[] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
  const char* scales[] = {"major", "minor", "dorian", "harmonic minor"};
  int checked = 0;
  for (int t = 0; t < 12; ++t) {
    // The four scales take turns over the twelve tonics: C major, Db minor, D dorian, Eb harmonic
    // minor, E major and so on, three tonics for each scale. The temporary string lives until the
    // end of this statement, long enough for the c_str() call.
    const Key k = key((std::string(tonics[t]) + " " + scales[t % 4]).c_str());
    // An assert inside the lambda returns from the lambda alone, so one unreadable numeral does
    // not hide the rest. Such a chord is also left out of the count.
    auto check = [&](const Chord& chord, const std::string& what) {
      const std::string written = chord_numeral(chord, k);
      const auto back = parse_numeral(written, k);
      ASSERT_TRUE(back) << what << " written " << written << ": " << back.message();
      expect_same_sound(back.value(), chord, what + " written " + written + " in " + key_text(k));
      ++checked;
    };
    for (const char* line : kSetNumerals) {
      std::istringstream words(line);
      for (std::string numeral; words >> numeral;) {
        const auto chord = parse_numeral(numeral, k);
        // Here the assert sits in the test body and ends the whole test, unlike the ones inside
        // check.
        ASSERT_TRUE(chord) << numeral;
        check(chord.value(), numeral);
      }
    }
    // The last two roots carry a bass, so the suffixes are also tried in slash chords.
    const char* roots[] = {"C", "Eb", "F#", "A", "Bb", "G/B", "D/F#"};
    for (const char* suffix : kSuffixes) {
      for (const char* root : roots) {
        std::string text = root;
        // The slash is looked for before the suffix goes in, so the one inside "6/9" cannot be
        // mistaken for the bass slash.
        const auto slash = text.find('/');
        // Puts the suffix in front of the bass: "G/B" with "m7" becomes "Gm7/B". Without a slash
        // it is appended at size(), since inserting at npos would throw.
        text.insert(slash == std::string::npos ? text.size() : slash, suffix);
        const auto chord = parse_chord_symbol(text);
        ASSERT_TRUE(chord) << text;
        check(chord.value(), text);
      }
    }
  }
  // A floor that fails if the tables run empty or the loops stop early. The 77 suffixes on 7 roots
  // alone give 539 chords a key, well above 300.
  EXPECT_GT(checked, 12 * 300);
}

}  // namespace numeral_test
}  // namespace brovane::tamrisk
