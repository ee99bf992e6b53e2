#pragma once
// The limiter's settings as the parameter map gives them, one field per parameter row.
#include "engine/param_map.hpp"

namespace brovane {

struct LimiterSettings {
  float gain_db;     // input gain
  float ceiling_db;  // output ceiling
  float release_ms;  // release time
};

// Each field from its key in the map; a missing key or a NaN takes the row's default.
LimiterSettings limiter_settings(const ParamMap& params);

}  // namespace brovane
