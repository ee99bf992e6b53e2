#pragma once
// The compressor's settings as typed values, read from a parameter map by the device's
// own rows: a missing key or a NaN takes the row's default, so the defaults live only
// in the rows.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct CompressorSettings {
  float threshold_db;
  float ratio;
  float attack_ms;
  float release_ms;
  float knee_db;
  float makeup_db;
  float mix;
  float range_db;
  float key_hpf_hz;
  bool key_listen;
};

// The compressor's parameter rows.
std::span<const ParamSpec> compressor_rows();

// Every field from its row's map value as a 32-bit float (beyond the float range:
// infinity); key_listen is on above 0.5. Unknown keys are ignored. Does not allocate.
CompressorSettings compressor_settings(const ParamMap& params);

// Every field at its row's default.
CompressorSettings compressor_default_settings();

}  // namespace brovane
