// The strict reader on whole documents: every syntax fault with its message and place,
// nesting limits, duplicate keys, UTF-8 and escapes, number kinds.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/json/document.hpp"

namespace brovane::json {
namespace {

using nlohmann::ordered_json;

// text is a std::string because one row is put together at run time from 400 nines.
struct FaultCase {
  const char* what;
  std::string text;
  std::string error;  // Error::text()
};

// Columns count bytes; a fault seen on the next byte points at it, a fault found after
// reading a byte points at the byte read.
const FaultCase kSyntaxFaults[] = {
    {"empty text", "", "EOF while parsing a value at line 1 column 0"},
    {"only white space", " \t\r ", "EOF while parsing a value at line 1 column 4"},
    {"only a line feed", "\n", "EOF while parsing a value at line 2 column 0"},
    {"byte order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    {"text after the value", "{} x", "trailing characters at line 1 column 4"},
    {"second value", "{}{}", "trailing characters at line 1 column 3"},
    {"number then letters", "12ab", "trailing characters at line 1 column 3"},
    {"trailing comma in array", "[1,2,]", "trailing comma at line 1 column 6"},
    {"trailing comma in object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
    {"trailing comma before line feed", "[\"a\",\n]", "trailing comma at line 2 column 1"},
    {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"number as key", "{1:2}", "key must be a string at line 1 column 2"},
    {"bare word as later key", "{\"a\":1,b:2}", "key must be a string at line 1 column 8"},
    {"missing comma in object", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"missing comma in array", "[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"end after comma", "[1,", "EOF while parsing a value at line 1 column 3"},
    {"unclosed array", "[1", "EOF while parsing a list at line 1 column 2"},
    {"unclosed object", "{\"a\":1", "EOF while parsing an object at line 1 column 6"},
    {"end before colon", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
    {"unclosed string", "\"abc", "EOF while parsing a string at line 1 column 4"},
    {"cut literal", "nul", "EOF while parsing a value at line 1 column 3"},
    {"wrong literal", "nulx", "expected ident at line 1 column 4"},
    {"literal cut by space", "tru e", "expected ident at line 1 column 4"},
    {"capital literal", "True", "expected value at line 1 column 1"},
    {"leading zero", "01", "invalid number at line 1 column 2"},
    {"lone minus", "-", "EOF while parsing a value at line 1 column 1"},
    {"minus letter", "-x", "invalid number at line 1 column 2"},
    {"point at end", "1.", "EOF while parsing a value at line 1 column 2"},
    {"point without digits", "1.x", "invalid number at line 1 column 3"},
    {"exponent at end", "1e", "EOF while parsing a value at line 1 column 2"},
    {"exponent sign without digits", "1e+x", "invalid number at line 1 column 4"},
    {"plus sign", "+1", "expected value at line 1 column 1"},
    {"leading point", ".5", "expected value at line 1 column 1"},
    {"float beyond range", "1e400", "number out of range at line 1 column 5"},
    {"negative float beyond range", "[-1e400]", "number out of range at line 1 column 7"},
    {"long integer beyond range", "[" + std::string(400, '9') + "]", "number out of range at line 1 column 401"},
    {"unknown escape", "\"a\\x\"", "invalid escape at line 1 column 4"},
    {"bad hex digit", "\"\\u12G4\"", "invalid escape at line 1 column 6"},
    {"cut hex escape", "\"\\u12", "EOF while parsing a string at line 1 column 5"},
    {"lone trailing surrogate", "\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
    {"leading surrogate alone", "\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
    {"leading surrogate then other escape", "\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
    {"leading surrogate then non-surrogate", "\"\\uD800\\u0041\"",
     "lone leading surrogate in hex escape at line 1 column 13"},
    {"raw tab in string", "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"raw line feed in string", "\"a\nb\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"bad continuation byte", "\"\xC3\x28\"", "invalid unicode code point at line 1 column 2"},
    {"encoded surrogate", "\"a\xED\xA0\x80\"", "invalid unicode code point at line 1 column 3"},
    {"overlong slash", "\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
    {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},
    {"cut sequence", "\"\xE2\x82\"", "invalid unicode code point at line 1 column 2"},
    {"stray continuation byte", "[\"ok\",\"\x80\"]", "invalid unicode code point at line 1 column 8"},
    {"byte above ASCII outside strings", "[\xC3\xA9]", "expected value at line 1 column 2"},
    {"fault on a later line", "{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
    {"fault after CRLF lines", "[1,\r\n2,\r\n}", "expected value at line 3 column 1"},
};

TEST(JsonReader, SyntaxFaultsHaveTheirMessageAndPlace) {
  for (const auto& c : kSyntaxFaults) {
    const auto r = parse(c.text);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().text(), c.error) << c.what;
  }
}

TEST(JsonReader, AcceptsWellFormedDocuments) {
  // Several entries sit right beside a refused one: 0 against 01, 1E+2 against 1e+x, -0.5e-3
  // against -x. White space around the value, empty keys and a bare null are allowed.
  const char* const ok[] = {
      "{}", "[]", " \t\r\n{\"a\":[1,-2,3.5,true,false,null,\"x\"]}\n", "0", "-0.5e-3", "\"\"", "null",
      "{\"\":{\"\":[]}}", "[[],[[]],{}]", "1E+2", "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"",
  };
  for (const char* text : ok) {
    const auto r = parse(text);
    EXPECT_TRUE(r.ok()) << text << ": " << r.error_text();
  }
}

// The bracket at column n opens level n. depth must not be negative, as it becomes an unsigned
// count.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// By default 127 levels are read, and the bracket that would open the 128th is refused where it
// stands, hence column 128.
TEST(JsonReader, NestingStopsAfterTheLimit) {
  EXPECT_TRUE(parse(nested_arrays(127)).ok());
  const auto deep = parse(nested_arrays(128));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().text(), "recursion limit exceeded at line 1 column 128");

  // Objects count like arrays, and the limit can be set.
  std::string objects;
  // Each turn adds five bytes, so the third opening brace stands at column 2 * 5 + 1 = 11. A limit
  // of 3 lets it through; a limit of 2 refuses it right there.
  for (int i = 0; i < 3; ++i) objects += "{\"k\":";
  objects += "1}}}";
  EXPECT_TRUE(parse(objects, Options{.max_depth = 3}).ok());
  const auto shallow = parse(objects, Options{.max_depth = 2});
  ASSERT_FALSE(shallow.ok());
  EXPECT_EQ(shallow.error().text(), "recursion limit exceeded at line 1 column 11");

  // A huge setting is capped, so hostile nesting still stops.
  const auto capped = parse(nested_arrays(kMaxDepthCeiling + 1), Options{.max_depth = 1 << 30});
  // One level past the ceiling is refused although the setting asked for far more. Only the
  // message is compared, since the column moves with kMaxDepthCeiling.
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error().message, "recursion limit exceeded");
}

// The fault is placed on the closing quote of the second key, byte 10 in the first row, before the
// value is looked at; the broken array in the second row is therefore not reached. Keys are
// compared after decoding, so an escaped a equals a plain one.
TEST(JsonReader, DuplicateKeysAreRefusedWhereverTheyAre) {
  const FaultCase cases[] = {
      {"top level", "{\"a\":1,\"a\":2}", "duplicate field `a` at line 1 column 10"},
      {"reported before the malformed value", "[{\"x\":{\"k\":1,\"k\":[}}]", "duplicate field `k` at line 1 column 16"},
      {"same key once escaped", "{\"a\":1,\"\\u0061\":2}", "duplicate field `a` at line 1 column 15"},
  };
  for (const auto& c : cases) {
    const auto r = parse(c.text);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().text(), c.error) << c.what;
  }
  // Equal keys in different objects are no duplicates; keys differing in case are none.
  EXPECT_TRUE(parse("[{\"a\":1},{\"a\":2},{\"A\":1,\"a\":2}]").ok());
}

// The value comes from the last a, the position from the first. Removing the old member and
// appending the new one would put b in front.
TEST(JsonReader, KeepLastReplacesTheValueInItsPlace) {
  const auto r = parse("{\"a\":1,\"b\":2,\"a\":3}", Options{.duplicate_keys = DuplicateKeys::keep_last});
  ASSERT_TRUE(r.ok()) << r.error_text();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(r->begin().key(), "a");
  EXPECT_EQ((*r)["a"], 3);
  EXPECT_EQ((*r)["b"], 2);

  const auto sorted = parse_sorted("{\"b\":1,\"a\":2,\"b\":3}", Options{.duplicate_keys = DuplicateKeys::keep_last});
  ASSERT_TRUE(sorted.ok());
  EXPECT_EQ(sorted->dump(), "{\"a\":2,\"b\":3}");
}

TEST(JsonReader, LargeObjectsStillFindDuplicates) {
  // Past the size where keys are looked up through the hash index.
  std::string text = "{";
  for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  const std::string dup = text + "\"k42\":0}";
  const auto r = parse(dup);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "duplicate field `k42`");

  const auto last = parse(dup, Options{.duplicate_keys = DuplicateKeys::keep_last});
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->size(), 100u);
  EXPECT_EQ((*last)["k42"], 0);
  // Keys start at k0, so k42 belongs at offset 42: the later value went into the old place here as
  // well, and the count stays at 100.
  EXPECT_EQ(std::next(last->begin(), 42).key(), "k42");
}

TEST(JsonReader, NumbersKeepIntegersAndFloatsApart) {
  struct NumberCase {
    const char* text;
    nlohmann::detail::value_t kind;
    double value;
  };
  using V = nlohmann::detail::value_t;
  // A point or an exponent makes a float even when the value is whole. Plain integers stay exact
  // up to 2^64 - 1 and down to -2^63; one step beyond either end they become floats instead of
  // faults. 1e-400 is too small for a double and reads as 0.0, where 1e400 is refused.
  const NumberCase cases[] = {
      {"0", V::number_unsigned, 0.0},
      {"18446744073709551615", V::number_unsigned, 18446744073709551615.0},
      {"18446744073709551616", V::number_float, 18446744073709551616.0},
      {"-1", V::number_integer, -1.0},
      {"-9223372036854775808", V::number_integer, -9223372036854775808.0},
      {"-9223372036854775809", V::number_float, -9223372036854775809.0},
      {"1.0", V::number_float, 1.0},
      {"1e2", V::number_float, 100.0},
      {"25E-1", V::number_float, 2.5},
      {"1e-400", V::number_float, 0.0},
  };
  for (const auto& c : cases) {
    const auto r = parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->type(), c.kind) << c.text;
    EXPECT_EQ(r->get<double>(), c.value) << c.text;
  }
  // The comparison as double above cannot tell 2^64 - 1 from 2^64, as both round to the same
  // double, so the two extremes are checked again as integers.
  EXPECT_EQ(parse("18446744073709551615")->get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(parse("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);

  // "-0" is a float and keeps its sign, as does an underflow.
  for (const char* text : {"-0", "-1e-400"}) {
    const auto r = parse(text);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->is_number_float()) << text;
    // signbit is needed because -0.0 == 0.0 is true, so a plain comparison would not notice a lost
    // sign.
    EXPECT_TRUE(std::signbit(r->get<double>())) << text;
  }
}

// Floats read to the bits from_chars gives, on both sides of the limits of the short path
// (19 digits, 2^53, exponents of 22): digits split at every place around the point, the
// exponent written with and without a sign.
TEST(JsonReader, FloatsReadToTheNearestDouble) {
  // 9007199254740992 is 2^53, and the integer after it has no exact double, which forces a
  // rounding decision. The rows of 19 and 20 digits lie on either side of the digit limit.
  const char* digits[] = {"0", "15", "9007199254740992", "9007199254740993", "123456789012345678",
                          "1234567890123456789", "12345678901234567891", "00000000000000000001"};
  for (const std::string d : digits) {
    // The point starts behind the first digit because JSON needs one there; at d.size() there is
    // no fraction. So 15 is tried as 1.5 and as 15.
    for (std::size_t point = 1; point <= d.size(); ++point) {
      for (int e = -26; e <= 26; ++e) {
        std::string text = d.substr(0, point);
        if (text.size() > 1 && text[0] == '0') continue;  // no leading zeros in JSON
        if (point < d.size()) text += "." + d.substr(point);
        for (const std::string& form : {text + "e" + std::to_string(e), "-" + text + "E" + std::to_string(e),
                                        text + "e+" + std::to_string(e < 0 ? -e : e)}) {
          const auto r = parse(form);
          ASSERT_TRUE(r.ok()) << form << ": " << r.error_text();
          double expected = 0;
          std::from_chars(form.data(), form.data() + form.size(), expected);
          // Bits are compared because -0.0 and 0.0 are equal as values, and the negated zeros must
          // keep their sign.
          ASSERT_EQ(std::bit_cast<std::uint64_t>(r->get<double>()), std::bit_cast<std::uint64_t>(expected)) << form;
        }
      }
    }
  }
  EXPECT_TRUE(std::signbit(parse("-0.0")->get<double>()));
  EXPECT_EQ(parse("-1.5")->get<double>(), -1.5);
  EXPECT_EQ(parse("0.1")->get<double>(), 0.1);
}

TEST(JsonReader, OverflowCanReadAsInfinity) {
  // The second exponent does not fit in 32 bits; it must still end as infinity with the right sign
  // and not wrap round to a small number. Without the option, overflow is a fault.
  const auto r = parse("[1e400,-1e999999999999999999]", Options{.overflow_to_infinity = true});
  ASSERT_TRUE(r.ok()) << r.error_text();
  EXPECT_EQ((*r)[0].get<double>(), INFINITY);
  EXPECT_EQ((*r)[1].get<double>(), -INFINITY);
}

TEST(JsonReader, StringsAreDecoded) {
  // value is a std::string so that the decoded zero byte keeps its length of 1; as a C string it
  // would look empty.
  struct StringCase {
    const char* text;
    std::string value;
  };
  // A surrogate pair becomes one character: D83C and DFB5 give 0x10000 + 0x3C * 0x400 + 0x3B5 =
  // U+1F3B5, four bytes in UTF-8. The byte 0x7F may stand raw, since the control characters
  // refused in strings end at 0x1F.
  const StringCase cases[] = {
      {"\"\\u00e9\"", "\xC3\xA9"},
      {"\"\\u20AC\"", "\xE2\x82\xAC"},
      {"\"\\ud83c\\udfb5\"", "\xF0\x9F\x8E\xB5"},
      {"\"\\u0000\"", std::string(1, '\0')},
      {"\"a\\/b\"", "a/b"},
      {"\"\xE2\x82\xAC \xF0\x9F\x8E\xB5\"", "\xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"\"\x7F\"", "\x7F"},
  };
  for (const auto& c : cases) {
    const auto r = parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error_text();
    EXPECT_EQ(r->get<std::string>(), c.value) << c.text;
  }
}

// Plain text is scanned many bytes at a time: a byte that ends the plain run (an escape,
// a multi-byte sequence, the closing quote, a control character) must be found at every
// offset from the string's start, and the text decoded the same.
TEST(JsonReader, StringsStopAtEverySpecialByteWherever) {
  for (std::size_t at = 0; at < 40; ++at) {
    // For at below 37 the two runs add up to 37 plain bytes, so the special byte moves while the
    // length stays. The remainder keeps tail between 1 and 37 bytes when at goes on to 39.
    const std::string run(at, 'x'), tail(37 - at % 37, 'y');
    const struct {
      std::string in, out;
    } cases[] = {
        {run + "\\n" + tail, run + "\n" + tail},
        {run + "\xC3\xA9" + tail, run + "\xC3\xA9" + tail},
        {run, run},
    };
    for (const auto& c : cases) {
      const auto r = parse("\"" + c.in + "\"");
      ASSERT_TRUE(r.ok()) << at << ": " << r.error_text();
      EXPECT_EQ(r->get<std::string>(), c.out) << at;
    }
    const auto control = parse("\"" + run + "\x01" + tail + "\"");
    ASSERT_FALSE(control.ok()) << at;
    EXPECT_EQ(control.error().message, "control character (\\u0000-\\u001F) found while parsing a string") << at;
    // The opening quote is column 1 and the run fills columns 2 to at + 1, so the control byte is
    // at + 2.
    EXPECT_EQ(control.error().column, at + 2) << at;
  }
}

// The size is checked before the text is read, so there is no place to report: line is 0 and
// text() leaves the place out. The limit is inclusive, so 5 bytes pass a limit of 5.
TEST(JsonReader, SizeCapRefusesBeforeReading) {
  const auto r = parse("[1,2]", Options{.max_bytes = 4});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().line, 0u);
  EXPECT_EQ(r.error().text(), "the text is 5 bytes, more than the limit of 4");
  EXPECT_TRUE(parse("[1,2]", Options{.max_bytes = 5}).ok());
}

// The cap applies to the sum of the pieces and may be reached exactly: 5 + 5 = 10 fits, one more
// byte does not. Failing drops what was collected and is final, so even an empty piece is refused
// afterwards; failed() tells this apart from an empty text.
TEST(JsonReader, CappedTextGivesUpPastTheCap) {
  CappedText text(10);
  EXPECT_TRUE(text.append("12345"));
  EXPECT_TRUE(text.append("67890"));
  EXPECT_EQ(text.view(), "1234567890");
  EXPECT_FALSE(text.append("x"));
  EXPECT_TRUE(text.failed());
  EXPECT_EQ(text.size(), 0u);
  EXPECT_FALSE(text.append(""));
}

}  // namespace
}  // namespace brovane::json
