/*
 * Builds and matches lower-cased search text. The typed words and the preset's fields go through
 * the same to_lower_full, so all_words_in can compare bytes; it lowers nothing itself and needs
 * both arguments already lowered.
 */
#include "panels/kit/search_words.hpp"

#include <algorithm>

#include "engine/text/unicode.hpp"

namespace brovane {

std::vector<std::string> preset_search_words(std::string_view text) {
  std::vector<std::string> words;
  for (const std::string_view w : unicode_words(text)) {
    if (!w.empty()) words.push_back(to_lower_full(w));
  }
  return words;
}

std::string search_text_of(std::initializer_list<std::string_view> fields) {
  std::string text;
  bool first = true;
  for (const std::string_view f : fields) {
    if (!first) text += ' ';
    text += f;
    first = false;
  }
  return to_lower_full(text);
}

std::string joined_words(std::span<const std::string> words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text;
}

bool all_words_in(std::span<const std::string> words, std::string_view text) {
  // Each word is sought from the start of the text, so word order does not matter and "ass"
  // matches inside "bass".
  return std::all_of(words.begin(), words.end(), [&](const std::string& w) { return text.find(w) != std::string_view::npos; });
}

}  // namespace brovane
