#pragma once
// The stereo imager's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct ImagerSettings {
  float width;
  float mono_below;  // Hz; below 20 the side high-pass is off
  float output_db;
};

// The imager's rows; see device_rows for when to call it.
std::span<const ParamSpec> imager_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
ImagerSettings read_imager_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
