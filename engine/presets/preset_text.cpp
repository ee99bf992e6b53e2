#include "engine/presets/preset_text.hpp"

namespace brovane {

std::string preset_line_error(std::size_t line_index, std::string_view message) {
  std::string out = "presets.txt line ";
  out += std::to_string(line_index + 1);
  out += ": ";
  out += message;
  return out;
}

}  // namespace brovane
