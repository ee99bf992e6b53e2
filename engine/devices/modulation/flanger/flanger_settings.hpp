#pragma once
// The flanger's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct FlangerSettings {
  float delay_ms;
  float rate_hz;
  float sync;
  float depth;
  float feedback;
  float through_zero;
  float spread;  // degrees
  float mix;
};

// The flanger's rows; see device_rows for when to call it.
std::span<const ParamSpec> flanger_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
FlangerSettings read_flanger_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
