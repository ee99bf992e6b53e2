#pragma once
// Reading the library texts: physical lines (CR LF or LF), fields split at "|" and
// words split at blanks, each trimmed.
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/unicode.hpp"

namespace brovane::tamrisk::library_lines {

// Calls `line(number, trimmed text)` for each physical line, numbered from 1; stops
// early when it returns false.
template <class F>
bool for_each_line(std::string_view text, F&& line) {
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line(++number, trim_unicode_whitespace(raw))) return false;
  }
  return true;
}

inline std::vector<std::string_view> split_fields(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = text.find(separator);
    out.push_back(trim_unicode_whitespace(text.substr(0, at)));
    if (at == std::string_view::npos) return out;
    text = text.substr(at + 1);
  }
}

inline std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

inline std::string line_message(std::string_view file, std::size_t number, std::string_view message) {
  return std::string(file) + " line " + std::to_string(number) + ": " + std::string(message);
}

}  // namespace brovane::tamrisk::library_lines
