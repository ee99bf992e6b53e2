#pragma once
// The 5 Hz DC blocker of the classic dynamics devices, both channels in the lanes of one
// vector: out = (y - x1) + R y1, then x1 = y and y1 = out. An output below the denormal
// guard, or one that is not finite, becomes 0, and an input that is not finite is kept
// as 0, so neither a NaN nor a denormal stays in the state.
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
// from the record, stepped frame by frame, saved back.
struct StereoDcRun {
  simd::f32x4 r, x1, y1;

  explicit StereoDcRun(const StereoDcBlocker& dc)
      : r(simd::splat(dc.coeff)),
        x1{dc.x1[0], dc.x1[1], 0.0f, 0.0f},
        y1{dc.y1[0], dc.y1[1], 0.0f, 0.0f} {}

  // One frame in place.
  [[gnu::always_inline]] void step(float& left, float& right) {
    using namespace simd;
    const f32x4 y{left, right, 0.0f, 0.0f};
    f32x4 out = (y - x1) + r * y1;
    x1 = y;
    // Rare (silence, or a broken input): one predictable test per frame, off the
    // recursion's path.
    if (!all_lanes(kernels::usable4(low_halves(out, x1)))) [[unlikely]] {
      out = kernels::settle_state4(out);
      x1 = kernels::settle_state4(x1);
    }
    y1 = out;
    left = out[0];
    right = out[1];
  }

  void save(StereoDcBlocker& dc) const {
    dc.x1[0] = x1[0];
    dc.x1[1] = x1[1];
    dc.y1[0] = y1[0];
    dc.y1[1] = y1[1];
  }
};

// m frames of left and right through the blocker, in place.
inline void dc_block_run(StereoDcBlocker& dc, float* left, float* right, std::size_t m) {
  StereoDcRun run(dc);
  for (std::size_t i = 0; i < m; ++i) run.step(left[i], right[i]);
  run.save(dc);
}

}  // namespace brovane
