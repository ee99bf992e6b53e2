#pragma once
// The bass enhancer's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct BassEnhancerSettings {
  float freq;
  float harmonics;
  float bass_db;
  float output_db;
};

std::span<const ParamSpec> bassenh_rows();

BassEnhancerSettings read_bassenh_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
