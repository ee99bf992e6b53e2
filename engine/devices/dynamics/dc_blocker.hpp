#pragma once
// The 5 Hz DC blocker of the classic dynamics devices, both channels in the lanes of one
// vector: out = (y - x1) + R y1, then x1 = y and y1 = out. An output below the denormal
// guard, or one that is not finite, becomes 0 (with the input kept beside it settled the
// same way), so neither a NaN nor a denormal stays in the state.
#include <cmath>
#include <cstddef>

#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/lane_shuffles.hpp"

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
  // vectors (the lanes past `count` come back 0). The group runs without the guard, and
  // only when one of its outputs is not usable (silence, a broken input) runs again frame
  // by frame through step(), which gives the same result: the guard costs one test of the
  // group's outputs. Frames move between the channel vectors and the {left, right, 0, 0}
  // pairs by lane shuffles.
  [[gnu::always_inline]] void step_group(simd::f32x4& left, simd::f32x4& right, std::size_t count) {
    using namespace simd;
    if (count == 4 && step_four(left, right)) return;
    const f32x4 x1_start = x1;
    const f32x4 y1_start = y1;
    const f32x4 zero = splat(0.0f);
    const f32x4 low = lanes::mix<0, 4, 1, 5>(left, right);   // l0 r0 l1 r1
    const f32x4 high = lanes::mix<2, 6, 3, 7>(left, right);  // l2 r2 l3 r3
    const f32x4 in[4] = {lanes::mix<0, 1, 4, 5>(low, zero), lanes::mix<2, 3, 4, 5>(low, zero),
                         lanes::mix<0, 1, 4, 5>(high, zero), lanes::mix<2, 3, 4, 5>(high, zero)};
    f32x4 out[4] = {zero, zero, zero, zero};
    for (std::size_t k = 0; k < count; ++k) {
      out[k] = (in[k] - x1) + r * y1;
      x1 = in[k];
      y1 = out[k];
    }
    split(out, left, right);
    // The lanes past `count` count as usable.
    const i32x4 past = i32x4{0, 1, 2, 3} >= splat_i(static_cast<std::int32_t>(count));
    if (!all_lanes((kernels::usable4(left) & kernels::usable4(right)) | past)) [[unlikely]] {
      x1 = x1_start;
      y1 = y1_start;
      for (std::size_t k = 0; k < count; ++k) {
        float l = in[k][0], rr = in[k][1];
        step(l, rr);
        out[k] = f32x4{l, rr, 0.0f, 0.0f};
      }
      split(out, left, right);
    }
  }

  // A whole group without the guard: each channel's differences y[n] - y[n-1] at once,
  // then the recursion on {left, right} pairs in lanes 0 and 1 (lanes 2 and 3 carry
  // values nobody reads). The same arithmetic as step(), frame by frame; false, and
  // nothing changed, when an output is not usable.
  [[gnu::always_inline]] bool step_four(simd::f32x4& left, simd::f32x4& right) {
    using namespace simd;
    const f32x4 dl = left - lanes::mix<4, 0, 1, 2>(left, x1);   // x1 lane 0 is the left
    const f32x4 dr = right - lanes::mix<5, 0, 1, 2>(right, x1);  // and lane 1 the right
    const f32x4 low = lanes::mix<0, 4, 1, 5>(dl, dr);   // dl0 dr0 dl1 dr1
    const f32x4 high = lanes::mix<2, 6, 3, 7>(dl, dr);  // dl2 dr2 dl3 dr3
    const f32x4 y0 = low + r * y1;
    const f32x4 y1_ = lanes::swizzle<2, 3, 2, 3>(low) + r * y0;
    const f32x4 y2 = high + r * y1_;
    const f32x4 y3 = lanes::swizzle<2, 3, 2, 3>(high) + r * y2;
    const f32x4 first = lanes::mix<0, 1, 4, 5>(y0, y1_);   // ol0 or0 ol1 or1
    const f32x4 second = lanes::mix<0, 1, 4, 5>(y2, y3);   // ol2 or2 ol3 or3
    const f32x4 out_l = lanes::mix<0, 2, 4, 6>(first, second);
    const f32x4 out_r = lanes::mix<1, 3, 5, 7>(first, second);
    if (!all_lanes(kernels::usable4(out_l) & kernels::usable4(out_r))) [[unlikely]] return false;
    const f32x4 zero = splat(0.0f);
    x1 = lanes::mix<0, 1, 4, 5>(lanes::mix<3, 7, 3, 7>(left, right), zero);
    y1 = lanes::mix<0, 1, 4, 5>(y3, zero);
    left = out_l;
    right = out_r;
    return true;
  }

  void save(StereoDcBlocker& dc) const {
    dc.x1[0] = x1[0];
    dc.x1[1] = x1[1];
    dc.y1[0] = y1[0];
    dc.y1[1] = y1[1];
  }

 private:
  static constexpr simd::i32x4 kUpperLanes{0, 0, -1, -1};  // the unused lanes count as usable

  // Four {left, right, 0, 0} pairs into the channel vectors.
  [[gnu::always_inline]] static void split(const simd::f32x4 (&out)[4], simd::f32x4& left,
                                           simd::f32x4& right) {
    using namespace simd;
    const f32x4 first = lanes::mix<0, 1, 4, 5>(out[0], out[1]);   // ol0 or0 ol1 or1
    const f32x4 second = lanes::mix<0, 1, 4, 5>(out[2], out[3]);  // ol2 or2 ol3 or3
    left = lanes::mix<0, 2, 4, 6>(first, second);
    right = lanes::mix<1, 3, 5, 7>(first, second);
  }
};

}  // namespace brovane
