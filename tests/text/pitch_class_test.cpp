#include "engine/pitch_class.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace brovane {
namespace {

using namespace std::string_view_literals;

TEST(ParsePitchClass, NamesAndTheirNumbers) {
  struct Case {
    std::string_view text;
    int want;
  };
  const Case cases[] = {
      {"C"sv, 0},   {"C#"sv, 1},  {"Db"sv, 1},  {"D"sv, 2},   {"D#"sv, 3},  {"Eb"sv, 3},
      {"E"sv, 4},   {"F"sv, 5},   {"F#"sv, 6},  {"Gb"sv, 6},  {"G"sv, 7},   {"G#"sv, 8},
      {"Ab"sv, 8},  {"A"sv, 9},   {"A#"sv, 10}, {"Bb"sv, 10}, {"B"sv, 11},
      // Any letter case.
      {"c"sv, 0},   {"bb"sv, 10}, {"a#"sv, 10}, {"db"sv, 1},  {"DB"sv, 1},  {"dB"sv, 1},
      {"BB"sv, 10},
      // Surrounding Unicode white space.
      {" F# "sv, 6}, {"\tg\n"sv, 7}, {"\xC2\xA0" "Eb" "\xE3\x80\x80"sv, 3},
      {"\xE2\x80\x83" "a"sv, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_pitch_class(c.text), std::optional<int>(c.want)) << "'" << c.text << "'";
  }
}

TEST(ParsePitchClass, EverythingElseIsNone) {
  const std::string_view cases[] = {
      ""sv, "   "sv, "H"sv, "h"sv, "Cb"sv, "Fb"sv, "E#"sv, "B#"sv, "e#"sv, "cb"sv,
      "C##"sv, "Dbb"sv, "C #"sv, "D b"sv, "#"sv, "b#"sv, "CC"sv, "C4"sv, "Do"sv, "C-"sv,
      "C\xE2\x99\xAF"sv,  // C and the Unicode sharp sign
      "B\xE2\x99\xAD"sv,  // B and the Unicode flat sign
      "\xEF\xBC\xA3"sv,   // fullwidth C
      "\xC4\xB1"sv,       // dotless i upper-cases to I
      "\xC5\xBF"sv,       // long s upper-cases to S
      "\xEF\xAC\x80"sv,   // ff ligature upper-cases to FF
      "A\xE2\x80\x8B"sv,  // zero width space is not white space
      "C\0"sv, "\xFF"sv, "A\xFF"sv,
  };
  for (std::string_view text : cases) {
    EXPECT_EQ(parse_pitch_class(text), std::nullopt) << "'" << text << "'";
  }
}

}  // namespace
}  // namespace brovane
