#pragma once
// The phaser's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct PhaserSettings {
  float stages;
  float rate_hz;
  float sync;
  float depth;
  float feedback;
  float center_hz;
  float spread;  // degrees
  float mix;
};

// The phaser's rows; see device_rows for when to call it.
std::span<const ParamSpec> phaser_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
PhaserSettings read_phaser_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
