#pragma once
// The resonance suppressor's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct ResonanceSettings {
  float depth_db;
  float sharpness;
  float selectivity;
  float low_hz;
  float high_hz;
  float attack_ms;
  float release_ms;
  float stereo;
  float delta;
  float mix;
  float output_db;
};

// The suppressor's rows; see device_rows for when to call it.
std::span<const ParamSpec> resonance_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
ResonanceSettings read_resonance_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
