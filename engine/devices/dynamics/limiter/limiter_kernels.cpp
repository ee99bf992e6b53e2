/*
 * Turns peaks into required gains, applies gains under a ceiling, and converts gains to dB of
 * reduction. Each vector routine takes four frames at a time and hands the last n mod 4 to its
 * scalar twin, so any n works, including 0. The per-frame rules sit in small helpers whose
 * comparisons are arranged so that a NaN falls to a chosen side.
 */
#include "engine/devices/dynamics/limiter/limiter_kernels.hpp"

#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane::limiter_kernels {
namespace {

using simd::f32x4;

// a > b ? a : b, so a NaN in `a` is never taken.
inline float larger(float a, float b) { return a > b ? a : b; }

// With a ceiling of 0.5 and a largest peak of 2, the result is 0.25. A NaN sample peak survives
// both comparisons and then fails the ceiling test, giving 1.
inline float requirement_of(float sample_peak, float before, float after, float ceiling) {
  const float peak = larger(after, larger(before, sample_peak));
  return peak > ceiling ? ceiling / peak : 1.0f;
}

inline float clamp_of(float x, float g, float ceiling) {
  const float y = x * g;
  // NaN fails both comparisons below and would pass through unclamped. An infinite sample under a
  // gain of 0 gives such a product.
  if (!(y == y)) return 0.0f;
  return y > ceiling ? ceiling : (y < -ceiling ? -ceiling : y);
}

}  // namespace

void requirement_block_scalar(const float* sample_peak, const float* between, float ceiling,
                              float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = requirement_of(sample_peak[i], between[i], between[i + 1], ceiling);
  }
}

void requirement_block(const float* sample_peak, const float* between, float ceiling, float* out,
                       std::size_t n) {
  const f32x4 c = simd::splat(ceiling);
  const f32x4 one = simd::splat(1.0f);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const f32x4 peak = simd::vmax(simd::load4(between + i + 1),
                                  simd::vmax(simd::load4(between + i), simd::load4(sample_peak + i)));
    // The division runs on every lane; lanes at or below the ceiling take 1.
    simd::store4(out + i, peak > c ? c / peak : one);
  }
  // At n = 10 this takes frames 8 and 9; advancing between by i keeps both neighbours of each
  // frame aligned.
  requirement_block_scalar(sample_peak + i, between + i, ceiling, out + i, n - i);
}

void gain_clamp_block_scalar(const float* in, const float* gain, float ceiling, float* out,
                             std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = clamp_of(in[i], gain[i], ceiling);
}

void gain_clamp_block(const float* in, const float* gain, float ceiling, float* out,
                      std::size_t n) {
  const f32x4 hi = simd::splat(ceiling);
  const f32x4 lo = simd::splat(-ceiling);
  const f32x4 zero = simd::splat(0.0f);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const f32x4 y = simd::load4(in + i) * simd::load4(gain + i);
    const f32x4 clamped = y > hi ? hi : (y < lo ? lo : y);
    simd::store4(out + i, y == y ? clamped : zero);
  }
  gain_clamp_block_scalar(in + i, gain + i, ceiling, out + i, n - i);
}

void reduction_db_block_scalar(const float* gain, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // The floor keeps the logarithm finite for a zero gain and also replaces a NaN. A gain of 0.5
    // reads as about 6 dB, positive because of the minus sign.
    out[i] = -kernels::db_from_gain_scalar(larger(gain[i], kLevelFloor));
  }
}

void reduction_db_block(const float* gain, float* out, std::size_t n) {
  const f32x4 floor = simd::splat(kLevelFloor);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    simd::store4(out + i, -kernels::db_from_gain4(simd::vmax(simd::load4(gain + i), floor)));
  }
  reduction_db_block_scalar(gain + i, out + i, n - i);
}

}  // namespace brovane::limiter_kernels
