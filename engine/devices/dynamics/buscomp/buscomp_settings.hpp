#pragma once
// The bus compressor's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct BusCompressorSettings {
  float threshold_db;
  float ratio;  // as given; the device uses the nearest step
  float attack_ms;
  float release_s;
  float auto_release;  // on above 0.5
  float makeup_db;
  float mix;
  float sc_hpf_hz;
};

// The bus compressor's rows; see device_rows for when to call it.
std::span<const ParamSpec> bus_compressor_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
BusCompressorSettings read_bus_compressor_settings(const ParamMap& params,
                                                   std::span<const ParamSpec> rows);

}  // namespace brovane
