#pragma once
// Tamrisk's parameter rows as its readers take them: the defaults live in the rows.
#include <cstdint>
#include <string_view>

#include "engine/param_map.hpp"

namespace brovane::tamrisk {

// The row's default; 0 for an id without a row. Reads constant data only, so any
// thread may call it.
double row_default(std::string_view id) noexcept;

// The map's value rounded half away from zero, saturated into 64 bits; a missing or
// non-finite value takes the row's default.
std::int64_t whole_param(const ParamMap& params, std::string_view id);

// The map's value; a missing or non-finite value takes the row's default.
double real_param(const ParamMap& params, std::string_view id);

}  // namespace brovane::tamrisk
