#pragma once
// The level-and-pan stage the voice's sources share: equal-power gains
// cos/sin((pan + 1) pi / 4) sqrt 2 level, ramped across the chunk from the previous
// chunk's gains (or taken at once on a voice's first chunk). The gains stand while the
// level and pan they were made for do, so an unchanged pair skips the cosine and sine.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::zarv {

// The level and pan the stored gains were made for.
struct ZarvGainKey {
  float level = std::numeric_limits<float>::quiet_NaN();
  float pan = std::numeric_limits<float>::quiet_NaN();
};

// One chunk's gains: from (sl, sr) at the start to (gl, gr) at its last frame.
struct ZarvGainRamp {
  float sl, sr, gl, gr;
  bool steady() const { return sl == gl && sr == gr; }
};

// This chunk's ramp from the stored gains, which become its end gains.
inline ZarvGainRamp zarv_pan_gain_ramp(std::array<float, 2>& gains, ZarvGainKey& key, float level, float pan,
                                       bool fresh) {
  float gl = gains[0], gr = gains[1];
  if (fresh || level != key.level || pan != key.pan) {
    const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 3.1415927f / 4.0f;
    gl = std::cos(angle) * 1.4142135f * level;
    gr = std::sin(angle) * 1.4142135f * level;
    key = {level, pan};
  }
  const ZarvGainRamp ramp{fresh ? gl : gains[0], fresh ? gr : gains[1], gl, gr};
  gains = {gl, gr};
  return ramp;
}

inline void zarv_apply_pan_gains(std::array<float, 2>& gains, ZarvGainKey& key, float level, float pan, bool fresh,
                                 std::span<float> left, std::span<float> right) {
  const ZarvGainRamp ramp = zarv_pan_gain_ramp(gains, key, level, pan, fresh);
  const float sl = ramp.sl, sr = ramp.sr, gl = ramp.gl, gr = ramp.gr;
  const std::size_t n = std::min(left.size(), right.size());
  const float fn = static_cast<float>(n);
  std::size_t i = 0;
  if (ramp.steady()) {  // gains that stand: the ramp is the constant itself
    const simd::f32x4 vl = simd::splat(gl), vr = simd::splat(gr);
    for (; i + 4 <= n; i += 4) {
      simd::store4(&left[i], simd::load4(&left[i]) * vl);
      simd::store4(&right[i], simd::load4(&right[i]) * vr);
    }
    for (; i < n; ++i) {
      left[i] *= gl;
      right[i] *= gr;
    }
    return;
  }
  // Four frames at a time, lane by lane the same operations as the tail below.
  const simd::f32x4 vsl = simd::splat(sl), vsr = simd::splat(sr), dl = simd::splat(gl - sl), dr = simd::splat(gr - sr);
  const simd::f32x4 vfn = simd::splat(fn);
  for (; i + 4 <= n; i += 4) {
    const float j0 = static_cast<float>(i + 1);
    const simd::f32x4 j = {j0, j0 + 1.0f, j0 + 2.0f, j0 + 3.0f};
    simd::store4(&left[i], simd::load4(&left[i]) * (vsl + j * dl / vfn));
    simd::store4(&right[i], simd::load4(&right[i]) * (vsr + j * dr / vfn));
  }
  for (; i < n; ++i) {
    const float j = static_cast<float>(i + 1);
    left[i] *= sl + j * (gl - sl) / fn;
    right[i] *= sr + j * (gr - sr) / fn;
  }
}

}  // namespace brovane::zarv
