#pragma once
// Glorn's 195-row parameter table and what the host side reads of it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/builtin_spec.hpp"
#include "engine/param_kind.hpp"

namespace brovane {

inline constexpr std::size_t kGlornParamCount = 195;

// The parameter table in row order (constant-initialised: safe to read at any time).
extern const std::span<const ParamSpec> GLORN_PARAMS;

// The same rows as an array, for other constant tables that point at them.
extern const std::array<ParamSpec, kGlornParamCount> kGlornParamRows;

// Row index of a parameter name (exact, case-sensitive); its map is built once on the
// first call, so make one call on the main thread before the audio thread looks names up.
std::optional<std::size_t> glorn_param_row(std::string_view name);

// Option names of a choice ("enum") row, index 0 first; none for other rows and for
// rows past the table.
std::optional<std::span<const std::string_view>> glorn_enum_names(std::uint64_t row);

// A row's kind from its unit alone: "st", "oct" and "steps" stepped, "bool" a switch,
// "enum" a choice, anything else continuous. Callers pass rows below kGlornParamCount.
ParamKind glorn_param_kind(std::size_t row);
// Whether the row's values are rounded to whole numbers (every kind but continuous).
bool glorn_param_is_stepped(std::size_t row);

}  // namespace brovane
