#pragma once
// The clipper's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct ClipperSettings {
  float input_db;
  float ceiling_db;
  float shape;
  float output_db;
  float delta;  // on above 0.5
};

// The clipper's rows; see device_rows for when to call it.
std::span<const ParamSpec> clipper_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
ClipperSettings read_clipper_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
