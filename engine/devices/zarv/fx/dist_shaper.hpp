#pragma once
// The drive unit's memoryless shapers, written once for one float and for vectors of four
// and eight (the same operations in the same order, so every lane gives the float's
// bits), on the shared vector functions: tanh, exp and pow within a few ulp of the
// library's. dist_shape_value and the unit both shape through these.
#include <cstdint>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv {

// What a drive setting gives the shapers.
struct DistDrive {
  float gain = 1.0f;       // 10^(drive / 20)
  float comp = 1.0f;       // 1 / sqrt(gain)
  float fold_comp = 1.0f;  // max(comp, 0.35)
  float levels = 4096.0f;  // bitcrush steps: 2^(12 - 9.5 drive / 36)
};
DistDrive dist_drive(float drive_db);

// Shaping types; 5 (bitcrush) and 8 (downsample) hold samples and are not memoryless.
enum DistType : std::uint64_t {
  kDistSoft = 0,
  kDistTube = 1,
  kDistHard = 2,
  kDistFuzz = 3,
  kDistFold = 4,
  kDistCrush = 5,
  kDistDiode = 6,
  kDistSineFold = 7,
  kDistDownsample = 8,
  kDistAsym = 9,  // and every type above
};

namespace dist_math {

using simd::f32x4;
using simd::f32x8;

#define ZARV_DIST_INLINE [[gnu::always_inline]] inline

ZARV_DIST_INLINE float fill(float, float v) { return v; }
ZARV_DIST_INLINE f32x4 fill(f32x4, float v) { return simd::splat(v); }
ZARV_DIST_INLINE f32x8 fill(f32x8, float v) { return simd::splat8(v); }

ZARV_DIST_INLINE float tanh_v(float x) { return kernels::tanh_scalar(x); }
ZARV_DIST_INLINE f32x4 tanh_v(f32x4 x) { return kernels::tanh_split4(x); }
ZARV_DIST_INLINE f32x8 tanh_v(f32x8 x) { return kernels::tanh_split8(x); }
ZARV_DIST_INLINE float exp_v(float x) { return kernels::exp_scalar(x); }
ZARV_DIST_INLINE f32x4 exp_v(f32x4 x) { return kernels::exp4(x); }
ZARV_DIST_INLINE f32x8 exp_v(f32x8 x) { return kernels::exp8(x); }
ZARV_DIST_INLINE float pow_v(float x, float y) { return kernels::pow_scalar(x, y); }
ZARV_DIST_INLINE f32x4 pow_v(f32x4 x, f32x4 y) { return kernels::pow4(x, y); }
ZARV_DIST_INLINE f32x8 pow_v(f32x8 x, f32x8 y) { return kernels::pow8(x, y); }
ZARV_DIST_INLINE float sin_2pi_v(float x) { return kernels::sin_2pi_scalar(x); }
ZARV_DIST_INLINE f32x4 sin_2pi_v(f32x4 x) { return kernels::sin_2pi4(x); }
ZARV_DIST_INLINE f32x8 sin_2pi_v(f32x8 x) { return kernels::sin_2pi8(x); }
ZARV_DIST_INLINE float abs_v(float x) { return simd::sabs(x); }
ZARV_DIST_INLINE f32x4 abs_v(f32x4 x) { return simd::vabs(x); }
ZARV_DIST_INLINE f32x8 abs_v(f32x8 x) { return simd::vabs8(x); }
// The integer part of x, for |x| below 2^23 (larger values are integers already).
ZARV_DIST_INLINE float trunc_v(float x) {
  return simd::sabs(x) < 8388608.0f ? static_cast<float>(static_cast<std::int32_t>(x)) : x;
}
ZARV_DIST_INLINE f32x4 trunc_v(f32x4 x) {
  const f32x4 t = __builtin_convertvector(__builtin_convertvector(x, simd::i32x4), f32x4);
  return simd::vabs(x) < simd::splat(8388608.0f) ? t : x;
}
ZARV_DIST_INLINE f32x8 trunc_v(f32x8 x) {
  const f32x8 t = __builtin_convertvector(__builtin_convertvector(x, simd::i32x8), f32x8);
  return simd::vabs8(x) < simd::splat8(8388608.0f) ? t : x;
}
// Sign of s put on the magnitude m.
ZARV_DIST_INLINE float signed_v(float m, float s) { return s < 0.0f ? -m : m; }
ZARV_DIST_INLINE f32x4 signed_v(f32x4 m, f32x4 s) { return s < simd::splat(0.0f) ? -m : m; }
ZARV_DIST_INLINE f32x8 signed_v(f32x8 m, f32x8 s) { return s < simd::splat8(0.0f) ? -m : m; }

// rational_tanh lane by lane.
template <class V>
ZARV_DIST_INLINE V rational_tanh_v(V y) {
  const V lo = fill(y, -3.0f), hi = fill(y, 3.0f);
  const V m = y < lo ? lo : y;
  const V v = hi < m ? hi : m;
  const V v2 = v * v;
  return v * (27.0f + v2) / (27.0f + 9.0f * v2);
}

}  // namespace dist_math

// The shaped value of q = gain x sample for a memoryless type (neither 5 nor 8).
template <std::uint64_t Type, class V>
ZARV_DIST_INLINE V dist_shape_of(V q, const DistDrive& d) {
  using namespace dist_math;
  if constexpr (Type == kDistSoft) {
    return tanh_v(q) * d.comp;
  } else if constexpr (Type == kDistTube) {
    const V pos = 1.0f - exp_v(-q);
    const V neg = (1.0f - exp_v(0.7f * q)) / -0.7f;
    return (q >= fill(q, 0.0f) ? pos : neg) * d.comp;
  } else if constexpr (Type == kDistHard) {
    const V one = fill(q, 1.0f), minus = fill(q, -1.0f);
    const V m = q > minus ? q : minus;
    return (m < one ? m : one) * d.comp;
  } else if constexpr (Type == kDistFuzz) {
    const V t = tanh_v(3.0f * q);
    const V a = abs_v(t);
    const V tiny = fill(q, 1e-37f);
    const V p = pow_v(a > tiny ? a : tiny, fill(q, 0.6f));
    return signed_v(a > fill(q, 0.0f) ? p : fill(q, 0.0f), t) * d.comp;
  } else if constexpr (Type == kDistFold) {
    const V a = q + 1.0f;
    V r = a - 4.0f * trunc_v(a * 0.25f);
    r = r < fill(q, 0.0f) ? r + 4.0f : r;
    return (r < fill(q, 2.0f) ? r - 1.0f : 3.0f - r) * d.fold_comp;
  } else if constexpr (Type == kDistDiode) {
    const V pos = (1.0f - exp_v(-1.6f * q)) * d.comp;
    const V neg = rational_tanh_v(0.5f * q) * 1.2f * d.comp;
    return q > fill(q, 0.0f) ? pos : neg;
  } else if constexpr (Type == kDistSineFold) {
    return sin_2pi_v(q * 0.25f) * d.fold_comp;
  } else {
    constexpr float kAsymOffset = 0.46581197f;  // rational_tanh(0.5): silence stays silent
    return (rational_tanh_v(q + 0.5f) - kAsymOffset) * 1.2f * d.comp;
  }
}

// Bitcrush of one sample: round half away from zero to 1 / levels.
float dist_crush(float x, float levels);

}  // namespace brovane::zarv
