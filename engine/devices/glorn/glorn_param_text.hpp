#pragma once
// Glorn's values from text and change sets written into a parameter map: option names
// with their aliases, on/off words, numbers with units, and the messages for each fault.
#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane {

// The option index (as a number) a text names on a choice row: letter case, blanks,
// apostrophes, "_" and "-" ignored, aliases such as "S&H", "4-pole" or "kbd" accepted.
OrMessage<double> glorn_enum_value(std::size_t row, std::string_view text);

// None for a name that is no row; otherwise the value the text gives for that row, not
// yet clamped: on/off words for switches, option names for choices, a number with any
// trailing unit letters for the rest.
std::optional<OrMessage<double>> glorn_parse_value(std::string_view name, std::string_view text);

// Writes each change (in key order) into `target`, clamped to its row and rounded on
// whole-number rows. Stops at the first unknown name or non-finite value; the changes
// before it stay written.
OrMessage<std::monostate> glorn_apply_changes(ParamMap& target, const ParamMap& changes);

// The map's value for the row, else the row's default (no clamping).
double glorn_param_default(const ParamMap& params, std::size_t row);

}  // namespace brovane
