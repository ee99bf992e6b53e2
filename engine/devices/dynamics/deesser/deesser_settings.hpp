#pragma once
// The de-esser's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct DeEsserSettings {
  float freq;
  float threshold_db;
  float amount_db;
};

// The de-esser's rows; see device_rows for when to call it.
std::span<const ParamSpec> deesser_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
DeEsserSettings read_deesser_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
