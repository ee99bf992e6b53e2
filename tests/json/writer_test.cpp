// Writer bytes: number forms of both widths, string escapes, compact and pretty layout,
// key order, misuse, and round trips through the reader.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/json/document.hpp"
#include "engine/json/writer.hpp"

namespace brovane::json {
namespace {

using nlohmann::ordered_json;

// Numbers, strings and whole documents are turned into JSON text and compared byte for byte with
// the expected form. The tests move from the single-value functions to the token-by-token Writer,
// then to dump, which lays out a parsed document in compact, pretty or key-sorted form. The last
// two tests close the loop by reading the output back, once through the parser and once through
// from_chars, to show that nothing is lost.
TEST(JsonWriter, DoubleForms) {
  struct Case {
    double value;
    const char* text;
  };
  // The neighbouring powers of ten fix where plain digits give way to an exponent: 1e-5 and 1e15
  // are still written out, 1e-6 and 1e16 are not. Whole numbers keep a ".0" so that they read back
  // as floating point, minus zero keeps its sign, and infinities and NaN, which JSON lacks, become
  // null.
  const Case cases[] = {
      {1.0, "1.0"},
      {-18.0, "-18.0"},
      {120.0, "120.0"},
      {0.35, "0.35"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {1234.5678, "1234.5678"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e21, "1e21"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {-1.5e300, "-1.5e300"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(f64_text(c.value), c.text) << c.text;
}

TEST(JsonWriter, FloatFormsUseThe32BitDigits) {
  struct Case {
    float value;
    const char* text;
  };
  // The limits differ from those for doubles: 1e-6f is still written out while 1e-7f is not, and
  // 1e12f is plain while 1e13f takes an exponent.
  const Case cases[] = {
      {0.1f, "0.1"},
      {-18.0f, "-18.0"},
      {0.35f, "0.35"},
      {-0.0f, "-0.0"},
      {3.4028235e38f, "3.4028235e38"},
      {16777216.0f, "16777216.0"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.17549435e-38f, "1.1754944e-38"},
      {1e-45f, "1e-45"},
      {std::numeric_limits<float>::infinity(), "null"},
      {std::nanf(""), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(f32_text(c.value), c.text) << c.text;
  // The same value as a double shows its full binary expansion.
  EXPECT_EQ(f64_text(0.1f), "0.10000000149011612");
}

// The extremes of both 64-bit types must keep every digit, which a detour through double would
// lose.
TEST(JsonWriter, IntegersAsIntegers) {
  Writer w;
  w.begin_array();
  w.i64(std::numeric_limits<std::int64_t>::min());
  w.u64(std::numeric_limits<std::uint64_t>::max());
  w.i64(0);
  w.end_array();
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w.text(), "[-9223372036854775808,18446744073709551615,0]");
}

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string value;
    const char* text;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"\x7f/", "\"\x7f/\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5\""},
      {"a\xFFz", "\"a\xEF\xBF\xBDz\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_string(out, c.value);
    EXPECT_EQ(out, c.text) << c.text;
  }
}

// This is already in the writer's compact form, so it serves as both input and expected output.
const char* const kNested = R"({"a":[1,{}],"b":{"c":[],"d":[true,null]},"e":"x"})";

TEST(JsonWriter, CompactAndPrettyLayouts) {
  const auto v = parse(kNested);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(dump(*v), kNested);
  EXPECT_EQ(dump(*v, Style::pretty),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {}\n"
            "  ],\n"
            "  \"b\": {\n"
            "    \"c\": [],\n"
            "    \"d\": [\n"
            "      true,\n"
            "      null\n"
            "    ]\n"
            "  },\n"
            "  \"e\": \"x\"\n"
            "}");
  EXPECT_EQ(dump(ordered_json::array(), Style::pretty), "[]");
  EXPECT_EQ(dump(ordered_json::object(), Style::pretty), "{}");
  EXPECT_EQ(dump(ordered_json(2.0), Style::pretty), "2.0");
}

TEST(JsonWriter, KeyOrderAsGivenOrSorted) {
  const auto v = parse("{\"b\":1,\"\xC3\xA9\":2,\"a\":{\"z\":1,\"B\":2}}");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(dump(*v), "{\"b\":1,\"\xC3\xA9\":2,\"a\":{\"z\":1,\"B\":2}}");
  // Byte order: capitals before small letters before non-ASCII.
  EXPECT_EQ(dump(*v, Style::compact, true), "{\"a\":{\"B\":2,\"z\":1},\"b\":1,\"\xC3\xA9\":2}");
  const auto sorted = parse_sorted("{\"b\":1,\"a\":2}");
  ASSERT_TRUE(sorted.ok());
  EXPECT_EQ(dump(*sorted), "{\"a\":2,\"b\":1}");
}

TEST(JsonWriter, TokensInWrongPlacesAreReported) {
  {
    Writer w;
    w.begin_object();
    w.u64(1);  // no key
    // Closing the object does not clear the earlier mistake.
    w.end_object();
    EXPECT_FALSE(w.ok());
  }
  {
    Writer w;
    w.begin_array();
    EXPECT_FALSE(w.ok());  // not closed
    w.end_array();
    EXPECT_TRUE(w.ok());
    // The extra value must be reported and also kept out of the text, which stays "[]".
    w.null();  // a second top value
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(w.text(), "[]");
  }
  {
    Writer w;
    w.begin_array();
    w.end_object();
    EXPECT_FALSE(w.ok());
  }
  {
    Writer w;
    w.begin_object();
    w.key("a");
    w.end_object();  // key without value
    EXPECT_FALSE(w.ok());
  }
  EXPECT_FALSE(Writer().ok());  // nothing written
}

TEST(JsonWriter, DocumentsRoundTrip) {
  // Each text must be spelled as the writer would spell it, since the first comparison is on
  // bytes: 1.50 or a space after a comma would fail.
  const char* const texts[] = {
      kNested,
      R"([0,-1,18446744073709551615,-9223372036854775808,1.5,-0.0,1e-7,1e300,"\"\\\n\u0001",{"":{}}])",
      R"({"k":"é€🎵","n":[[[[]]]],"f":false})",
  };
  for (const char* text : texts) {
    const auto v = parse(text);
    ASSERT_TRUE(v.ok()) << text << ": " << v.error_text();
    EXPECT_EQ(dump(*v), text);
    const auto again = parse(dump(*v, Style::pretty));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *v);
  }
}

TEST(JsonWriter, NumbersReadBackToTheSameBits) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 rng(20240611);
  int checked = 0;
  while (checked < 20000) {
    const double d = std::bit_cast<double>(rng());
    // Random bits can form an infinity or NaN, which would be written as null. Such draws are not
    // counted.
    if (!std::isfinite(d)) continue;
    const std::string text = f64_text(d);
    double back = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc{}) << text;
    // Reading must use up the whole text, or an ending that the number parser ignores would go
    // unnoticed.
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    // Comparing bits instead of values also tells minus zero from zero.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(d)) << text;

    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (std::isfinite(f)) {
      const std::string ftext = f32_text(f);
      float fback = 0;
      std::from_chars(ftext.data(), ftext.data() + ftext.size(), fback);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(fback), std::bit_cast<std::uint32_t>(f)) << ftext;
    }
    // The count follows the doubles, so a float that is skipped is not made up for.
    ++checked;
  }
}

}  // namespace
}  // namespace brovane::json
