#pragma once
// The vocal rider's block passes, each with a `_scalar` twin that gives the same bits, and
// the four-frame forms they are made of (which the device's fused loops inline). Nothing
// outside out[0..n) is written; out may be an input.
#include <cstddef>

#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

// Mean squares below this read as this: -140 dB, below every gate.
inline constexpr float kRiderPowerFloor = 1e-14f;

// ---- four frames ----

// 10 log10 x is half of 20 log10 x (the halving is exact).
[[gnu::always_inline]] inline simd::f32x4 power_db4(simd::f32x4 ms) {
  using namespace simd;
  return db_from_gain4(vmax(ms, splat(kRiderPowerFloor))) * splat(0.5f);
}

[[gnu::always_inline]] inline simd::f32x4 ride_gain4(simd::f32x4 ride_db, simd::f32x4 trim) {
  return exp2_4(ride_db * simd::splat(kDbToLog2)) * trim;
}

[[gnu::always_inline]] inline simd::f32x4 rms4(simd::f32x4 ms) {
  using namespace simd;
  const f32x4 x = vmax(ms, splat(kRiderPowerFloor));
#if defined(__SSE__)
  return _mm_sqrt_ps(x);
#else
  return f32x4{__builtin_sqrtf(x[0]), __builtin_sqrtf(x[1]), __builtin_sqrtf(x[2]),
               __builtin_sqrtf(x[3])};
#endif
}

// ---- runs ----

// out[i] = 10 log10(max(ms[i], 1e-14)): a mean square in dB.
void power_db_block(const float* ms, float* out, std::size_t n);
void power_db_block_scalar(const float* ms, float* out, std::size_t n);

// out[i] = 10^(ride_db[i] / 20) x trim[i]: the ride gain with the output trim.
void ride_gain_block(const float* ride_db, const float* trim, float* out, std::size_t n);
void ride_gain_block_scalar(const float* ride_db, const float* trim, float* out, std::size_t n);

// out[i] = sqrt(max(ms[i], 1e-14)): a mean square as an RMS level.
void rms_block(const float* ms, float* out, std::size_t n);
void rms_block_scalar(const float* ms, float* out, std::size_t n);

}  // namespace brovane::kernels
