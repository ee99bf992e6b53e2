#pragma once
// The tremolo's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct TremoloSettings {
  float rate_hz;
  float sync;
  float depth;
  float shape;
  float phase;  // degrees
  float smooth_ms;
  float mix;
};

// The tremolo's rows; see device_rows for when to call it.
std::span<const ParamSpec> tremolo_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
TremoloSettings read_tremolo_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
