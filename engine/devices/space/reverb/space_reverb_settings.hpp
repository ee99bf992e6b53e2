#pragma once
// The space reverb's settings as a parameter map gives them. Missing keys take the row
// defaults, except "algo": a map without it selects classic (0).
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct SpaceReverbSettings {
  std::uint32_t algo;  // 0..5
  float size;
  float damping;
  float decay_s;  // at least 0.05
  float predelay_ms;
  float predelay_sync;
  float width;
  float mix;
  float mod_depth;
  float mod_rate;
  float early;
  float duck;
  float high_cut;
  float low_cut;
};

// The reverb's rows ("reverb"); see device_rows for when to call it.
std::span<const ParamSpec> space_reverb_rows();

SpaceReverbSettings read_space_reverb_settings(const ParamMap& params,
                                               std::span<const ParamSpec> rows);

}  // namespace brovane
