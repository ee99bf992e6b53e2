// The key from the parameters and the saved tonic, rhythms by name, step lengths and
// name slugs.
#include <gtest/gtest.h>

#include <limits>

#include "engine/devices/tamrisk/readers.hpp"

namespace brovane::tamrisk {
namespace readers_test {

// Table-driven checks of four text and parameter readers: the active key, rhythm lookup, note
// values and name slugs. Each test walks its rows through one reader and prints the row's label or
// input on failure, so a broken row can be found without a debugger. The tests share no state and
// can run in any order.
TEST(ActiveKey, ParametersAndTheSavedSpelling) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    ParamMap params;
    // A saved tonic only chooses the spelling, and only if it names the same pitch class as the
    // key parameter. With key 10, "A#" replaces "Bb", while "B" and "Bb7" are ignored.
    std::optional<std::string_view> tonic;
    const char* key;
  } cases[] = {
      {"defaults", {}, std::nullopt, "A dorian"},
      {"saved sharp kept", {{"key", 10}, {"scale", 1}}, "A#", "A# minor"},
      {"more than a name", {{"key", 10}, {"scale", 1}}, "Bb7", "Bb minor"},
      {"another pitch class", {{"key", 10}, {"scale", 1}}, "B", "Bb minor"},
      {"trimmed tonic", {{"key", 10}, {"scale", 0}}, "  A# ", "A# major"},
      {"rounds and clamps up", {{"key", 11.6}, {"scale", 0}}, std::nullopt, "B major"},
      {"clamps below", {{"key", -3}, {"scale", 0}}, std::nullopt, "C major"},
      {"half rounds away", {{"key", 1.5}, {"scale", 0}}, std::nullopt, "D major"},
      {"D minor", {{"key", 2}, {"scale", 1}}, std::nullopt, "D minor"},
      {"flats in major", {{"key", 6}, {"scale", 0}}, std::nullopt, "Gb major"},
      {"sharps in minor", {{"key", 8}, {"scale", 1}}, std::nullopt, "G# minor"},
      {"relative major with flats", {{"key", 0}, {"scale", 1}}, std::nullopt, "C minor"},
      {"minor with flats", {{"key", 10}, {"scale", 1}}, std::nullopt, "Bb minor"},
      {"scale clamped", {{"key", 0}, {"scale", 40}}, std::nullopt, "C locrian"},
      {"NaN key is missing", {{"key", nan}, {"scale", 0}}, std::nullopt, "A major"},
      {"infinite values are missing", {{"key", inf}, {"scale", -inf}}, std::nullopt, "A dorian"},
      {"empty tonic", {{"key", 3}, {"scale", 0}}, "", "Eb major"},
  };
  // Comparing the text rather than a pitch number is what tells A# from Bb. Numbers are rounded,
  // then clamped: 11.6 becomes 12, then 11, giving B.
  for (const Case& c : cases) EXPECT_EQ(key_text(active_key(c.params, c.tonic)), c.key) << c.what;
}

TEST(Rhythms, FoundByIdOrLabelSlug) {
  struct Case {
    const char* text;
    // Position in RHYTHMS, so inserting or reordering rhythms there shifts these numbers.
    int row;  // -1: none
  } cases[] = {
      {"stab", 6},   {"Deep stab", 6}, {"deep-stab", 6},  {"Two and four", 14}, {"twofour", 14},
      {"Afro 3-3-2", 11}, {"Jazz Comp!", 10}, {"whole", 0}, {"held", 0},        {"  NEO-soul comp ", 17},
      {"church", 19}, {"swing", -1},  {"", -1},
  };
  for (const Case& c : cases) {
    const Rhythm* r = find_rhythm(c.text);
    // The subtraction is valid only because a found rhythm points into RHYTHMS itself, not at a
    // copy.
    EXPECT_EQ(r ? static_cast<int>(r - RHYTHMS.data()) : -1, c.row) << c.text;
  }
  // Every hit lies inside the bar.
  for (const Rhythm& r : RHYTHMS) {
    // Without this check an empty rhythm would pass, as the loop below would have nothing to test.
    ASSERT_FALSE(r.hits.empty()) << r.id;
    for (const RhythmHit& h : r.hits) {
      EXPECT_GE(h.beat, 0.0f) << r.id;
      EXPECT_LE(h.beat + h.length, 4.0f) << r.id;
      EXPECT_GT(h.velocity, 0.0f) << r.id;
    }
  }
}

TEST(NoteValues, StepLengthsInBeats) {
  struct Case {
    const char* text;
    // A fraction is of a four-beat whole note, so 3/16 is 0.75; T takes two thirds and a dot or d
    // one and a half times. A bare number is already in beats.
    double beats;
  } cases[] = {
      {"1/16", 0.25}, {"1/8", 0.5}, {"1/8T", 1.0 / 3.0}, {"1/8.", 0.75}, {"3/16", 0.75}, {"1/4d", 1.5},
      {"1/2", 2.0},   {"1/1", 4.0}, {"0.5", 0.5},        {"1 / 16", 0.25}, {" 1/4t ", 2.0 / 3.0}, {"2", 2.0},
      {"1/4D", 1.5},  {"1e0/4", 1.0},
  };
  for (const Case& c : cases) {
    const auto v = parse_note_value(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.message();
    EXPECT_DOUBLE_EQ(v.value(), c.beats) << c.text;
  }
}

TEST(NoteValues, BadGridsQuoteTheText) {
  // Checking the two halves alone is not enough: 1e308 and 1e-308 are both finite, but their
  // quotient overflows, and 1/inf comes to zero.
  for (const char* text : {"-1", "0/4", "1/0", "T", "inf", "nan", "1/inf", "nan/4", "infinity", "1/8x", "",
                           "1e999", "1e308/1e-308", "-1/4", "1/-4", "/4", "1/"}) {
    const auto v = parse_note_value(text);
    ASSERT_FALSE(v) << text;
    EXPECT_EQ(v.message(), "bad grid '" + std::string(text) + "' \u2014 use e.g. 1/16, 1/8T");
  }
  // The message quotes the trimmed text, which the rows above cannot show as none has outer
  // spaces.
  EXPECT_EQ(parse_note_value("  T ").message(), "bad grid 'T' \u2014 use e.g. 1/16, 1/8T");
}

TEST(NameSlugs, LowerCaseLettersAndDigitsJoinedByDashes) {
  struct Case {
    const char* text;
    const char* slug;
  } cases[] = {
      {"Deep House", "deep-house"}, {"R&B", "r-b"},        {"Neo-Soul", "neo-soul"},
      {"  Jazz Comp! ", "jazz-comp"}, {"Caf\u00E9 2", "caf\u00E9-2"}, {"--", ""},
      {"", ""},                     {"A  --  B", "a-b"},   {"\u00C9T\u00C9", "\u00E9t\u00E9"},
      {"Afro 3-3-2", "afro-3-3-2"}, {"\u0663\u0664", "\u0663\u0664"},
  };
  for (const Case& c : cases) EXPECT_EQ(name_slug(c.text), c.slug) << c.text;
}

}  // namespace readers_test
}  // namespace brovane::tamrisk
