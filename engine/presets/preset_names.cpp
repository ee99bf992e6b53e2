/*
 * Makes file stems from user text and maps old preset names to their new ones. Both trim Unicode
 * white space first, and the two rename functions differ only in the table they hand to
 * apply_renames.
 */
#include "engine/presets/preset_names.hpp"

#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

bool kept_punctuation(char32_t c) {
  switch (c) {
    case U' ':
    case U'&':
    case U'\'':
    case U'+':
    case U'-':
    case U'.':
    case U'_':
      return true;
    default:
      return false;
  }
}

bool preset_names_equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

struct Rename {
  std::string_view old_name;  // lower case
  std::string_view new_name;
};

template <std::size_t N>
std::string apply_renames(std::string_view name, const Rename (&table)[N]) {
  // Trimming serves the comparison only: " Wurli " gives "Reed Piano", but an unmatched name comes
  // back with its white space.
  const std::string_view trimmed = trim_unicode_whitespace(name);
  for (const Rename& r : table) {
    if (preset_names_equals_ascii_ci(trimmed, r.old_name)) return std::string(r.new_name);
  }
  return std::string(name);
}

}  // namespace

std::string preset_file_stem(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  std::string out;
  out.reserve(trimmed.size());
  // Works by code point, not by byte, so the three bytes of a euro sign become a single "_".
  // Different names can therefore share a stem, as "A/B" and "A:B" both give "A_B".
  for (auto it = Utf8CodePoints(trimmed).begin(), end = Utf8CodePoints(trimmed).end(); it != end; ++it) {
    const Utf8Decoded& d = *it;
    if (d.valid && (is_unicode_alphanumeric(d.code_point) || kept_punctuation(d.code_point))) {
      out.append(trimmed.substr(it.offset(), d.length));
    } else {
      out += '_';
    }
  }
  // Callers append an ending to the stem, so it must not be empty.
  if (out.empty()) return "preset";
  if (out.find_first_not_of('.') == std::string::npos) out.assign(out.size(), '_');
  return out;
}

std::string rename_old_preset(std::string_view name) {
  static constexpr Rename kRenames[] = {{"moog bass", "Ladder Bass"}, {"wurli", "Reed Piano"}};
  return apply_renames(name, kRenames);
}

std::string rename_old_preset_more(std::string_view name) {
  static constexpr Rename kRenames[] = {{"glorn organ", "Hearth Organ"}, {"clavinet bite", "Clav Bite"}};
  return apply_renames(name, kRenames);
}

}  // namespace brovane
