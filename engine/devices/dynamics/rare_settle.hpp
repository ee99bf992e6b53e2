#pragma once
// The state guard of the dynamics recursions that sit at exact 0 for long stretches (an
// uncompressed band, silence): a lane below the denormal guard or not finite becomes 0.
// Zeros pass the test, so the branch is almost never taken and stays off the
// recursion's chain.
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

[[gnu::always_inline]] inline simd::f32x4 settle_rarely4(simd::f32x4 v) {
  const simd::i32x4 keep = kernels::usable4(v) | (v == simd::splat(0.0f));
  if (!simd::all_lanes(keep)) [[unlikely]]
    v = kernels::settle_state4(v);
  return v;
}

// The same value for one float.
[[gnu::always_inline]] inline float settle_rarely_scalar(float v) {
  if (!(kernels::usable_scalar(v) || v == 0.0f)) [[unlikely]]
    v = 0.0f;
  return v;
}

}  // namespace brovane
