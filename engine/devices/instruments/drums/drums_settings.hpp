#pragma once
// The drum kit's settings as its parameter rows describe them.
#include <array>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct DrumsSettings {
  float kit;
  float tune_st;
  float decay;
  float tone;
  float drive;
  std::array<float, 6> family_db;  // kick, snare, hats, toms, cymbals, perc
  float gain_db;
};

std::span<const ParamSpec> drums_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
DrumsSettings read_drums_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
