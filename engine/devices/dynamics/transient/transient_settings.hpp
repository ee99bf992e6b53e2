#pragma once
// The transient shaper's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct TransientSettings {
  float attack_db;
  float sustain_db;
};

// The transient shaper's rows; see device_rows for when to call it.
std::span<const ParamSpec> transient_rows();

// Both fields from the map; missing keys and NaN values take the row defaults (0 dB).
TransientSettings read_transient_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
