#pragma once
// Four independent biquad sections in the lanes of one vector: left and right of one
// section, or neighbouring sections of a cascade run as a wavefront. Each lane computes
// exactly what BiquadSection::process computes (same operations, same order).
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

struct BiquadLanes {
  simd::f32x4 b0 = simd::splat(1.0f);
  simd::f32x4 b1 = simd::splat(0.0f);
  simd::f32x4 b2 = simd::splat(0.0f);
  simd::f32x4 a1 = simd::splat(0.0f);
  simd::f32x4 a2 = simd::splat(0.0f);
  simd::f32x4 z1 = simd::splat(0.0f);
  simd::f32x4 z2 = simd::splat(0.0f);

  simd::f32x4 process(simd::f32x4 x) {
    const simd::f32x4 y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }

  // The coefficients of one lane; its state stays.
  void set_lane(int k, const BiquadCoeffs& c) {
    b0[k] = c.b0;
    b1[k] = c.b1;
    b2[k] = c.b2;
    a1[k] = c.a1;
    a2[k] = c.a2;
  }
  void set_all(const BiquadCoeffs& c) {
    for (int k = 0; k < 4; ++k) set_lane(k, c);
  }
  BiquadCoeffs lane(int k) const { return {b0[k], b1[k], b2[k], a1[k], a2[k]}; }

  void clear() { z1 = z2 = simd::splat(0.0f); }
  void clear_lane(int k) { z1[k] = z2[k] = 0.0f; }

  // Flushes states below the denormal guard, and non-finite ones, to 0.
  void settle() {
    z1 = kernels::settle_state4(z1);
    z2 = kernels::settle_state4(z2);
  }
};

}  // namespace brovane
