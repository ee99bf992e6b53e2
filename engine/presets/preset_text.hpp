#pragma once
// What the synthesizers' factory preset readers share.
#include <cstddef>
#include <string>
#include <string_view>

namespace brovane {

// "presets.txt line <line_index + 1>: <message>".
std::string preset_line_error(std::size_t line_index, std::string_view message);

}  // namespace brovane
