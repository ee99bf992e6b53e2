// Words of id-like texts and quoted excerpts of user text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/words.hpp"

namespace brovane {
namespace words_test {

TEST(CapitalizedWords, SplitsAtDashAndUnderscoreOnly) {
  using Words = std::vector<std::string>;
  const std::pair<std::string_view, Words> cases[] = {
      {"boom-room", {"Boom", "Room"}},
      {"--a__b-", {"A", "B"}},
      {"\xC3\x9F" "a", {"SSa"}},              // full mapping: one letter becomes two
      {"", {}},
      {"---", {}},
      {"mIxEd_CASE", {"MIxEd", "CASE"}},      // the rest is kept, not lower-cased
      {"two words-here", {"Two words", "Here"}},
      {"808-kit", {"808", "Kit"}},
      {"\xC3\xA9t\xC3\xA9", {"\xC3\x89t\xC3\xA9"}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(capitalized_words(text), words) << text;
}

TEST(QuotedExcerpt, CutsLongTextOnACharacterBoundary) {
  EXPECT_EQ(quoted_excerpt("short"), "short");
  EXPECT_EQ(quoted_excerpt(std::string(120, 'x')), std::string(120, 'x'));
  EXPECT_EQ(quoted_excerpt(std::string(121, 'x')), std::string(120, 'x') + "\u2026");
  // 119 ASCII bytes then a two-byte letter: the letter does not fit and is not split.
  const std::string text = std::string(119, 'x') + "\xC3\xA9" + "tail";
  EXPECT_EQ(quoted_excerpt(text), std::string(119, 'x') + "\u2026");
}

}  // namespace words_test
}  // namespace brovane
