#pragma once
// The 5 Hz DC blocker of the classic dynamics devices, both channels in the lanes of one
// vector: out = (y - x1) + R y1, then x1 = y and y1 = out. An output below the denormal
// guard, or one that is not finite, becomes 0 (with the input kept beside it settled the
// same way), so neither a NaN nor a denormal stays in the state.
#include <cmath>
#include <cstddef>

#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

struct StereoDcBlocker {
  float x1[2] = {0.0f, 0.0f};  // previous input, left and right
  float y1[2] = {0.0f, 0.0f};  // previous output
  float coeff = 0.0f;

  void clear() { x1[0] = x1[1] = y1[0] = y1[1] = 0.0f; }
};

// exp(-2 pi 5 / rate): the coefficient of a 5 Hz corner.
inline float dc_blocker_coeff(float sample_rate) { return std::exp(-31.415928f / sample_rate); }

// The blocker's state in vector lanes {left, right, 0, 0} over a run of frames: built
// from the record, stepped frame by frame or four frames at a time, saved back.
struct StereoDcRun {
  simd::f32x4 r, x1, y1;

  explicit StereoDcRun(const StereoDcBlocker& dc)
      : r(simd::splat(dc.coeff)),
        x1{dc.x1[0], dc.x1[1], 0.0f, 0.0f},
        y1{dc.y1[0], dc.y1[1], 0.0f, 0.0f} {}

  // One frame in place: an output below the guard or not finite becomes 0 and the input
  // kept with it is settled too.
  [[gnu::always_inline]] void step(float& left, float& right) {
    using namespace simd;
    const f32x4 y{left, right, 0.0f, 0.0f};
    f32x4 out = (y - x1) + r * y1;
    x1 = y;
    if (!all_lanes(kernels::usable4(out) | kUpperLanes)) [[unlikely]] {
      out = kernels::settle_state4(out);
      x1 = kernels::settle_state4(x1);
    }
    y1 = out;
    left = out[0];
    right = out[1];
  }

  // The first `count` (at most 4) frames of a group in place, left and right in two
  // vectors. The group runs without the guard, and only when one of its outputs is not
  // usable (silence, a broken input) runs again frame by frame through step(), which
  // gives the same result: the guard costs one test per group.
  [[gnu::always_inline]] void step_group(simd::f32x4& left, simd::f32x4& right, std::size_t count) {
    using namespace simd;
    const f32x4 x1_start = x1;
    const f32x4 y1_start = y1;
    i32x4 good = kUpperLanes;
    float out_l[4] = {}, out_r[4] = {};
    for (std::size_t k = 0; k < count; ++k) {
      const f32x4 y{left[k], right[k], 0.0f, 0.0f};
      const f32x4 out = (y - x1) + r * y1;
      good &= kernels::usable4(out) | kUpperLanes;
      x1 = y;
      y1 = out;
      out_l[k] = out[0];
      out_r[k] = out[1];
    }
    if (!all_lanes(good)) [[unlikely]] {
      x1 = x1_start;
      y1 = y1_start;
      for (std::size_t k = 0; k < count; ++k) {
        float l = left[k], rr = right[k];
        step(l, rr);
        out_l[k] = l;
        out_r[k] = rr;
      }
    }
    left = load4(out_l);
    right = load4(out_r);
  }

  void save(StereoDcBlocker& dc) const {
    dc.x1[0] = x1[0];
    dc.x1[1] = x1[1];
    dc.y1[0] = y1[0];
    dc.y1[1] = y1[1];
  }

 private:
  static constexpr simd::i32x4 kUpperLanes{0, 0, -1, -1};  // the unused lanes count as usable
};

}  // namespace brovane
