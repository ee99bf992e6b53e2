#pragma once

// The parameter table itself, for the files that answer questions about it. Defined
// constexpr in zarv_param_rows.cpp; constant data, never built at start-up.

#include <array>

#include "engine/devices/zarv/zarv_params.hpp"

namespace brovane::zarv {

extern const std::array<ParamSpec, kParamCount> kRows;

}  // namespace brovane::zarv
