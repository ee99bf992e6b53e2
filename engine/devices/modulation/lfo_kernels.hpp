#pragma once
// Per-frame LFO values over a run: the phase ramp of a block, folding into [0, 1), and
// the four waveforms the effects draw (each starting a cycle at phase 0). Vector forms
// and their `_scalar` twins give the same bits.
#include <cstddef>
#include <cstdint>

#include "engine/devices/modulation/lfo.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

// out[j] = the phase of frame first + j of the block, start + (first + j) x increment
// folded into [0, 1) in 64 bits, then as a 32-bit float in [0, 1).
void lfo_phase_run(const LfoBlock& block, std::uint64_t first, float* out, std::size_t m);
void lfo_phase_run_scalar(const LfoBlock& block, std::uint64_t first, float* out, std::size_t m);

// x - floor(x) in [0, 1); a value that is not finite, or so large that it is whole,
// gives 0.
inline simd::f32x4 frac4(simd::f32x4 x) {
  using namespace simd;
  const f32x4 big = splat(8388608.0f);
  const f32x4 c = vmin(vmax(x, 0.0f - big), big);
  f32x4 t = __builtin_convertvector(__builtin_convertvector(c, i32x4), f32x4);
  t = t > c ? t - 1.0f : t;
  const f32x4 r = c - t;
  return (vabs(x) < big) & (r < 1.0f) ? r : splat(0.0f);
}
inline float frac_scalar(float x) {
  constexpr float big = 8388608.0f;
  const float c = simd::smin(simd::smax(x, -big), big);
  float t = static_cast<float>(static_cast<std::int32_t>(c));
  t = t > c ? t - 1.0f : t;
  const float r = c - t;
  return simd::sabs(x) < big && r < 1.0f ? r : 0.0f;
}

// sin(2 pi f - pi/2) for a phase f in [0, 1]: -1 at phase 0, +1 at phase 0.5. The phase
// is already folded, so one step brings f - 1/4 into [-1/2, 1/2].
inline simd::f32x4 low_sine4(simd::f32x4 f) {
  const simd::f32x4 r = f - 0.25f;
  return vector_math_detail::sin_2pi_half4(r > 0.5f ? r - 1.0f : r);
}
inline float low_sine_scalar(float f) {
  const float r = f - 0.25f;
  return vector_math_detail::sin_2pi_half_scalar(r > 0.5f ? r - 1.0f : r);
}

// 1 - 4 |f - 0.5|: -1 at phase 0, +1 at phase 0.5.
inline simd::f32x4 triangle4(simd::f32x4 f) { return 1.0f - 4.0f * simd::vabs(f - 0.5f); }
inline float triangle_scalar(float f) { return 1.0f - 4.0f * simd::sabs(f - 0.5f); }

// +1 over the first half of the cycle, -1 over the second.
inline simd::f32x4 square4(simd::f32x4 f) {
  return f < 0.5f ? simd::splat(1.0f) : simd::splat(-1.0f);
}
inline float square_scalar(float f) { return f < 0.5f ? 1.0f : -1.0f; }

// 1 - 2f: falls from +1 to -1 over the cycle.
inline simd::f32x4 saw4(simd::f32x4 f) { return 1.0f - 2.0f * f; }
inline float saw_scalar(float f) { return 1.0f - 2.0f * f; }

}  // namespace brovane::kernels
