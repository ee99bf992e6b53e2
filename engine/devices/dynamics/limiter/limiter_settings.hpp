#pragma once
// The limiter's settings as typed values, read from a parameter map by the device's own
// rows: a missing key or a NaN takes the row's default, so the defaults live only in
// the rows.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct LimiterSettings {
  float gain_db;     // input gain
  float ceiling_db;  // output ceiling
  float release_ms;  // release time
};

// The limiter's parameter rows.
std::span<const ParamSpec> limiter_rows();

// Every field from its row's map value as a 32-bit float (beyond the float range:
// infinity). Unknown keys are ignored. Does not allocate.
LimiterSettings limiter_settings(const ParamMap& params);

// Every field at its row's default.
LimiterSettings limiter_default_settings();

}  // namespace brovane
