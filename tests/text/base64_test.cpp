// The strict Base64 codec: the standard vectors without padding, round trips, and the
// texts it refuses (characters outside the alphabet, impossible lengths, set trailing bits).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/text/base64.hpp"

namespace brovane {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, StandardVectorsWithoutPadding) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}, {"\xfb\xef", "++8"},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), coded) << plain;
    const auto back = base64_decode(coded);
    ASSERT_TRUE(back) << coded;
    EXPECT_EQ(*back, bytes_of(plain)) << coded;
  }
}

TEST(Base64, EveryLengthAndByteRoundTrips) {
  std::vector<std::uint8_t> all;
  for (int n = 0; n < 300; ++n) {
    all.push_back(static_cast<std::uint8_t>(n * 37 + 11));
    const std::string text = base64_encode(all);
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(base64_decoded_size(text), all.size());
    EXPECT_EQ(base64_decode(text), all) << n;
  }
}

TEST(Base64, TrailingPaddingIsStrippedAndEverythingElseStrict) {
  EXPECT_EQ(base64_decode("Zg=="), bytes_of("f"));
  EXPECT_EQ(base64_decode("Zm8="), bytes_of("fo"));
  EXPECT_EQ(base64_decode("Zg="), bytes_of("f"));
  const char* refused[] = {
      "Z",         // one character short of a byte
      "Zm9vY",     // 5 mod 4 = 1
      "Zh",        // the last character's unused bits are set
      "Zm9=",      // "Zm9" leaves bits set
      "Zm9v!",     // outside the alphabet
      "Zm 9v",     // white space is not skipped
      "Zg==Zg",    // "=" inside the text
      "Zm9v-_",    // the URL-safe alphabet is another alphabet
  };
  for (const char* text : refused) EXPECT_FALSE(base64_decode(text)) << text;
  EXPECT_FALSE(base64_decoded_size("Zm9vY"));
}

}  // namespace
// Padded decoding: the padding is required and canonical, the whole text is checked even
// past the bytes asked for, and only those bytes are decoded.
TEST(Base64, PaddedDecodingIsStrictAndStopsAtItsLimit) {
  const struct {
    const char* text;
    std::optional<std::string_view> bytes;  // none: refused
  } cases[] = {
      {"", ""},           {"Zg==", "f"},          {"Zm8=", "fo"},      {"Zm9v", "foo"},     {"Zm9vYmFy", "foobar"},
      {"AAAA", {{"\0\0\0", 3}}}, {"Zg", {}},    {"Zm8", {}},         {"Zg=", {}},         {"Zg===", {}},
      {"Z===", {}},       {"====", {}},           {"Zh==", {}},        {"Zm9=", {}},        {"Zm9\nZg==", {}},
      {"Zm 9vYmF", {}},   {"Zg==Zg==", {}},
  };
  for (const auto& c : cases) {
    const auto got = base64_decode_padded(c.text, 100);
    if (!c.bytes) {
      EXPECT_FALSE(got) << c.text;
    } else {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, bytes_of(*c.bytes)) << c.text;
    }
  }
  std::vector<std::uint8_t> all;
  for (int n = 0; n < 200; ++n) all.push_back(static_cast<std::uint8_t>(n * 53 + 7));
  std::string text = base64_encode(all);
  while (text.size() % 4 != 0) text.push_back('=');
  for (std::size_t limit : {0, 1, 2, 3, 4, 100, 199, 200, 5000}) {
    const auto got = base64_decode_padded(text, limit);
    ASSERT_TRUE(got) << limit;
    EXPECT_EQ(*got, std::vector<std::uint8_t>(all.begin(), all.begin() + std::min<std::size_t>(limit, all.size())));
  }
  // A bad character far past the limit still refuses the text.
  text[text.size() - 8] = '*';
  EXPECT_FALSE(base64_decode_padded(text, 3));
}

}  // namespace brovane
