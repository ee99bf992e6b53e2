/*
 * Checks the UTF-8 and Unicode text helpers against tables of byte strings: validation, decoding,
 * encoding, truncation, trimming, case mapping and character classes. The inputs are spelled as
 * bytes so that ill-formed text can be written too, and the helpers agree on how to treat it:
 * damaged bytes are kept or stepped over as units, and the text after them is still processed. The
 * tests are independent of one another, but one of them changes ICU's process-wide default locale
 * and puts it back before checking its results.
 */
#include "engine/text/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <string>
#include <string_view>
#include <vector>

namespace brovane {
namespace {

using namespace std::string_view_literals;

struct ValidityCase {
  const char* what;
  // The sv suffix keeps embedded NULs in the length. Literals are split after some escapes because
  // a hex escape takes in all hex digits that follow: "\x82A" would be one escape, not a byte and
  // the letter A.
  std::string_view bytes;
  bool valid;
};

// Several cases sit on both sides of a limit for the second byte: at least A0 after E0, at most 9F
// after ED, at least 90 after F0 and at most 8F after F4. For example E0 9F BF has the right shape
// but works out to 0x1F * 64 + 0x3F = U+07FF, which fits in two bytes and is therefore overlong.
TEST(Utf8Validity, TableOfSequences) {
  const ValidityCase cases[] = {
      {"empty", ""sv, true},
      {"ascii", "abc"sv, true},
      {"embedded NUL", "a\0b"sv, true},
      {"two bytes e-acute", "\xC3\xA9"sv, true},
      {"three bytes euro", "\xE2\x82\xAC"sv, true},
      {"four bytes G clef", "\xF0\x9D\x84\x9E"sv, true},
      {"last scalar U+10FFFF", "\xF4\x8F\xBF\xBF"sv, true},
      {"U+D7FF just below surrogates", "\xED\x9F\xBF"sv, true},
      {"U+E000 just above surrogates", "\xEE\x80\x80"sv, true},
      {"smallest 3-byte U+0800", "\xE0\xA0\x80"sv, true},
      {"smallest 4-byte U+10000", "\xF0\x90\x80\x80"sv, true},
      {"overlong slash C0 AF", "\xC0\xAF"sv, false},
      {"overlong NUL C0 80", "\xC0\x80"sv, false},
      {"overlong C1 BF", "\xC1\xBF"sv, false},
      {"overlong 3-byte slash", "\xE0\x80\xAF"sv, false},
      {"overlong 3-byte U+07FF", "\xE0\x9F\xBF"sv, false},
      {"overlong 4-byte slash", "\xF0\x80\x80\xAF"sv, false},
      {"overlong 4-byte U+FFFF", "\xF0\x8F\xBF\xBF"sv, false},
      {"high surrogate U+D800", "\xED\xA0\x80"sv, false},
      {"low surrogate U+DFFF", "\xED\xBF\xBF"sv, false},
      {"surrogate pair in CESU form", "\xED\xA0\xBD\xED\xB8\x80"sv, false},
      {"U+110000", "\xF4\x90\x80\x80"sv, false},
      {"F5 lead", "\xF5\x80\x80\x80"sv, false},
      {"FF byte", "a\xFF"sv, false},
      {"FE byte", "\xFE"sv, false},
      {"truncated 2-byte", "\xC3"sv, false},
      {"truncated 3-byte", "\xE2\x82"sv, false},
      {"truncated 4-byte", "\xF0\x9D\x84"sv, false},
      {"truncated at the end of a text", "abc\xE2\x82"sv, false},
      {"lead followed by ASCII", "\xE2\x82" "A"sv, false},
      {"stray continuation", "\x80"sv, false},
      {"continuation after a complete char", "\xC3\xA9\xA9"sv, false},
      {"5-byte form", "\xF8\x88\x80\x80\x80"sv, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.what;
}

struct DecodeCase {
  const char* what;
  std::string_view bytes;
  char32_t cp;
  // Bytes to step over to reach the next character, for ill-formed input as well.
  std::size_t length;
  // Kept apart from the code point because a text may also hold a genuine replacement character.
  bool valid;
};

// A damaged part ends before the first byte that cannot continue it, so a good character behind it
// is not swallowed. E2 82 followed by "A" has length 2 and leaves the "A", while ED A0 80 has
// length 1 because A0 is already impossible after ED.
TEST(Utf8Decode, ValuesAndMaximalSubparts) {
  const DecodeCase cases[] = {
      {"ascii", "A"sv, U'A', 1, true},
      {"NUL", "\0"sv, 0, 1, true},
      {"e-acute", "\xC3\xA9x"sv, 0xE9, 2, true},
      {"euro", "\xE2\x82\xAC"sv, 0x20AC, 3, true},
      {"G clef", "\xF0\x9D\x84\x9E"sv, 0x1D11E, 4, true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF"sv, 0x10FFFF, 4, true},
      // Ill-formed parts: the longest prefix that could have started a valid sequence.
      {"truncated 3-byte then ASCII", "\xE2\x82" "A"sv, kReplacementCharacter, 2, false},
      {"truncated 4-byte at the end", "\xF0\x9D\x84"sv, kReplacementCharacter, 3, false},
      {"surrogate: second byte out of range", "\xED\xA0\x80"sv, kReplacementCharacter, 1, false},
      {"above U+10FFFF: second byte out of range", "\xF4\x90\x80\x80"sv, kReplacementCharacter, 1,
       false},
      {"overlong lead", "\xC0\x80"sv, kReplacementCharacter, 1, false},
      {"overlong 3-byte", "\xE0\x80\x80"sv, kReplacementCharacter, 1, false},
      {"stray continuation", "\xBF\xBF"sv, kReplacementCharacter, 1, false},
      {"lead then lead", "\xC3\xC3\xA9"sv, kReplacementCharacter, 1, false},
  };
  for (const auto& c : cases) {
    const Utf8Decoded d = decode_utf8(c.bytes);
    EXPECT_EQ(d.code_point, c.cp) << c.what;
    EXPECT_EQ(d.length, c.length) << c.what;
    EXPECT_EQ(d.valid, c.valid) << c.what;
  }
  // At or past the end the length is 0. A loop that advances by length has to stop there, since it
  // would no longer move.
  const Utf8Decoded end = decode_utf8("ab", 2);
  EXPECT_EQ(end.length, 0u);
  EXPECT_FALSE(end.valid);
  EXPECT_EQ(decode_utf8("ab", 7).length, 0u);
}

// The second E2 at offset 3 cuts the first sequence short, so E2 82 at offset 1 is one damaged
// step and the complete euro sign follows at offset 3. FF at offset 6 is a step of one byte, and
// "b" is read normally at 7.
TEST(Utf8Decode, IteratorResynchronisesAfterDamage) {
  const std::string_view text = "a\xE2\x82\xE2\x82\xAC\xFF" "b"sv;
  struct Step {
    char32_t cp;
    std::size_t offset;
    bool valid;
  };
  const std::vector<Step> expected = {{U'a', 0, true},
                                      {kReplacementCharacter, 1, false},
                                      {0x20AC, 3, true},
                                      {kReplacementCharacter, 6, false},
                                      {U'b', 7, true}};
  std::vector<Step> got;
  Utf8CodePoints points(text);
  // Written with explicit iterators because the byte offset comes from the iterator, not from the
  // decoded value.
  for (auto it = points.begin(); it != points.end(); ++it)
    got.push_back({it->code_point, it.offset(), it->valid});
  // The loop below indexes the expected steps by the number found, so the counts must agree first.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].cp, expected[i].cp) << i;
    EXPECT_EQ(got[i].offset, expected[i].offset) << i;
    EXPECT_EQ(got[i].valid, expected[i].valid) << i;
  }
  int count = 0;
  for (const Utf8Decoded& d : Utf8CodePoints("")) count += static_cast<int>(d.length);
  EXPECT_EQ(count, 0);
}

TEST(Utf8Encode, RoundTripsThroughTheDecoder) {
  // Both ends of each encoded length: 0x7F is the last value in one byte, 0x7FF in two, 0xFFFF in
  // three and 0x10FFFF in four. 0xD7FF and 0xE000 border the surrogates.
  const char32_t points[] = {0, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF,
                             0x10000, 0x1F600, 0x10FFFF};
  for (char32_t cp : points) {
    std::string s;
    append_utf8(s, cp);
    // The cast is needed because C++20 deletes the stream output of char32_t on a char stream.
    EXPECT_TRUE(is_valid_utf8(s)) << std::hex << static_cast<unsigned>(cp);
    const Utf8Decoded d = decode_utf8(s);
    EXPECT_EQ(d.code_point, cp);
    EXPECT_EQ(d.length, s.size());
  }
  // Values that UTF-8 cannot carry are written as U+FFFD, so the output stays valid text.
  for (char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string s;
    append_utf8(s, bad);
    EXPECT_EQ(s, "\xEF\xBF\xBD");
  }
}

struct TruncateCase {
  std::string_view text;
  std::size_t max;
  std::string_view expected;
};

// The limit counts bytes, and the cut moves back to the end of the last unit that fits whole.
// Units are those of the decoder: FF FF is two units of one byte, so one of them can stay, while
// the truncated E2 82 is a single unit of two bytes that is kept or dropped as a whole.
TEST(Utf8Truncate, CutsOnCharacterBoundaries) {
  const TruncateCase cases[] = {
      {"abc"sv, 10, "abc"sv},
      {"abc"sv, 3, "abc"sv},
      {"abc"sv, 0, ""sv},
      {"h\xC3\xA9llo"sv, 1, "h"sv},
      {"h\xC3\xA9llo"sv, 2, "h"sv},  // would split the e-acute
      {"h\xC3\xA9llo"sv, 3, "h\xC3\xA9"sv},
      {"\xE2\x82\xAC"sv, 2, ""sv},
      {"a\xF0\x9D\x84\x9E"sv, 4, "a"sv},
      {"a\xF0\x9D\x84\x9E"sv, 5, "a\xF0\x9D\x84\x9E"sv},
      {"a\xF0\x9D\x84\x9E" "b"sv, 5, "a\xF0\x9D\x84\x9E"sv},
      // Ill-formed bytes are units of their own and may be kept.
      {"a\xFF\xFF" "b"sv, 2, "a\xFF"sv},
      {"a\xE2\x82" "b"sv, 2, "a"sv},
      {"a\xE2\x82" "b"sv, 3, "a\xE2\x82"sv},
  };
  for (const auto& c : cases)
    EXPECT_EQ(truncate_utf8(c.text, c.max), c.expected) << c.text << " / " << c.max;
}

TEST(Utf8Truncate, NameFieldCutOf255BytesStaysValid) {
  std::string name(254, 'x');
  // The name is now 258 bytes long. The first e-acute takes offsets 254 and 255, so a plain cut at
  // 255 bytes would keep its lead byte C3 without the continuation.
  name += "\xC3\xA9\xC3\xA9";  // the first e-acute straddles byte 255
  const std::string_view cut = truncate_utf8(name, 255);
  EXPECT_EQ(cut.size(), 254u);
  EXPECT_TRUE(is_valid_utf8(cut));
}

struct TrimCase {
  const char* what;
  std::string_view text;
  std::string_view expected;
};

// The end has to be examined by characters, not bytes. A lone A0 has the number of the no-break
// space but is not its encoding C2 A0, so trimming stops there and even the blank before it stays.
// Likewise the last byte of C3 A9 belongs to a letter.
TEST(UnicodeTrim, EveryWhiteSpaceCharacterAtBothEnds) {
  const TrimCase cases[] = {
      {"nothing to trim", "abc"sv, "abc"sv},
      {"empty", ""sv, ""sv},
      {"ASCII blanks", " \t\n\r\v\f abc \r\n"sv, "abc"sv},
      {"inner spaces kept", "  a  b  "sv, "a  b"sv},
      {"only white space", " \xC2\xA0\t\xE3\x80\x80 "sv, ""sv},
      {"no-break space", "\xC2\xA0" "abc" "\xC2\xA0"sv, "abc"sv},
      {"next line U+0085", "\xC2\x85" "abc" "\xC2\x85"sv, "abc"sv},
      {"em space U+2003", "\xE2\x80\x83" "abc"sv, "abc"sv},
      {"line separator U+2028", "abc\xE2\x80\xA8"sv, "abc"sv},
      {"paragraph separator U+2029", "\xE2\x80\xA9" "abc"sv, "abc"sv},
      {"narrow no-break U+202F", "abc\xE2\x80\xAF"sv, "abc"sv},
      {"medium math space U+205F", "\xE2\x81\x9F" "abc"sv, "abc"sv},
      {"ideographic space U+3000", "\xE3\x80\x80" "abc" "\xE3\x80\x80"sv, "abc"sv},
      {"ogham space mark U+1680", "\xE1\x9A\x80" "abc"sv, "abc"sv},
      // Not white space.
      {"zero width space U+200B stays", "\xE2\x80\x8B" "abc"sv, "\xE2\x80\x8B" "abc"sv},
      {"byte order mark stays", "\xEF\xBB\xBF" "abc"sv, "\xEF\xBB\xBF" "abc"sv},
      {"trailing multibyte letter", " \xC3\xA9 "sv, "\xC3\xA9"sv},
      // Ill-formed bytes stop trimming and are kept.
      {"leading bad byte", "\xFF abc "sv, "\xFF abc"sv},
      {"trailing stray continuation", " abc \xA0"sv, "abc \xA0"sv},
      {"trailing truncated NBSP", " abc\xC2"sv, "abc\xC2"sv},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.text), c.expected) << c.what;
}

struct MapCase {
  const char* what;
  std::string_view text;
  std::string_view expected;
};

// The result can be longer than the input, so a buffer of the input's size is not enough: U+0390
// grows from two bytes to six. The dz digraph C7 86 must become C7 84, the upper case form, not
// the title case form C7 85. Bytes that do not decode are copied, and mapping goes on behind them.
TEST(UnicodeCase, FullUpperCaseMapping) {
  const MapCase cases[] = {
      {"ASCII", "Hello, World 42"sv, "HELLO, WORLD 42"sv},
      {"empty", ""sv, ""sv},
      {"sharp s becomes SS", "stra\xC3\x9F" "e"sv, "STRASSE"sv},
      {"lone sharp s", "\xC3\x9F"sv, "SS"sv},
      {"fi ligature", "\xEF\xAC\x81"sv, "FI"sv},
      {"n preceded by apostrophe U+0149", "\xC5\x89"sv, "\xCA\xBC" "N"sv},
      {"j with caron grows to two code points", "\xC7\xB0"sv, "J\xCC\x8C"sv},
      {"Greek iota with dialytika and tonos", "\xCE\x90"sv, "\xCE\x99\xCC\x88\xCC\x81"sv},
      {"Cyrillic", "\xD0\xB6\xD0\xB0"sv, "\xD0\x96\xD0\x90"sv},
      {"dotted i stays in root locale", "i"sv, "I"sv},
      {"dz digraph to upper, not title", "\xC7\x86"sv, "\xC7\x84"sv},
      {"digits and CJK unchanged", "5\xE4\xB8\xAD"sv, "5\xE4\xB8\xAD"sv},
      {"ill-formed bytes copied", "a\xFF" "b\xE2\x82"sv, "A\xFF" "B\xE2\x82"sv},
      {"surrogate bytes copied", "\xED\xA0\x80" "x"sv, "\xED\xA0\x80" "X"sv},
  };
  for (const auto& c : cases) EXPECT_EQ(to_upper_full(c.text), c.expected) << c.what;
}

TEST(UnicodeCase, FullLowerCaseMapping) {
  const MapCase cases[] = {
      {"ASCII", "Hello, World 42"sv, "hello, world 42"sv},
      {"empty", ""sv, ""sv},
      {"Turkish dotted capital I grows", "\xC4\xB0"sv, "i\xCC\x87"sv},
      {"capital I is plain i in root locale", "I"sv, "i"sv},
      {"final sigma", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"sv, "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"sv},
      {"lone sigma is not final", "\xCE\xA3"sv, "\xCF\x83"sv},
      {"capital sharp s", "\xE1\xBA\x9E"sv, "\xC3\x9F"sv},
      {"Kelvin sign becomes ASCII k", "\xE2\x84\xAA"sv, "k"sv},
      {"Cyrillic", "\xD0\x96\xD0\x90"sv, "\xD0\xB6\xD0\xB0"sv},
      {"ill-formed bytes copied", "A\xC0\x80" "B"sv, "a\xC0\x80" "b"sv},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_full(c.text), c.expected) << c.what;
}

// Turkish rules would turn "I" into a dotless i and "i" into a dotted capital I, so a helper that
// followed the default locale would give different results here.
TEST(UnicodeCase, IgnoresTheProcessDefaultLocale) {
  // Copied into a string because the returned pointer refers to storage owned by ICU, and the name
  // is needed after the default has changed.
  const std::string previous = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("tr_TR", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  const std::string lower = to_lower_full("I");
  const std::string upper = to_upper_full("i");
  const std::string first = upper_first_character("istanbul");
  // ICU functions do nothing when handed a status that already holds a failure, so it is reset
  // before the restoring call.
  status = U_ZERO_ERROR;
  // Restored before the checks, so the tests that run later in the process see the earlier locale
  // again.
  uloc_setDefault(previous.c_str(), &status);
  EXPECT_EQ(lower, "i");
  EXPECT_EQ(upper, "I");
  EXPECT_EQ(first, "Istanbul");
}

// The first character gets the full upper case mapping, not title case: sharp s gives "SS", not
// "Ss". The rest is copied byte for byte. There is no search for the first letter, so "1st" stays
// as it is, and so does a text that starts with an ill-formed byte.
TEST(UnicodeCase, UpperFirstCharacterOnly) {
  const MapCase cases[] = {
      {"ASCII word", "hello world"sv, "Hello world"sv},
      {"rest keeps its case", "aBC"sv, "ABC"sv},
      {"already upper", "Hz"sv, "Hz"sv},
      {"empty", ""sv, ""sv},
      {"sharp s lengthens", "\xC3\x9F" "en"sv, "SSen"sv},
      {"ligature lengthens", "\xEF\xAC\x81" "x"sv, "FIx"sv},
      {"e-acute", "\xC3\xA9lan"sv, "\xC3\x89lan"sv},
      {"digit first", "1st"sv, "1st"sv},
      {"rest left as is, damage included", "a\xFF" "b"sv, "A\xFF" "b"sv},
      {"ill-formed start returned unchanged", "\xFF" "abc"sv, "\xFF" "abc"sv},
  };
  for (const auto& c : cases) EXPECT_EQ(upper_first_character(c.text), c.expected) << c.what;
}

struct ClassCase {
  const char* what;
  char32_t cp;
  // The classes overlap: the Roman numeral six is a letter and numeric, and the decimal digits
  // listed are numeric too.
  bool letter, digit, numeric, space;
};

// Digit covers decimal digits of different scripts, while superscript two and the vulgar half are
// numeric without being digits. A combining accent belongs to none of the classes. Values beyond
// U+10FFFF, up to the largest char32_t, must answer false throughout.
TEST(UnicodeClasses, LettersDigitsNumbersSpaces) {
  const ClassCase cases[] = {
      {"a", U'a', true, false, false, false},
      {"Z", U'Z', true, false, false, false},
      {"e-acute", 0xE9, true, false, false, false},
      {"Cyrillic zhe", 0x436, true, false, false, false},
      {"CJK", 0x4E2D, true, false, false, false},
      {"Arabic alef", 0x627, true, false, false, false},
      {"5", U'5', false, true, true, false},
      {"Arabic-Indic three", 0x663, false, true, true, false},
      {"Devanagari one", 0x967, false, true, true, false},
      {"fullwidth seven", 0xFF17, false, true, true, false},
      {"superscript two", 0xB2, false, false, true, false},
      {"vulgar half", 0xBD, false, false, true, false},
      {"Roman numeral six", 0x2165, true, false, true, false},
      {"underscore", U'_', false, false, false, false},
      {"hash", U'#', false, false, false, false},
      {"combining acute", 0x301, false, false, false, false},
      {"emoji", 0x1F600, false, false, false, false},
      {"space", U' ', false, false, false, true},
      {"no-break space", 0xA0, false, false, false, true},
      {"ideographic space", 0x3000, false, false, false, true},
      {"zero width space", 0x200B, false, false, false, false},
      {"beyond Unicode", 0x110000, false, false, false, false},
      {"far beyond", 0xFFFFFFFF, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_unicode_letter(c.cp), c.letter) << c.what;
    EXPECT_EQ(is_unicode_digit(c.cp), c.digit) << c.what;
    EXPECT_EQ(is_unicode_numeric(c.cp), c.numeric) << c.what;
    // Has no column of its own because it follows from two others: superscript two counts as
    // alphanumeric although it is neither letter nor digit.
    EXPECT_EQ(is_unicode_alphanumeric(c.cp), c.letter || c.numeric) << c.what;
    EXPECT_EQ(is_unicode_white_space(c.cp), c.space) << c.what;
  }
}

}  // namespace
}  // namespace brovane
