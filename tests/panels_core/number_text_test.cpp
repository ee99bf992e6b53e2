/*
 * Pins how numbers are read from text and printed to it. String tables go through parse_decimal,
 * first for which spellings count as a number, then for magnitudes that a double cannot hold. The
 * last test prints doubles with fixed decimals and then builds one string from several appends, so
 * the order of those calls matters.
 */
#include "panels/kit/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace brovane {
namespace {

TEST(NumberText, DecimalGrammar) {
  const std::optional<double> none;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    std::optional<double> v;
  } cases[] = {
      {"5", 5.0},     {"-2", -2.0},   {"+2", 2.0},       {".5", 0.5},     {"5.", 5.0},
      {"1e3", 1e3},   {"1E-2", 0.01}, {"inf", inf},      {"Infinity", inf}, {"-inf", -inf},
      {"1e400", inf}, {"-1e400", -inf}, {"1e-400", 0.0},
      {"", none},     {".", none},    {"e3", none},      {"1e", none},    {"0x10", none},
      {"nan(1)", none}, {" 5", none}, {"5 ", none},      {"--1", none},   {"+-1", none},
      {"1,5", none},  {"5k", none},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_decimal(c.text), c.v) << '"' << c.text << '"';
  // NaN is unequal to itself, so it cannot sit in the table and is checked on its own.
  const auto nan = parse_decimal("nan");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(NumberText, OutOfRangeSideFollowsTheDecimalMagnitude) {
  // Too large reads as an infinity and too small as zero, decided by where the first
  // non-zero digit sits plus the exponent, whatever the exponent's sign or length.
  const double inf = std::numeric_limits<double>::infinity();
  // 400 zeros push the digits alone past the range of a double: "1" + zeros + "e-5" is 1e395,
  // still infinite, while "0." + zeros + "1e400" is 1e-401 times 1e400, which is 0.1.
  const std::string zeros(400, '0');
  struct Case {
    std::string text;
    double v;
  } cases[] = {
      {"0." + zeros + "1", 0.0},
      {"-0." + zeros + "1", -0.0},
      {"1" + zeros + "e-5", inf},
      {"-1" + zeros + "e-5", -inf},
      {"+1" + zeros, inf},
      {"1e400", inf},
      {"1e-400", 0.0},
      {"0.001e312", inf},
      {"1000e-330", 0.0},
      {"1e99999999999999999999999", inf},
      {"0.01e-9223372036854775807", 0.0},
      {"0." + zeros + "1e400", 0.1},  // in range after all
  };
  for (const Case& c : cases) {
    const auto v = parse_decimal(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.v) << c.text;
    // 0.0 and -0.0 compare equal, so the check above would let a lost minus sign pass on
    // underflow.
    EXPECT_EQ(std::signbit(*v), std::signbit(c.v)) << c.text;
  }
}

// 12.5 and 0.125 are exact in binary, so they are true ties and go to the even digit: 12 and 0.12.
// 2.675 is stored slightly below its decimal form, so it is no tie and prints 2.67.
TEST(NumberText, FixedRoundsTheExactValueTiesToEven) {
  struct Case {
    double v;
    int decimals;
    const char* text;
  } cases[] = {
      {12.5, 0, "12"}, {13.5, 0, "14"}, {0.125, 2, "0.12"}, {2.675, 2, "2.67"},
      {-0.3, 0, "-0"}, {1e6, 1, "1000000.0"}, {-12.25, 1, "-12.2"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixed_text(c.v, c.decimals), c.text) << c.v;
  std::string s;
  append_fixed_signed(s, 0.0, 1);
  s += ' ';
  append_fixed_signed(s, -3.0, 1);
  s += ' ';
  append_integer(s, 20, true);
  s += ' ';
  append_integer(s, -20, true);
  EXPECT_EQ(s, "+0.0 -3.0 +20 -20");
  EXPECT_EQ(shortest_text(2.0), "2");
  EXPECT_EQ(shortest_text(0.1), "0.1");
}

}  // namespace
}  // namespace brovane
