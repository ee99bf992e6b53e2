/*
 * Computes, without touching the audio, where each frame of a chunk reads its delay line and how
 * loud the wet and dry parts are. flanger_delays gives delays in samples, which flanger_reads
 * turns into two neighbouring line positions and a fraction for interpolation. The vector forms
 * work on four frames at a time, and a change to the arithmetic or its order must be made in the
 * scalar twin too, or the bits no longer match.
 */
#include "engine/devices/modulation/flanger/flanger_kernels.hpp"

#include <cstring>

#include "engine/devices/modulation/lfo_kernels.hpp"

namespace brovane::kernels {
namespace {

using simd::f32x4;

constexpr float kMinNormalMs = 0.02f;

[[gnu::always_inline]] inline f32x4 delay4(const FlangerSweep& s, f32x4 phase, f32x4 d, f32x4 h, f32x4 z) {
  const f32x4 w = triangle4(phase);
  // With d = 4 ms, h = 0.5 and 48 samples per ms, the normal delay runs from 192 samples at w = -1
  // to 96 at w = 1. Around a zero delay of 480, the through-zero delay runs from 384 to 576.
  const f32x4 normal =
      simd::vmax((1.0f - (0.5f * w + 0.5f) * h) * d, simd::splat(kMinNormalMs)) * s.samples_per_ms;
  const f32x4 zero = h * d * w * s.samples_per_ms + s.zero_delay;
  const f32x4 delay = zero * z + normal * (1.0f - z);
  return simd::vmin(simd::vmax(delay, simd::splat(s.min_delay)), simd::splat(s.max_delay));
}

float delay_scalar(const FlangerSweep& s, float phase, float d, float h, float z) {
  const float w = triangle_scalar(phase);
  const float normal = simd::smax((1.0f - (0.5f * w + 0.5f) * h) * d, kMinNormalMs) * s.samples_per_ms;
  const float zero = h * d * w * s.samples_per_ms + s.zero_delay;
  const float delay = zero * z + normal * (1.0f - z);
  return simd::smin(simd::smax(delay, s.min_delay), s.max_delay);
}

}  // namespace

void flanger_delays(const FlangerSweep& sweep, const float* phase, const float* spread,
                    const float* delay_ms, const float* depth, const float* zero, float* left,
                    float* right, std::size_t m) {
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 pl = simd::load_at(phase, i, m);
    // The sum can pass one cycle, so it is wrapped: phase 0.9 with spread 0.25 gives 0.15.
    const f32x4 pr = frac4(pl + simd::load_at(spread, i, m));
    const f32x4 d = simd::load_at(delay_ms, i, m);
    const f32x4 h = simd::load_at(depth, i, m);
    const f32x4 z = simd::load_at(zero, i, m);
    simd::store_at(left, i, m, delay4(sweep, pl, d, h, z));
    simd::store_at(right, i, m, delay4(sweep, pr, d, h, z));
  }
}

void flanger_delays_scalar(const FlangerSweep& sweep, const float* phase, const float* spread,
                           const float* delay_ms, const float* depth, const float* zero,
                           float* left, float* right, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float pr = frac_scalar(phase[i] + spread[i]);
    left[i] = delay_scalar(sweep, phase[i], delay_ms[i], depth[i], zero[i]);
    right[i] = delay_scalar(sweep, pr, delay_ms[i], depth[i], zero[i]);
  }
}

void flanger_gains(const float* mix, const float* zero, float* wet, float* dry, std::size_t m) {
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 k = simd::load_at(mix, i, m);
    // The wet gain runs from k at zero = 0 through silence at 0.5 to -k at 1, so the polarity
    // turns without a jump.
    simd::store_at(wet, i, m, k * (1.0f - 2.0f * simd::load_at(zero, i, m)));
    simd::store_at(dry, i, m, 1.0f - k);
  }
}

void flanger_gains_scalar(const float* mix, const float* zero, float* wet, float* dry,
                          std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    wet[i] = mix[i] * (1.0f - 2.0f * zero[i]);
    dry[i] = 1.0f - mix[i];
  }
}

void flanger_reads(const float* delay, std::size_t length, std::size_t write, std::int32_t* first,
                   std::int32_t* second, float* fraction, std::size_t m) {
  using simd::i32x4;
  const auto len = static_cast<std::int32_t>(length);
  const i32x4 lens = simd::splat_i(len);
  // Write positions of the next four frames. One subtraction wraps them as long as the line has at
  // least four samples.
  i32x4 w = simd::splat_i(static_cast<std::int32_t>(write)) + i32x4{0, 1, 2, 3};
  w = w >= lens ? w - lens : w;
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4) {
    // Adding the length keeps the position positive for delays up to length - 3, so the truncation
    // below rounds down. With length 1444, w = 200 and delay 100.25 the position is 1543.75,
    // giving first 99, second 100 and fraction 0.75.
    const f32x4 pos = __builtin_convertvector(lens + w, f32x4) - simd::load4(delay + i);
    const i32x4 whole = __builtin_convertvector(pos, i32x4);
    simd::store4(fraction + i, pos - __builtin_convertvector(whole, f32x4));
    const i32x4 i0 = whole >= lens ? whole - lens : whole;
    // The neighbour of the line's last sample is sample 0; reading one past the end would leave
    // the buffer.
    const i32x4 i1 = i0 + 1 == lens ? simd::splat_i(0) : i0 + 1;
    std::memcpy(first + i, &i0, sizeof i0);
    std::memcpy(second + i, &i1, sizeof i1);
    w += 4;
    w = w >= lens ? w - lens : w;
  }
  // Lane 0 holds the write position of frame i, so the scalar twin finishes the last one to three
  // frames from there.
  if (i < m) {
    const auto next = static_cast<std::size_t>(w[0]);
    flanger_reads_scalar(delay + i, length, next, first + i, second + i, fraction + i, m - i);
  }
}

void flanger_reads_scalar(const float* delay, std::size_t length, std::size_t write,
                          std::int32_t* first, std::int32_t* second, float* fraction,
                          std::size_t m) {
  const auto len = static_cast<std::int32_t>(length);
  auto w = static_cast<std::int32_t>(write);
  for (std::size_t i = 0; i < m; ++i) {
    // Converted after the integer sum, as in the vector form, so that both round alike.
    const float pos = static_cast<float>(len + w) - delay[i];
    const auto whole = static_cast<std::int32_t>(pos);
    fraction[i] = pos - static_cast<float>(whole);
    const std::int32_t i0 = whole >= len ? whole - len : whole;
    first[i] = i0;
    second[i] = i0 + 1 == len ? 0 : i0 + 1;
    w = w + 1 == len ? 0 : w + 1;
  }
}

}  // namespace brovane::kernels
