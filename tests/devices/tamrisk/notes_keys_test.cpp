// Note names, octave texts, spelling above a root, step texts, and keys: reading,
// writing, re-keying and pitch sets.
#include <gtest/gtest.h>

#include <optional>

#include "engine/devices/tamrisk/theory/keys.hpp"
#include "engine/devices/tamrisk/theory/notes.hpp"

namespace brovane::tamrisk {
namespace notes_keys_test {

// Letters count from C = 0 to B = 6, and the accidental is negative for flats and positive for
// sharps, so n(2, -1) is Eb. The casts are needed because braces reject narrowing from int.
NoteName n(int letter, int accidental) { return NoteName{static_cast<std::uint8_t>(letter), static_cast<std::int8_t>(accidental)}; }

// The limit applies to the running sum of the accidentals, not to how many signs are read. "C###"
// stops after two sharps with length 3, while "C#b#" goes 1, 0, 1 and is read to its end with
// length 4. A capital B is no flat sign, so "CB" reads as plain C.
TEST(NoteNames, ReadsLetterAndAtMostTwoAccidentals) {
  struct Case {
    const char* text;
    std::optional<NoteName> name;
    // Bytes consumed, not characters: C with two U+266F signs takes 1 + 3 + 3 = 7 in UTF-8.
    std::size_t length;
  } cases[] = {
      {"eb", n(2, -1), 2},         {"B", n(6, 0), 1},           {"Bb", n(6, -1), 2},
      {"bb", n(6, -1), 2},         {"C\u266F\u266F", n(0, 2), 7}, {"Cbbb", n(0, -2), 3},
      {"Cb#", n(0, 0), 3},         {"C###", n(0, 2), 3},        {"C#b#", n(0, 1), 4},
      {"G\u266D7", n(4, -1), 4},   {"CB", n(0, 0), 1},          {"a minor", n(5, 0), 1},
      {"H", std::nullopt, 0},      {"X#", std::nullopt, 0},     {"", std::nullopt, 0},
      {"#C", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const auto got = read_note_name(c.text);
    ASSERT_EQ(got.has_value(), c.name.has_value()) << c.text;
    // The assert above made both sides agree, so an empty result here is the expected one and
    // there is nothing to dereference.
    if (!got) continue;
    EXPECT_EQ(got->name, *c.name) << c.text;
    EXPECT_EQ(got->length, c.length) << c.text;
  }
}

TEST(NoteNames, WrittenNamesAndOctavesFollowTheSpelledLetter) {
  EXPECT_EQ(note_name_text(n(6, -1)), "Bb");
  EXPECT_EQ(note_name_text(n(0, -2)), "Cbb");
  EXPECT_EQ(note_name_text(n(3, 2)), "F##");
  EXPECT_EQ(note_name_text(n(2, 1)), "E#");
  struct Case {
    int midi;
    NoteName name;
    const char* text;
  } cases[] = {
      {0, n(0, 0), "C-1"},  {127, n(4, 0), "G9"},  {61, n(1, -1), "Db4"}, {60, n(6, 1), "B#3"},
      {59, n(0, -1), "Cb4"}, {60, n(0, 0), "C4"},  {51, n(2, -1), "Eb3"}, {11, n(0, -1), "Cb0"},
      {12, n(6, 1), "B#-1"}, {59, n(6, 0), "B3"},
  };
  // The octave belongs to the spelled letter, not the sounding pitch. MIDI 60 as B# is B, pitch
  // 59, raised by one, hence "B#3", and 59 as Cb is C, pitch 60, lowered by one, hence "Cb4".
  for (const Case& c : cases) EXPECT_EQ(note_octave_text(c.midi, c.name), c.text) << c.midi;
}

// The letter is fixed by the letter count and the accidental makes up the rest. Eb up six letters
// is D, and nine semitones above pitch class 3 is 0, two below D, so the result is Dbb.
// Accidentals wrap into -5 to 6, which turns seven sharps on C into five flats.
TEST(NoteNames, SpellIntervalKeepsTheLetterCount) {
  struct Case {
    NoteName root;
    int letters, semitones;
    NoteName want;
  } cases[] = {
      {n(6, -1), 1, 1, n(0, -1)},  // flat ninth above Bb: Cb
      {n(4, 1), 2, 4, n(6, 1)},    // major third above G#: B#
      {n(0, 0), 2, 3, n(2, -1)},   // minor third above C: Eb
      {n(2, -1), 6, 9, n(1, -2)},  // diminished seventh above Eb: Dbb
      {n(3, 1), -1, -1, n(2, 1)},  // a half step below F#, one letter down: E#
      {n(0, 0), 0, 6, n(0, 6)},    // six sharps at the far end of the range
      {n(0, 0), 0, 7, n(0, -5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spell_interval(c.root, c.letters, c.semitones), c.want) << note_name_text(c.root) << " " << c.letters;
  }
}

TEST(NoteNames, StepTexts) {
  // A false first flag writes "r" whatever the other fields hold. Otherwise the number is followed
  // by "/", "!" and "~" for the second, third and fourth flags. -128 is the lowest value a signed
  // byte can hold.
  const SmallStep steps[] = {
      {true, false, true, false, 7},    {true, true, false, true, -5}, {true, false, false, false, 0},
      {false, true, true, true, 12},    {true, false, false, false, -128},
  };
  const std::vector<std::string> want = {"7!", "-5/~", "0", "r", "-128"};
  EXPECT_EQ(write_small_number(steps), want);
}

// Scale words are read without regard to case, so "AM" is A minor just like "Am". A tonic with no
// word after it gives scale 0, major.
TEST(Keys, ReadsTonicAndScale) {
  struct Case {
    const char* text;
    std::uint64_t scale;
    NoteName tonic;
  } cases[] = {
      {"a minor", 1, n(5, 0)},  {"AM", 1, n(5, 0)},        {"A major", 0, n(5, 0)},  {"A", 0, n(5, 0)},
      {"Am", 1, n(5, 0)},       {"A-", 1, n(5, 0)},        {"C# min", 1, n(0, 1)},   {"Eb", 0, n(2, -1)},
      {"A#", 0, n(5, 1)},       {" F# dorian ", 4, n(3, 1)}, {"D harmonic_minor", 2, n(1, 0)},
      {"Cb major", 0, n(0, -1)}, {"G Mixolydian", 7, n(4, 0)},
  };
  for (const Case& c : cases) {
    const auto key = parse_key(c.text);
    ASSERT_TRUE(key) << c.text << ": " << key.message();
    EXPECT_EQ(key.value().scale, c.scale) << c.text;
    EXPECT_EQ(key.value().tonic, c.tonic) << c.text;
  }
}

TEST(Keys, ReadingFailuresQuoteTheText) {
  // Starts with the closing quote, so a case puts the opening quote and the trimmed text in front.
  // That is why "   " is reported as empty quotes.
  const std::string not_a_key = "' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")";
  struct Case {
    const char* text;
    std::string message;
  } cases[] = {
      {"", "'" + not_a_key},
      {"   ", "'" + not_a_key},
      {"Hm", "'Hm" + not_a_key},
      {"C#m7",
       "unknown scale 'm7'. Scales: major, minor, harmonic minor, melodic minor, dorian, phrygian, lydian, "
       "mixolydian, major pentatonic, minor pentatonic, blues, locrian"},
      {"C harmonic  minor",
       "unknown scale 'harmonic  minor'. Scales: major, minor, harmonic minor, melodic minor, dorian, phrygian, "
       "lydian, mixolydian, major pentatonic, minor pentatonic, blues, locrian"},
  };
  // Inner blanks are kept as typed: two spaces in "harmonic  minor" make an unknown scale, and the
  // message quotes both of them.
  for (const Case& c : cases) {
    const auto key = parse_key(c.text);
    ASSERT_FALSE(key) << c.text;
    EXPECT_EQ(key.message(), c.message);
  }
}

TEST(Keys, TextAndScaleNames) {
  EXPECT_EQ(key_text(Key{9, n(2, -1)}), "Eb minor pentatonic");
  EXPECT_EQ(key_text(Key{1, n(5, 0)}), "A minor");
  struct Case {
    const char* text;
    std::optional<std::uint64_t> scale;
  } cases[] = {
      {" Harmonic_Minor ", 2}, {"", 0},          {"   ", 0},          {"Natural minor", 1}, {"pent", std::nullopt},
      {"IONIAN", 0},           {"aeolian", 1},   {"major pent", 8},   {"minor_pent", 9},    {"blues", 10},
      {"locrian", 11},         {"melodic", 3},   {"lydian", 6},       {"phrygian", 5},      {"dorian", 4},
      {"harmonic  minor", std::nullopt},
  };
  // Blank text means major, index 0, but an incomplete word such as "pent" gives no scale, since
  // it could be either pentatonic.
  for (const Case& c : cases) EXPECT_EQ(parse_scale_name(c.text), c.scale) << "'" << c.text << "'";
}

// When one scale is of minor type and the other is not, the tonic moves by three semitones: C
// blues taken to F major lands on D, and C major taken to E minor on G. With the same character
// the tonic is simply taken over. The last rows pin the spelling: A# minor gives Db rather than
// C#, and Bbb minor gives C rather than Dbb.
TEST(Keys, RelativeKeyMovesTheTonicWhenTheCharacterChanges) {
  struct Case {
    const char* from;
    const char* key;
    const char* want;
  } cases[] = {
      {"C minor", "C major", "A minor"},       {"C blues", "F major", "D blues"},
      {"C lydian", "A minor", "C lydian"},     {"C dorian", "D minor", "D dorian"},
      {"C major pentatonic", "G mixolydian", "G major pentatonic"},
      {"C minor", "Bb major", "G minor"},      {"C major", "E minor", "G major"},
      {"C dorian", "Eb major", "C dorian"},    {"C major", "A# minor", "Db major"},
      {"C major", "Bbb minor", "C major"},
  };
  for (const Case& c : cases) {
    const Key got = relative_key(parse_key(c.from).value(), parse_key(c.key).value());
    EXPECT_EQ(key_text(got), c.want) << c.from << " from " << c.key;
  }
}

TEST(Keys, PitchSetsAreTheTextbookScales) {
  // Builds the expected mask with bit p set for pitch class p, so the order of the list does not
  // matter. C major comes to 1 + 4 + 16 + 32 + 128 + 512 + 2048 = 2741.
  auto set = [](std::initializer_list<int> pcs) {
    std::uint16_t s = 0;
    for (int p : pcs) s |= static_cast<std::uint16_t>(1u << p);
    return s;
  };
  EXPECT_EQ(key_pitch_set(parse_key("C").value()), set({0, 2, 4, 5, 7, 9, 11}));
  // Two spellings of the same keyboard notes must give equal sets, because a set holds pitch
  // classes and no letters.
  EXPECT_EQ(key_pitch_set(parse_key("Cb major").value()), key_pitch_set(parse_key("B major").value()));
  EXPECT_EQ(key_pitch_set(parse_key("A harmonic minor").value()), set({9, 11, 0, 2, 4, 5, 8}));
  EXPECT_EQ(key_pitch_set(parse_key("E phrygian").value()), set({4, 5, 7, 9, 11, 0, 2}));
  EXPECT_EQ(key_pitch_set(parse_key("G blues").value()), set({7, 10, 0, 1, 2, 5}));
  EXPECT_EQ(key_pitch_set(parse_key("D major pentatonic").value()), set({2, 4, 6, 9, 11}));
  // SCALES is indexed by the same numbers parse_scale_name returns: 3 is melodic minor, 7
  // mixolydian and 10 blues, which counts as minor.
  EXPECT_TRUE(SCALES[3].minor_type());
  EXPECT_FALSE(SCALES[7].minor_type());
  EXPECT_TRUE(SCALES[10].minor_type());
}

}  // namespace notes_keys_test
}  // namespace brovane::tamrisk
