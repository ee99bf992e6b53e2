#pragma once
// The retro effect's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct RetroSettings {
  float noise;
  float noise_type;
  float wobble;
  float wobble_rate_hz;
  float distort;
  float digital;
  float bits;
  float rate_hz;
  float space;
  float magnetic;
  float tone;
  float magnitude;
  float mix;
  float output_db;
};

std::span<const ParamSpec> retro_rows();

RetroSettings read_retro_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
