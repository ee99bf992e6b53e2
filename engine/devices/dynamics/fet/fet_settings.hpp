#pragma once
// The FET compressor's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct FetSettings {
  float input_db;
  float output_db;
  float attack_us;
  float release_ms;
  float ratio;  // as given; the device uses the nearest ratio step
  float mix;
  bool all;  // on above 0.5
};

// The FET compressor's rows; see device_rows for when to call it.
std::span<const ParamSpec> fet_rows();

// Every field from the map; missing keys and NaN values take the row defaults. Does not
// allocate.
FetSettings read_fet_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
