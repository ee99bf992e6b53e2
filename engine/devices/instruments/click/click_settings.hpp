#pragma once
// The metronome's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct ClickSettings {
  float sound;
  float accent;
  float accent_db;
  float subdivision;
  float level_db;
};

std::span<const ParamSpec> click_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
ClickSettings read_click_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
