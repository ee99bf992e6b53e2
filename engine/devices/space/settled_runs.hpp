#pragma once
// The per-frame runs of the space devices' smoothed values. Most of the time a value sits
// on its target: then its run is filled four frames at a time, with the values
// smoothed_run would write.
#include <cstddef>

#include "engine/devices/modulation/smoothed_param.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

inline void settled_or_smoothed_run(SmoothedParam& p, float* out, std::size_t m) {
  if (p.value != p.target) {
    smoothed_run(p, out, m);
    return;
  }
  const simd::f32x4 v = simd::splat(p.value);
  for (std::size_t i = 0; i < m; i += 4) simd::store_at(out, i, m, v);
}

}  // namespace brovane
