/*
 * Folds and compares the letters A to Z byte by byte without a locale, so bytes above 127, such as
 * parts of UTF-8 characters, pass through unchanged.
 */
#pragma once
// ASCII-only case folding, for ids and keywords that are ASCII by definition.
#include <string>
#include <string_view>

namespace brovane {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

inline std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

constexpr bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  // Folding keeps the length, so unequal sizes settle the answer, and b[i] stays in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace brovane
