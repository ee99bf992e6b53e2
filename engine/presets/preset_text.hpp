#pragma once
// What the synthesizers' factory preset readers share.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brovane {

// "presets.txt line <line_index + 1>: <message>".
std::string preset_line_error(std::size_t line_index, std::string_view message);

// The pieces of `text` between the separators, empty ones kept ("a||b" gives a, "", b).
std::vector<std::string_view> preset_split_at(std::string_view text, char sep);

}  // namespace brovane
