#pragma once
// The vocal rider's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct RiderSettings {
  float target_db;
  float range_db;
  float speed_ms;
  float gate_db;
  float output_db;
  float voice_only;
};

// The rider's rows; see device_rows for when to call it.
std::span<const ParamSpec> rider_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
RiderSettings read_rider_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
