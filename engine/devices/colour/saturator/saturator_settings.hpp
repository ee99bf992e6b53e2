#pragma once
// The saturator's settings as its parameter rows describe them. `mode` and `auto_gain`
// read 0 and off when the map lacks them (an empty map is the plain soft curve without
// level compensation); every other field takes its row default.
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct SaturatorSettings {
  float drive_db;
  float mode;
  float tone_hz;
  float mix;
  float output_db;
  float tilt_db;
  float low_cut_hz;
  float punish;
  float auto_gain;
  float oversample;
};

std::span<const ParamSpec> saturator_rows();

SaturatorSettings read_saturator_settings(const ParamMap& params, std::span<const ParamSpec> rows);

// The curve index: rounded half away from zero, clamped to 0..8 (a NaN reads 0).
std::uint8_t saturator_mode_index(float mode);

}  // namespace brovane
