#include "engine/devices/modulation/phaser/phaser_kernels.hpp"

#include "engine/devices/modulation/lfo_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"

namespace brovane::kernels {
namespace {

using simd::f32x4;

constexpr float kOctaves = 2.5f;
constexpr float kMinHz = 20.0f;
constexpr float kMaxFraction = 0.45f;

}  // namespace

void phaser_coefficients(const float* phase, const float* depth, const float* center,
                         float sample_rate, float* freq, float* coeff, std::size_t n) {
  const f32x4 lo = simd::splat(kMinHz);
  const f32x4 hi = simd::splat(kMaxFraction * sample_rate);
  const float half_period = 0.5f / sample_rate;
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 w = low_sine4(simd::load_at(phase, i, n));
    const f32x4 octaves = kOctaves * simd::load_at(depth, i, n) * w;
    const f32x4 f =
        simd::vmin(simd::vmax(simd::load_at(center, i, n) * exp2_4(octaves), lo), hi);
    // In cycles (2 pi angle = pi f / rate), within (0, 0.225]: the sine and the cosine
    // (the sine of 1/4 - angle) both come from the first quarter of the cycle.
    const f32x4 angle = f * half_period;
    const f32x4 s = vector_math_detail::sin_2pi_quarter4(angle);
    const f32x4 c = vector_math_detail::sin_2pi_quarter4(0.25f - angle);
    simd::store_at(freq, i, n, f);
    simd::store_at(coeff, i, n, (s - c) / (s + c));
  }
}

void phaser_coefficients_scalar(const float* phase, const float* depth, const float* center,
                                float sample_rate, float* freq, float* coeff, std::size_t n) {
  const float hi = kMaxFraction * sample_rate;
  const float half_period = 0.5f / sample_rate;
  for (std::size_t i = 0; i < n; ++i) {
    const float w = low_sine_scalar(phase[i]);
    const float octaves = kOctaves * depth[i] * w;
    const float f = simd::smin(simd::smax(center[i] * exp2_scalar(octaves), kMinHz), hi);
    const float angle = f * half_period;
    const float s = vector_math_detail::sin_2pi_quarter_scalar(angle);
    const float c = vector_math_detail::sin_2pi_quarter_scalar(0.25f - angle);
    freq[i] = f;
    coeff[i] = (s - c) / (s + c);
  }
}

}  // namespace brovane::kernels
