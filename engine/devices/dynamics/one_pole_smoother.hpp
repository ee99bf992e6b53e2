#pragma once
// The parameter smoother of the classic dynamics devices: value moves toward target by
// value += (target - value) x coefficient each frame. A value within 1e-7 of its target,
// or one the step no longer moves (the step rounds away), takes the target, so a glide
// ends exactly and a settled smoother is a constant; so does a step that leaves no
// distance to measure (an infinite target).
#include <cmath>
#include <cstddef>

#include "engine/devices/modulation/smoothed_param.hpp"  // smoothing_coeff: the glide coefficient
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

struct OnePoleSmoother {
  float value = 0.0f;
  float target = 0.0f;
  float coeff = 0.001f;

  bool settled() const { return value == target; }

  float advance() {
    const float next = value + (target - value) * coeff;
    const float left = target - next;
    value = (left <= 1e-7f && left >= -1e-7f) || next == value || left != left ? target : next;
    return value;
  }

  // The values of the next m frames into out (the constant when settled).
  void run(float* out, std::size_t m) {
    if (settled()) {
      const simd::f32x4 v = simd::splat(value);
      for (std::size_t i = 0; i < m; i += 4) simd::store_at(out, i, m, v);
      return;
    }
    for (std::size_t i = 0; i < m; ++i) out[i] = advance();
  }
};

}  // namespace brovane
