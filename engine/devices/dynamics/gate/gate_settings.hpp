#pragma once
// The gate's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct GateSettings {
  float threshold_db;
  float range_db;
  float attack_ms;
  float hold_ms;
  float release_ms;
};

// The gate's rows; see device_rows for when to call it.
std::span<const ParamSpec> gate_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
GateSettings read_gate_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
