#pragma once
// Level conversions between linear gain and decibels: four lanes at a time, one float at
// a time (the `_scalar` twins, same operations in the same order, so the same bits), and
// over runs of floats.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::kernels {

// log2(10) / 20: 10^(db / 20) = 2^(db x this).
inline constexpr float kDbToLog2 = 0.16609640474436813f;

// 20 log10(x) for positive x (callers floor the level; infinity reads about 770 dB):
// the atanh series of ln m up to s^7 (truncation below 1e-7 relative).
// Written once for f32x4 and f32x8.
template <class V>
[[gnu::always_inline]] inline V db_from_gain_lanes(V x) {
  using L = vector_math_detail::Lanes<V>;
  const vector_math_detail::LogSplitLanes<V> sp = vector_math_detail::log_split_lanes(x);
  const V s2 = sp.s * sp.s;
  V p = L::fill(1.0f / 7.0f);
  p = p * s2 + L::fill(1.0f / 5.0f);
  p = p * s2 + L::fill(1.0f / 3.0f);
  p = p * s2 + L::fill(1.0f);
  const V ln_m_db = sp.s * L::fill(17.371779276130073f) * p;  // 2 s p x 20 / ln 10
  return sp.e * L::fill(6.0205999132796239f) + ln_m_db;
}
[[gnu::always_inline]] inline simd::f32x4 db_from_gain4(simd::f32x4 x) { return db_from_gain_lanes(x); }
[[gnu::always_inline]] inline simd::f32x8 db_from_gain8(simd::f32x8 x) { return db_from_gain_lanes(x); }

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

// 2^y for y <= 0, y floored at -125 (a NaN too), so the smallest result is about 2e-38:
// the shared exp2 kernel, exactly 1 at y = 0.
// Written once for f32x4 and f32x8.
template <class V>
[[gnu::always_inline]] inline V exp2_nonpos_lanes(V y) {
  using L = vector_math_detail::Lanes<V>;
  return exp2_lanes(L::max(y, L::fill(-125.0f)));
}
[[gnu::always_inline]] inline simd::f32x4 exp2_nonpos4(simd::f32x4 y) { return exp2_nonpos_lanes(y); }
[[gnu::always_inline]] inline simd::f32x8 exp2_nonpos8(simd::f32x8 y) { return exp2_nonpos_lanes(y); }
inline float exp2_nonpos_scalar(float y) { return exp2_scalar(simd::smax(y, -125.0f)); }

// Runs of n floats. Nothing outside out[0..n) is written; in and out may be the same run.
// out[i] = 20 log10(in[i]) for positive in[i].
void db_from_gain_block(const float* in, float* out, std::size_t n);
void db_from_gain_block_scalar(const float* in, float* out, std::size_t n);
// out[i] = 10^(in[i] / 20) for in[i] <= 0 dB (in[i] floored at about -752 dB).
void gain_from_db_block(const float* in, float* out, std::size_t n);
void gain_from_db_block_scalar(const float* in, float* out, std::size_t n);

}  // namespace brovane::kernels
