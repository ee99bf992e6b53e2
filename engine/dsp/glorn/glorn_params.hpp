#pragma once
// Glorn's 195-row parameter table and what the host side reads of it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/builtin_spec.hpp"

namespace brovane {

inline constexpr std::size_t kGlornParamCount = 195;

// The parameter table in row order (constant-initialised: safe to read at any time).
extern const std::span<const ParamSpec> GLORN_PARAMS;

// Row index of a parameter name; its map is built once on the first call.
std::optional<std::size_t> glorn_param_row(std::string_view name);

// Option names of a choice row; none for other rows.
std::optional<std::span<const std::string_view>> glorn_enum_names(std::uint64_t row);

}  // namespace brovane
