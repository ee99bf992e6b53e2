#pragma once
// The chorus's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct ChorusSettings {
  float rate_hz;
  float depth_ms;
  float delay_ms;
  float feedback;
  float mix;
};

// The chorus's rows; see device_rows for when to call it.
std::span<const ParamSpec> chorus_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
ChorusSettings read_chorus_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
