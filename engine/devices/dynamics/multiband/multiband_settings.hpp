#pragma once
// The multiband compressor's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct MultibandSettings {
  float low_freq;
  float high_freq;
  float low_threshold_db;
  float low_ratio;
  float low_gain_db;
  float mid_threshold_db;
  float mid_ratio;
  float mid_gain_db;
  float high_threshold_db;
  float high_ratio;
  float high_gain_db;
  float attack_ms;
  float release_ms;
};

// The multiband compressor's rows; see device_rows for when to call it.
std::span<const ParamSpec> multiband_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
MultibandSettings read_multiband_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
