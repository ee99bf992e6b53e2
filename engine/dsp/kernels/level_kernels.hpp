#pragma once
// Level conversions between linear gain and decibels: four lanes at a time, one float at
// a time (the `_scalar` twins, same operations in the same order, so the same bits), and
// over runs of floats.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

// log2(10) / 20: 10^(db / 20) = 2^(db x this).
inline constexpr float kDbToLog2 = 0.16609640474436813f;

// 20 log10(x) for positive x (callers floor the level; infinity reads about 770 dB):
// the atanh series of ln m up to s^7 (truncation below 1e-7 relative).
[[gnu::always_inline]] inline simd::f32x4 db_from_gain4(simd::f32x4 x) {
  using namespace simd;
  const LogSplit4 sp = log_split4(x);
  const f32x4 s2 = sp.s * sp.s;
  f32x4 p = splat(1.0f / 7.0f);
  p = p * s2 + splat(1.0f / 5.0f);
  p = p * s2 + splat(1.0f / 3.0f);
  p = p * s2 + splat(1.0f);
  const f32x4 ln_m_db = sp.s * splat(17.371779276130073f) * p;  // 2 s p x 20 / ln 10
  return sp.e * splat(6.0205999132796239f) + ln_m_db;
}

inline float db_from_gain_scalar(float x) {
  const LogSplit sp = log_split_scalar(x);
  const float s2 = sp.s * sp.s;
  float p = 1.0f / 7.0f;
  p = p * s2 + 1.0f / 5.0f;
  p = p * s2 + 1.0f / 3.0f;
  p = p * s2 + 1.0f;
  const float ln_m_db = sp.s * 17.371779276130073f * p;
  return sp.e * 6.0205999132796239f + ln_m_db;
}

// 2^y for y <= 0: split at the nearest integer, a degree-6 polynomial for 2^f on
// [-0.5, 0.5], the integer part added to the exponent. Exactly 1 at y = 0; y is floored
// at -125 (a NaN too), so the smallest result is about 2e-38.
[[gnu::always_inline]] inline simd::f32x4 exp2_nonpos4(simd::f32x4 y) {
  using namespace simd;
  const f32x4 yc = vmax(y, splat(-125.0f));
  const f32x4 n = (yc + splat(12582912.0f)) - splat(12582912.0f);  // round to nearest
  const f32x4 f = yc - n;
  f32x4 p = splat(1.535336188319500e-4f);
  p = p * f + splat(1.339887440266574e-3f);
  p = p * f + splat(9.618437357674640e-3f);
  p = p * f + splat(5.550332471162809e-2f);
  p = p * f + splat(2.402264791363012e-1f);
  p = p * f + splat(6.931472028550421e-1f);
  p = splat(1.0f) + f * p;
  return (f32x4)((i32x4)p + (__builtin_convertvector(n, i32x4) << 23));
}

inline float exp2_nonpos_scalar(float y) {
  const float yc = simd::smax(y, -125.0f);
  const float n = (yc + 12582912.0f) - 12582912.0f;
  const float f = yc - n;
  float p = 1.535336188319500e-4f;
  p = p * f + 1.339887440266574e-3f;
  p = p * f + 9.618437357674640e-3f;
  p = p * f + 5.550332471162809e-2f;
  p = p * f + 2.402264791363012e-1f;
  p = p * f + 6.931472028550421e-1f;
  p = 1.0f + f * p;
  const std::uint32_t scale = static_cast<std::uint32_t>(static_cast<std::int32_t>(n)) << 23;
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(p) + scale);
}

// Runs of n floats. Nothing outside out[0..n) is written; in and out may be the same run.
// out[i] = 20 log10(in[i]) for positive in[i].
void db_from_gain_block(const float* in, float* out, std::size_t n);
void db_from_gain_block_scalar(const float* in, float* out, std::size_t n);
// out[i] = 10^(in[i] / 20) for in[i] <= 0 dB (in[i] floored at about -752 dB).
void gain_from_db_block(const float* in, float* out, std::size_t n);
void gain_from_db_block_scalar(const float* in, float* out, std::size_t n);

}  // namespace brovane::kernels
