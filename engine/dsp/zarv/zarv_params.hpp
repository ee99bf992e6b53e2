#pragma once
// Zarv's patch vocabulary: its 495 parameter rows and what the host side reads of them.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/builtin_spec.hpp"

namespace brovane {

inline constexpr std::size_t kZarvParamCount = 495;

// The 495 rows in table order.
std::span<const ParamSpec> zarv_params();

// Row index of a parameter name; the map behind it is built once, on first use.
std::optional<std::size_t> param_index(std::string_view name);

// Value kind of a row by its unit: "bool" 2, "enum" 3, "slot"/"steps"/"voices"/"oct" 1,
// anything else 0. `row` must be below 495.
std::uint8_t param_kind(std::uint64_t row);

// Ordered choice names of a choice row; none for every other row.
std::optional<std::span<const std::string_view>> enum_choices(std::uint64_t row);

}  // namespace brovane
