#pragma once
// Glorn's six-row modulation matrix in a parameter map: routing one modulation into the
// row that already holds its source and destination, or else the first free row.
#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane {

inline constexpr std::size_t kGlornModRows = 6;

// The parameter name of one field (0 src, 1 dst, 2 amount, 3 wheel) of matrix row 0..5.
std::string_view glorn_mod_param_name(std::size_t row, std::size_t field);

// The first row (1..6) whose source and destination are these indexes; missing names
// read as their defaults.
std::optional<std::size_t> find_glorn_mod_row(const ParamMap& params, double source, double destination);

// The first row (1..6) whose source, destination or amount is 0.
std::optional<std::size_t> glorn_free_mod_slot(const ParamMap& params);

// One route {"from", "to", "amount", "wheel"?}: the amount clamped to -1..1 is written
// with the route (the wheel switch only when given); an amount of 0 clears the row's four
// fields. A failing route changes nothing.
OrMessage<std::monostate> apply_glorn_mods(ParamMap& params, const nlohmann::ordered_json& mod);

}  // namespace brovane
