/*
 * Formats preset line errors and splits text into views, which stay valid only as long as the text
 * they point into.
 */
#include "engine/presets/preset_text.hpp"

namespace brovane {

std::string preset_line_error(std::size_t line_index, std::string_view message) {
  std::string out = "presets.txt line ";
  out += std::to_string(line_index + 1);
  out += ": ";
  out += message;
  return out;
}

std::vector<std::string_view> preset_split_at(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    // The rest is always the last piece: "a|" gives "a" and "", and empty text gives one empty
    // piece.
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

}  // namespace brovane
