/*
 * Splits id-like text into capitalized words and shortens long text for messages, leaving the
 * character-level work to the UTF-8 helpers.
 */
#include "engine/text/words.hpp"

#include "engine/text/unicode.hpp"

namespace brovane {

std::vector<std::string> capitalized_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of("-_", start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    if (stop > start) words.push_back(upper_first_character(text.substr(start, stop - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return words;
}

std::string quoted_excerpt(std::string_view text, std::size_t max_bytes) {
  // The ellipsis comes on top of the limit: its three UTF-8 bytes can bring the result to
  // max_bytes + 3.
  if (text.size() <= max_bytes) return std::string(text);
  std::string out(truncate_utf8(text, max_bytes));
  out += "\u2026";
  return out;
}

}  // namespace brovane
