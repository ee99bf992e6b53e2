/*
 * Pins the texts that values are shown as and the typed texts they are read from. Two formatters
 * are covered, one choosing by kind and one by unit text, and they differ on purpose in signs,
 * spacing and decimals, so their tables cannot be merged. Parsing strips white space and unit,
 * then reads a number or, for notes, a name. Note names and the conversion from frequency have
 * tables of their own and share the numbering where C4 is 60.
 */
#include "panels/kit/value_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brovane {
namespace {

// The layout is chosen before rounding: 9999.9 Hz still takes two decimals and prints 10.00 kHz,
// while 10000 prints 10.0 kHz. A dB value that rounds to zero loses its sign, but 0.5 cents keeps
// its plus and prints +0, since the tie goes to the even digit. Notes round halves up, 68.5 to 69
// or A4, and are held to 0..127.
TEST(ValueText, FormatByKind) {
  struct Case {
    UnitKind kind;
    double v;
    const char* text;
  } cases[] = {
      {UnitKind::Hz, 440, "440 Hz"},          {UnitKind::Hz, 99.95, "100.0 Hz"},
      {UnitKind::Hz, 50, "50.0 Hz"},          {UnitKind::Hz, 1000, "1.00 kHz"},
      {UnitKind::Hz, 1250, "1.25 kHz"},       {UnitKind::Hz, 9999.9, "10.00 kHz"},
      {UnitKind::Hz, 10000, "10.0 kHz"},      {UnitKind::Hz, 12500, "12.5 kHz"},
      {UnitKind::Db, 0.049, "0.0 dB"},        {UnitKind::Db, -0.049, "0.0 dB"},
      {UnitKind::Db, 0.05, "+0.1 dB"},        {UnitKind::Db, -6, "-6.0 dB"},
      {UnitKind::Db, 3, "+3.0 dB"},           {UnitKind::Db, -12.5, "-12.5 dB"},
      {UnitKind::Other, 0.705, "0.70"},       {UnitKind::Other, 2, "2.00"},
      {UnitKind::Percent, 0.5, "50 %"},       {UnitKind::Percent, 0.125, "12 %"},
      {UnitKind::Ms, 99.96, "100.0 ms"},      {UnitKind::Ms, 100, "100 ms"},
      {UnitKind::Ms, 12.5, "12.5 ms"},        {UnitKind::Ms, 250.4, "250 ms"},
      {UnitKind::Ratio, 4, "4.0:1"},          {UnitKind::Cents, 0.49, "0 ct"},
      {UnitKind::Cents, -12, "-12 ct"},       {UnitKind::Cents, 0.5, "+0 ct"},
      {UnitKind::Semitones, 0.04, "0.0 st"},  {UnitKind::Semitones, 7, "+7.0 st"},
      {UnitKind::Note, 60, "C4"},             {UnitKind::Note, 61.4, "C#4"},
      {UnitKind::Note, 0, "C-1"},             {UnitKind::Note, 127, "G9"},
      {UnitKind::Note, 200, "G9"},            {UnitKind::Note, -3, "C-1"},
      {UnitKind::Note, 68.5, "A4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_value_by_kind(c.kind, c.v), c.text) << "kind " << int(c.kind) << " " << c.v;
  }
}

// Here zero and tiny negative dB values keep a sign, +0.0 and -0.0, where the formatter by kind
// prints a bare 0.0. 999.6 Hz stays in Hz and rounds to 1000, because the switch to kHz looks at
// the unrounded value. Beats at or below zero read as free, and an unknown unit follows the number
// with two decimals.
TEST(ValueText, FormatWithUnit) {
  struct Case {
    double v;
    const char* unit;
    const char* text;
  } cases[] = {
      {0.5, "", "50%"},          {0.71, "Q", "Q 0.71"},       {50, "Hz", "50 Hz"},
      {999.6, "Hz", "1000 Hz"},  {1000, "Hz", "1.00 kHz"},    {12500, "Hz", "12.5 kHz"},
      {0.0, "dB", "+0.0 dB"},    {-0.04, "dB", "-0.0 dB"},    {-3, "dB", "-3.0 dB"},
      {99.9, "ms", "99.9 ms"},   {120, "ms", "120 ms"},       {4, ":1", "4.0:1"},
      {0, "beats", "free"},      {-1, "beats", "free"},       {0.25, "beats", "0.25 bt"},
      {2, "x", "2.00 x"},        {3, "st", "3.00 st"},        {1, "bool", "1.00 bool"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_value_with_unit(c.v, c.unit), c.text) << c.v << " " << c.unit;
  }
}

// Units are optional and their case is ignored. A k multiplies by 1000, so 2.5k is 2500, and
// percentages are divided by 100 with or without the sign, so both 50% and 50 give 0.5. Repeated
// suffixes and plus signs are tolerated, but a unit without a number, a decimal comma or a second
// number gives no value.
TEST(ValueText, ParseTypedText) {
  const std::optional<double> none;
  struct Case {
    UnitKind kind;
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {UnitKind::Db, "  +3 dB ", 3.0},       {UnitKind::Db, "-3db", -3.0},
      {UnitKind::Db, "-3 DB", -3.0},         {UnitKind::Db, "dB", none},
      {UnitKind::Hz, "1.5 khz", 1500.0},     {UnitKind::Hz, "2.5k", 2500.0},
      {UnitKind::Hz, "2500", 2500.0},        {UnitKind::Hz, "2.5 kHz", 2500.0},
      {UnitKind::Hz, "k", none},             {UnitKind::Hz, "440hzhz", 440.0},
      {UnitKind::Ratio, "2:1", 2.0},         {UnitKind::Ratio, "4", 4.0},
      {UnitKind::Percent, "50%", 0.5},       {UnitKind::Percent, "50", 0.5},
      {UnitKind::Percent, "12.5 %%", 0.125}, {UnitKind::Ms, "250 ms", 250.0},
      {UnitKind::Ms, ".5", 0.5},             {UnitKind::Ms, "5.", 5.0},
      {UnitKind::Cents, "12 cents", 12.0},   {UnitKind::Cents, "12ct", 12.0},
      {UnitKind::Cents, "-7c", -7.0},        {UnitKind::Semitones, "+7 st", 7.0},
      {UnitKind::Other, "1e3", 1000.0},      {UnitKind::Other, "++2", 2.0},
      {UnitKind::Other, "", none},           {UnitKind::Other, "1,5", none},
      {UnitKind::Other, "0x10", none},       {UnitKind::Other, "1 2", none},
      {UnitKind::Note, "c#4", 61.0},         {UnitKind::Note, "61", 61.0},
      {UnitKind::Note, " Bb-1 ", 10.0},      {UnitKind::Note, "H4", none},
      // Unicode white space: a no-break space before, an em space after.
      {UnitKind::Db, "\u00A0-6 dB\u2003", -6.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_value_by_kind(c.kind, c.text), c.value) << "kind " << int(c.kind) << " '" << c.text << "'";
  }
  // The numbers 0 to 8 stand for the kinds, so a kind added beyond 8 needs a higher bound here.
  // For notes, "abc" starts like an A flat but has no octave.
  for (int k = 0; k <= 8; ++k) {
    EXPECT_EQ(parse_value_by_kind(static_cast<UnitKind>(k), "abc"), none) << k;
  }
}

// Words for infinity and NaN count as numbers, so a caller cannot take a parsed value to be
// finite.
TEST(ValueText, ParseTakesNonFiniteWords) {
  EXPECT_EQ(parse_value_by_kind(UnitKind::Db, "inf dB"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_value_by_kind(UnitKind::Other, "-Infinity"), -std::numeric_limits<double>::infinity());
  const auto nan = parse_value_by_kind(UnitKind::Other, "NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

// The number is (octave + 1) * 12 plus the semitone: A4 is 5 * 12 + 9 = 69 and Bb-1 is 0 + 10 =
// 10. Parsing does not limit the result to 0..127, so C-2 gives -12 and C10 gives 132. E sharp and
// C flat are refused, and a plain number may have a fraction.
TEST(ValueText, NoteNames) {
  const std::optional<float> none;
  struct Case {
    const char* text;
    std::optional<float> midi;
  } cases[] = {
      {"C4", 60.0f}, {"A4", 69.0f},  {"C#4", 61.0f}, {"Bb-1", 10.0f}, {"C-1", 0.0f},
      {"db3", 49.0f}, {"C-2", -12.0f}, {"C10", 132.0f}, {"60", 60.0f}, {"60.5", 60.5f},
      {"C", none},   {"E#4", none},  {"Cb4", none},  {"C-", none},    {"C4x", none},
      {"", none},    {"-", none},    {"H2", none},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_note_name(c.text), c.midi) << c.text;
}

// The note is 69 + 12 * log2(hz / 440), split into the nearest note and the rest in cents. 445 Hz
// gives 69.196, so A4 +20c, and 20 Hz gives 15.487, so D#0 +49c. A rest that rounds to zero is
// left out, and zero or negative frequencies give an empty text, as they have no logarithm.
TEST(ValueText, FrequencyToNote) {
  struct Case {
    double hz;
    const char* text;
  } cases[] = {
      {0, ""},        {-5, ""},           {440, "A4"},       {261.6256, "C4"},
      {445, "A4 +20c"}, {20, "D#0 +49c"}, {8.0, "C-1 -38c"},
      // 20 kHz is note 135: the name clamps to G9, the cents are measured from 135.
      {20000, "G9 +8c"},
  };
  for (const Case& c : cases) EXPECT_EQ(freq_to_note_text(c.hz), c.text) << c.hz;
}

}  // namespace
}  // namespace brovane
