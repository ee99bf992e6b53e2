#pragma once
// The opto compressor's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct OptoSettings {
  float peak_reduction;
  float gain_db;
  float warmth;
  float mix;
  bool limit;  // on above 0.5
};

// The opto compressor's rows; see device_rows for when to call it.
std::span<const ParamSpec> opto_rows();

// Every field from the map; missing keys and NaN values take the row defaults. Does not
// allocate.
OptoSettings read_opto_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
