#pragma once
// The preset browsers' search rule: the words of a search text (split at Unicode white
// space, lower-cased by the full mapping) each found as a substring of one lower-cased
// text per preset.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brovane {

std::vector<std::string> preset_search_words(std::string_view text);
// The fields lower-cased and joined with single spaces (an empty field leaves two).
std::string search_text_of(std::initializer_list<std::string_view> fields);
// The words joined with single spaces.
std::string joined_words(std::span<const std::string> words);
// Whether every word stands in the text (no words: true).
bool all_words_in(std::span<const std::string> words, std::string_view text);

}  // namespace brovane
