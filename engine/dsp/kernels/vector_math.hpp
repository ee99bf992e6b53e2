#pragma once
// Elementary functions four lanes at a time (exp, exp2 and tanh eight lanes too), each with
// a `_scalar` twin that performs the same operations in the same order (so the same bits),
// for passes over blocks where the library's calls would dominate. Accuracy is a few ulp
// of the true value over the stated ranges; the tests measure it against double precision.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::kernels {

namespace vector_math_detail {

// What the forms written once for four and eight lanes use of their vector type V: its
// integer lanes, a value in every lane, unaligned whole-vector access, and the lane-wise
// minimum, maximum, magnitude and mask tests of f32x4 and f32x8.
template <class V>
struct Lanes;
template <>
struct Lanes<simd::f32x4> {
  using F = simd::f32x4;
  using I = simd::i32x4;
  [[gnu::always_inline]] static F fill(float x) { return simd::splat(x); }
  [[gnu::always_inline]] static I fill_i(std::int32_t x) { return simd::splat_i(x); }
  [[gnu::always_inline]] static F load(const float* p) { return simd::load4(p); }
  [[gnu::always_inline]] static void store(float* p, F v) { simd::store4(p, v); }
  [[gnu::always_inline]] static F min(F a, F b) { return simd::vmin(a, b); }
  [[gnu::always_inline]] static F max(F a, F b) { return simd::vmax(a, b); }
  [[gnu::always_inline]] static F abs(F a) { return simd::vabs(a); }
  [[gnu::always_inline]] static bool all(I m) { return simd::all_lanes(m); }
  [[gnu::always_inline]] static bool none(I m) { return simd::no_lanes(m); }
};
template <>
struct Lanes<simd::f32x8> {
  using F = simd::f32x8;
  using I = simd::i32x8;
  [[gnu::always_inline]] static F fill(float x) { return simd::splat8(x); }
  [[gnu::always_inline]] static I fill_i(std::int32_t x) { return simd::splat8_i(x); }
  [[gnu::always_inline]] static F load(const float* p) { return simd::load8(p); }
  [[gnu::always_inline]] static void store(float* p, F v) { simd::store8(p, v); }
  [[gnu::always_inline]] static F min(F a, F b) { return simd::vmin8(a, b); }
  [[gnu::always_inline]] static F max(F a, F b) { return simd::vmax8(a, b); }
  [[gnu::always_inline]] static F abs(F a) { return simd::vabs8(a); }
  [[gnu::always_inline]] static bool all(I m) {
    return simd::all_lanes(__builtin_shufflevector(m, m, 0, 1, 2, 3) &
                           __builtin_shufflevector(m, m, 4, 5, 6, 7));
  }
  [[gnu::always_inline]] static bool none(I m) {
    return simd::no_lanes(__builtin_shufflevector(m, m, 0, 1, 2, 3) |
                          __builtin_shufflevector(m, m, 4, 5, 6, 7));
  }
};

// 2^n for integer-valued n in [-126, 127], built in the exponent field.
template <class V>
[[gnu::always_inline]] inline V pow2_int_lanes(V n) {
  using L = Lanes<V>;
  return (V)((__builtin_convertvector(n, typename L::I) + L::fill_i(127)) << 23);
}
inline float pow2_int_scalar(float n) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<std::int32_t>(n) + 127)
                              << 23);
}

inline constexpr float kRoundMagic = 12582912.0f;  // 1.5 x 2^23: adding it rounds to integer

}  // namespace vector_math_detail

namespace vector_math_detail {

// e^x, x clamped to [-86, 88] (a NaN takes the lower bound): x = n ln 2 + r with ln 2 in
// two parts, a degree-7 polynomial for e^r on |r| <= ln 2 / 2.
template <class V>
[[gnu::always_inline]] inline V exp_lanes(V x) {
  using L = Lanes<V>;
  const V xc = L::min(L::max(x, L::fill(-86.0f)), L::fill(88.0f));
  const V n = (xc * L::fill(1.44269504088896341f) + L::fill(kRoundMagic)) - L::fill(kRoundMagic);
  const V r = (xc - n * L::fill(0.693359375f)) - n * L::fill(-2.12194440e-4f);
  const V z = r * r;
  V p = L::fill(1.9875691500e-4f);
  p = p * r + L::fill(1.3981999507e-3f);
  p = p * r + L::fill(8.3334519073e-3f);
  p = p * r + L::fill(4.1665795894e-2f);
  p = p * r + L::fill(1.6666665459e-1f);
  p = p * r + L::fill(5.0000001201e-1f);
  p = p * z + r + L::fill(1.0f);
  return p * pow2_int_lanes(n);
}

}  // namespace vector_math_detail

// e^x (exp_lanes), four and eight lanes.
[[gnu::always_inline]] inline simd::f32x4 exp4(simd::f32x4 x) {
  return vector_math_detail::exp_lanes(x);
}
[[gnu::always_inline]] inline simd::f32x8 exp8(simd::f32x8 x) {
  return vector_math_detail::exp_lanes(x);
}
inline float exp_scalar(float x) {
  using namespace vector_math_detail;
  const float xc = simd::smin(simd::smax(x, -86.0f), 88.0f);
  const float n = (xc * 1.44269504088896341f + kRoundMagic) - kRoundMagic;
  const float r = (xc - n * 0.693359375f) - n * -2.12194440e-4f;
  const float z = r * r;
  float p = 1.9875691500e-4f;
  p = p * r + 1.3981999507e-3f;
  p = p * r + 8.3334519073e-3f;
  p = p * r + 4.1665795894e-2f;
  p = p * r + 1.6666665459e-1f;
  p = p * r + 5.0000001201e-1f;
  p = p * z + r + 1.0f;
  return p * pow2_int_scalar(n);
}

namespace vector_math_detail {

// 2^x, x clamped to [-126, 127] (a NaN takes the lower bound): the integer part in the
// exponent, a degree-6 polynomial for 2^f on [-0.5, 0.5]. Exact at integers.
template <class V>
[[gnu::always_inline]] inline V exp2_lanes(V x) {
  using L = Lanes<V>;
  const V xc = L::min(L::max(x, L::fill(-126.0f)), L::fill(127.0f));
  const V n = (xc + L::fill(kRoundMagic)) - L::fill(kRoundMagic);
  const V f = xc - n;
  V p = L::fill(1.535336188319500e-4f);
  p = p * f + L::fill(1.339887440266574e-3f);
  p = p * f + L::fill(9.618437357674640e-3f);
  p = p * f + L::fill(5.550332471162809e-2f);
  p = p * f + L::fill(2.402264791363012e-1f);
  p = p * f + L::fill(6.931472028550421e-1f);
  p = L::fill(1.0f) + f * p;
  return p * pow2_int_lanes(n);
}

}  // namespace vector_math_detail

// 2^x (exp2_lanes), four and eight lanes.
[[gnu::always_inline]] inline simd::f32x4 exp2_4(simd::f32x4 x) {
  return vector_math_detail::exp2_lanes(x);
}
[[gnu::always_inline]] inline simd::f32x8 exp2_8(simd::f32x8 x) {
  return vector_math_detail::exp2_lanes(x);
}
inline float exp2_scalar(float x) {
  using namespace vector_math_detail;
  const float xc = simd::smin(simd::smax(x, -126.0f), 127.0f);
  const float n = (xc + kRoundMagic) - kRoundMagic;
  const float f = xc - n;
  float p = 1.535336188319500e-4f;
  p = p * f + 1.339887440266574e-3f;
  p = p * f + 9.618437357674640e-3f;
  p = p * f + 5.550332471162809e-2f;
  p = p * f + 2.402264791363012e-1f;
  p = p * f + 6.931472028550421e-1f;
  p = 1.0f + f * p;
  return p * pow2_int_scalar(n);
}

// x = 2^e m for positive normal x, m in [sqrt(1/2), sqrt(2)) by integer arithmetic on the
// bits, and s = (m - 1) / (m + 1) (|s| < 0.172), whose atanh series gives ln m = 2 atanh s.
// Written once for f32x4 and f32x8.
namespace vector_math_detail {
template <class V>
struct LogSplitLanes {
  V e;
  V s;
};
template <class V>
[[gnu::always_inline]] inline LogSplitLanes<V> log_split_lanes(V x) {
  using L = Lanes<V>;
  using I = typename L::I;
  // Bit arithmetic in unsigned lanes, so a negative input's bits cannot overflow; 0x3f3504f3
  // is sqrt(1/2).
  typedef std::uint32_t U __attribute__((vector_size(sizeof(I))));
  const I bits = (I)x;
  const I e = (I)((U)bits - (U)L::fill_i(0x3f3504f3)) >> 23;
  const V m = (V)((U)bits - ((U)e << 23));
  return {__builtin_convertvector(e, V), (m - L::fill(1.0f)) / (m + L::fill(1.0f))};
}
}  // namespace vector_math_detail
using LogSplit4 = vector_math_detail::LogSplitLanes<simd::f32x4>;
[[gnu::always_inline]] inline LogSplit4 log_split4(simd::f32x4 x) {
  return vector_math_detail::log_split_lanes(x);
}
struct LogSplit {
  float e;
  float s;
};
constexpr LogSplit log_split_scalar(float x) {
  const std::int32_t bits = std::bit_cast<std::int32_t>(x);
  const std::int32_t e =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(bits) - 0x3f3504f3u) >> 23;
  const float m = std::bit_cast<float>(static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bits) - (static_cast<std::uint32_t>(e) << 23)));
  return {static_cast<float>(e), (m - 1.0f) / (m + 1.0f)};
}

// log2 x for positive normal x: (2 / ln 2) atanh s by its series up to s^9.
[[gnu::always_inline]] inline simd::f32x4 log2_4(simd::f32x4 x) {
  using namespace simd;
  const LogSplit4 sp = log_split4(x);
  const f32x4 s2 = sp.s * sp.s;
  f32x4 p = splat(1.0f / 9.0f);
  p = p * s2 + splat(1.0f / 7.0f);
  p = p * s2 + splat(1.0f / 5.0f);
  p = p * s2 + splat(1.0f / 3.0f);
  p = p * s2 + splat(1.0f);
  return sp.e + sp.s * splat(2.8853900817779268f) * p;
}
constexpr float log2_scalar(float x) {
  const LogSplit sp = log_split_scalar(x);
  const float s2 = sp.s * sp.s;
  float p = 1.0f / 9.0f;
  p = p * s2 + 1.0f / 7.0f;
  p = p * s2 + 1.0f / 5.0f;
  p = p * s2 + 1.0f / 3.0f;
  p = p * s2 + 1.0f;
  return sp.e + sp.s * 2.8853900817779268f * p;
}

// x^y = 2^(y log2 x) for positive normal x; the error grows with |y log2 x|.
[[gnu::always_inline]] inline simd::f32x4 pow4(simd::f32x4 x, simd::f32x4 y) {
  return exp2_4(y * log2_4(x));
}
inline float pow_scalar(float x, float y) { return exp2_scalar(y * log2_scalar(x)); }

namespace vector_math_detail {

// The two sides of tanh on a = |x|: an odd polynomial below 0.625 (written for any
// argument), 1 - 2 / (e^2a + 1) from there; and the sign of x put back on t (a NaN x
// kept).
template <class V>
[[gnu::always_inline]] inline V tanh_near_lanes(V a) {
  using L = Lanes<V>;
  const V s = a * a;
  V p = L::fill(-5.70498872745e-3f);
  p = p * s + L::fill(2.06390887954e-2f);
  p = p * s + L::fill(-5.37397155531e-2f);
  p = p * s + L::fill(1.33314422036e-1f);
  p = p * s + L::fill(-3.33332819422e-1f);
  return p * s * a + a;
}
template <class V>
[[gnu::always_inline]] inline V tanh_far_lanes(V a) {
  using L = Lanes<V>;
  return L::fill(1.0f) - L::fill(2.0f) / (exp_lanes(a + a) + L::fill(1.0f));
}
template <class V>
[[gnu::always_inline]] inline V tanh_signed_lanes(V x, V a, V t) {
  using L = Lanes<V>;
  using I = typename L::I;
  const I sign = (I)x & L::fill_i(static_cast<std::int32_t>(0x80000000u));
  const V r = (V)((I)t | sign);
  return a == a ? r : x;
}

template <class V>
[[gnu::always_inline]] inline V tanh_lanes(V x) {
  using L = Lanes<V>;
  const V a = L::abs(x);
  const V t = a < L::fill(0.625f) ? tanh_near_lanes(a) : tanh_far_lanes(a);
  return tanh_signed_lanes(x, a, t);
}

template <class V>
[[gnu::always_inline]] inline V tanh_split_lanes(V x) {
  using L = Lanes<V>;
  using I = typename L::I;
  const V a = L::abs(x);
  const I below = a < L::fill(0.625f);
  V t;
  if (L::all(below)) {
    // The polynomial is odd and its rounding symmetric: run on x itself it gives the
    // signed result, but for -0 (whose sign goes back on), and no lane is a NaN.
    const I sign = (I)x & L::fill_i(static_cast<std::int32_t>(0x80000000u));
    return (V)((I)tanh_near_lanes(x) | sign);
  } else if (L::none(below)) {
    t = tanh_far_lanes(a);
  } else {
    t = below ? tanh_near_lanes(a) : tanh_far_lanes(a);
  }
  return tanh_signed_lanes(x, a, t);
}

}  // namespace vector_math_detail

// tanh x: below |x| 0.625 an odd polynomial, above it 1 - 2 / (e^2|x| + 1); the sign of x
// put back, +-1 far out, a NaN kept.
[[gnu::always_inline]] inline simd::f32x4 tanh4(simd::f32x4 x) {
  return vector_math_detail::tanh_lanes(x);
}
[[gnu::always_inline]] inline simd::f32x8 tanh8(simd::f32x8 x) {
  return vector_math_detail::tanh_lanes(x);
}

// tanh4 (the same bits) computing only the side its lanes need when they all fall on one
// side of 0.625: cheaper where the inputs of a vector mostly do, as in a saturator driven
// gently; tanh_scalar is its twin too.
[[gnu::always_inline]] inline simd::f32x4 tanh_split4(simd::f32x4 x) {
  return vector_math_detail::tanh_split_lanes(x);
}
[[gnu::always_inline]] inline simd::f32x8 tanh_split8(simd::f32x8 x) {
  return vector_math_detail::tanh_split_lanes(x);
}

// exp2_4 / exp2_8 and tanh_split4 / tanh_split8 for a pass written once for both widths
// (V is f32x4 or f32x8).
template <class V>
[[gnu::always_inline]] inline V exp2_lanes(V x) {
  return vector_math_detail::exp2_lanes(x);
}
template <class V>
[[gnu::always_inline]] inline V tanh_split_lanes(V x) {
  return vector_math_detail::tanh_split_lanes(x);
}

inline float tanh_scalar(float x) {
  const float a = simd::sabs(x);
  const float s = a * a;
  float p = -5.70498872745e-3f;
  p = p * s + 2.06390887954e-2f;
  p = p * s + -5.37397155531e-2f;
  p = p * s + 1.33314422036e-1f;
  p = p * s + -3.33332819422e-1f;
  const float near = p * s * a + a;
  const float far = 1.0f - 2.0f / (exp_scalar(a + a) + 1.0f);
  const float t = a < 0.625f ? near : far;
  const std::uint32_t sign = std::bit_cast<std::uint32_t>(x) & 0x80000000u;
  const float r = std::bit_cast<float>(std::bit_cast<std::uint32_t>(t) | sign);
  return a == a ? r : x;
}

namespace vector_math_detail {

// sin(2 pi r) for r in [-0.25, 0.25]: its Taylor series in r up to r^15.
[[gnu::always_inline]] inline simd::f32x4 sin_2pi_quarter4(simd::f32x4 r) {
  using namespace simd;
  const f32x4 r2 = r * r;
  f32x4 p = splat(-0.7181223017785001f);
  p = p * r2 + splat(3.8199525848482803f);
  p = p * r2 + splat(-15.094642576822984f);
  p = p * r2 + splat(42.058693944897634f);
  p = p * r2 + splat(-76.70585975306136f);
  p = p * r2 + splat(81.60524927607504f);
  p = p * r2 + splat(-41.341702240399755f);
  p = p * r2 + splat(6.283185307179586f);
  return p * r;
}
inline float sin_2pi_quarter_scalar(float r) {
  const float r2 = r * r;
  float p = -0.7181223017785001f;
  p = p * r2 + 3.8199525848482803f;
  p = p * r2 + -15.094642576822984f;
  p = p * r2 + 42.058693944897634f;
  p = p * r2 + -76.70585975306136f;
  p = p * r2 + 81.60524927607504f;
  p = p * r2 + -41.341702240399755f;
  p = p * r2 + 6.283185307179586f;
  return p * r;
}

// The phase's distance from its nearest integer, in [-0.5, 0.5], exactly. Phases of
// 2^23 and more are integers (0); a NaN stays NaN.
[[gnu::always_inline]] inline simd::f32x4 phase_wrap4(simd::f32x4 phase) {
  using namespace simd;
  const i32x4 small = vabs(phase) < splat(8388608.0f);
  const f32x4 p = small ? phase : splat(0.0f);
  f32x4 r = p - __builtin_convertvector(__builtin_convertvector(p, i32x4), f32x4);
  r = r > splat(0.5f) ? r - splat(1.0f) : r;
  r = r < splat(-0.5f) ? r + splat(1.0f) : r;
  return phase == phase ? r : phase;
}
inline float phase_wrap_scalar(float phase) {
  const float p = simd::sabs(phase) < 8388608.0f ? phase : 0.0f;
  float r = p - static_cast<float>(static_cast<std::int32_t>(p));
  r = r > 0.5f ? r - 1.0f : r;
  r = r < -0.5f ? r + 1.0f : r;
  return phase == phase ? r : phase;
}

// sin(2 pi r) for r in [-0.5, 0.5], folded onto [-0.25, 0.25] by sin(pi - t) = sin t.
[[gnu::always_inline]] inline simd::f32x4 sin_2pi_half4(simd::f32x4 r) {
  using namespace simd;
  f32x4 q = r > splat(0.25f) ? splat(0.5f) - r : r;
  q = q < splat(-0.25f) ? splat(-0.5f) - q : q;
  return sin_2pi_quarter4(q);
}
inline float sin_2pi_half_scalar(float r) {
  float q = r > 0.25f ? 0.5f - r : r;
  q = q < -0.25f ? -0.5f - q : q;
  return sin_2pi_quarter_scalar(q);
}

}  // namespace vector_math_detail

// sin(2 pi phase) and cos(2 pi phase) for any finite phase (periodic in 1).
[[gnu::always_inline]] inline simd::f32x4 sin_2pi4(simd::f32x4 phase) {
  using namespace vector_math_detail;
  return sin_2pi_half4(phase_wrap4(phase));
}
inline float sin_2pi_scalar(float phase) {
  using namespace vector_math_detail;
  return sin_2pi_half_scalar(phase_wrap_scalar(phase));
}
[[gnu::always_inline]] inline simd::f32x4 cos_2pi4(simd::f32x4 phase) {
  using namespace vector_math_detail;
  return sin_2pi_half4(phase_wrap4(phase_wrap4(phase) + simd::splat(0.25f)));
}
inline float cos_2pi_scalar(float phase) {
  using namespace vector_math_detail;
  return sin_2pi_half_scalar(phase_wrap_scalar(phase_wrap_scalar(phase) + 0.25f));
}

// out[i] = tanh(in[i]) over a run; in and out may be the same run, nothing outside
// out[0..n) is written.
inline void tanh_block(const float* in, float* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) simd::store4(out + i, tanh4(simd::load4(in + i)));
  if (i < n) simd::store_part(out + i, tanh4(simd::load_part(in + i, n - i)), n - i);
}
inline void tanh_block_scalar(const float* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = tanh_scalar(in[i]);
}

// Eight-lane forms of sin_2pi, cos_2pi and pow: the same operations in the same order as
// the four-lane ones (so the same bits), written once for either width.
namespace vector_math_detail {

template <class V>
[[gnu::always_inline]] inline V sin_2pi_quarter_lanes(V r) {
  using L = Lanes<V>;
  const V r2 = r * r;
  V p = L::fill(-0.7181223017785001f);
  p = p * r2 + L::fill(3.8199525848482803f);
  p = p * r2 + L::fill(-15.094642576822984f);
  p = p * r2 + L::fill(42.058693944897634f);
  p = p * r2 + L::fill(-76.70585975306136f);
  p = p * r2 + L::fill(81.60524927607504f);
  p = p * r2 + L::fill(-41.341702240399755f);
  p = p * r2 + L::fill(6.283185307179586f);
  return p * r;
}

template <class V>
[[gnu::always_inline]] inline V phase_wrap_lanes(V phase) {
  using L = Lanes<V>;
  const auto small = L::abs(phase) < L::fill(8388608.0f);
  const V p = small ? phase : L::fill(0.0f);
  V r = p - __builtin_convertvector(__builtin_convertvector(p, typename L::I), V);
  r = r > L::fill(0.5f) ? r - L::fill(1.0f) : r;
  r = r < L::fill(-0.5f) ? r + L::fill(1.0f) : r;
  return phase == phase ? r : phase;
}

template <class V>
[[gnu::always_inline]] inline V sin_2pi_half_lanes(V r) {
  using L = Lanes<V>;
  V q = r > L::fill(0.25f) ? L::fill(0.5f) - r : r;
  q = q < L::fill(-0.25f) ? L::fill(-0.5f) - q : q;
  return sin_2pi_quarter_lanes(q);
}

template <class V>
[[gnu::always_inline]] inline V log2_lanes(V x) {
  using L = Lanes<V>;
  const LogSplitLanes<V> sp = log_split_lanes(x);
  const V s = sp.s;
  const V s2 = s * s;
  V p = L::fill(1.0f / 9.0f);
  p = p * s2 + L::fill(1.0f / 7.0f);
  p = p * s2 + L::fill(1.0f / 5.0f);
  p = p * s2 + L::fill(1.0f / 3.0f);
  p = p * s2 + L::fill(1.0f);
  return sp.e + s * L::fill(2.8853900817779268f) * p;
}

}  // namespace vector_math_detail

[[gnu::always_inline]] inline simd::f32x8 sin_2pi8(simd::f32x8 phase) {
  using namespace vector_math_detail;
  return sin_2pi_half_lanes(phase_wrap_lanes(phase));
}
[[gnu::always_inline]] inline simd::f32x8 cos_2pi8(simd::f32x8 phase) {
  using namespace vector_math_detail;
  return sin_2pi_half_lanes(phase_wrap_lanes(phase_wrap_lanes(phase) + simd::splat8(0.25f)));
}
// x^y for positive normal x (pow4's steps).
[[gnu::always_inline]] inline simd::f32x8 pow8(simd::f32x8 x, simd::f32x8 y) {
  return exp2_8(y * vector_math_detail::log2_lanes(x));
}

namespace vector_math_detail {

// tan x for |x| below pi / 2: past pi / 4 as -1 / tan(|x| - pi / 2), pi / 2 in three parts
// so the difference stays exact; a degree-13 odd polynomial on [-pi / 4, pi / 4]; the sign
// of x put back.
template <class V>
[[gnu::always_inline]] inline V tan_lanes(V x) {
  using L = Lanes<V>;
  using I = typename L::I;
  const V a = L::abs(x);
  const auto far = a > L::fill(0.78539816f);
  const V y = far ? ((a - L::fill(1.5703125f)) - L::fill(4.837512969970703125e-4f)) - L::fill(7.54978995489188216e-8f)
                  : a;
  const V z = y * y;
  V p = L::fill(9.38540185543e-3f);
  p = p * z + L::fill(3.11992232697e-3f);
  p = p * z + L::fill(2.44301354525e-2f);
  p = p * z + L::fill(5.34112807005e-2f);
  p = p * z + L::fill(1.33387994085e-1f);
  p = p * z + L::fill(3.33331568548e-1f);
  const V t = p * z * y + y;
  const V r = far ? L::fill(-1.0f) / t : t;
  return (V)((I)r | ((I)x & L::fill_i(static_cast<std::int32_t>(0x80000000u))));
}

}  // namespace vector_math_detail

// tan x for |x| < pi / 2 (tan_lanes), four and eight lanes and either width.
[[gnu::always_inline]] inline simd::f32x4 tan4(simd::f32x4 x) { return vector_math_detail::tan_lanes(x); }
[[gnu::always_inline]] inline simd::f32x8 tan8(simd::f32x8 x) { return vector_math_detail::tan_lanes(x); }
template <class V>
[[gnu::always_inline]] inline V tan_lanes(V x) {
  return vector_math_detail::tan_lanes(x);
}
inline float tan_scalar(float x) {
  const float a = simd::sabs(x);
  const bool far = a > 0.78539816f;
  const float y = far ? ((a - 1.5703125f) - 4.837512969970703125e-4f) - 7.54978995489188216e-8f : a;
  const float z = y * y;
  float p = 9.38540185543e-3f;
  p = p * z + 3.11992232697e-3f;
  p = p * z + 2.44301354525e-2f;
  p = p * z + 5.34112807005e-2f;
  p = p * z + 1.33387994085e-1f;
  p = p * z + 3.33331568548e-1f;
  const float t = p * z * y + y;
  const float r = far ? -1.0f / t : t;
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(r) | (std::bit_cast<std::uint32_t>(x) & 0x80000000u));
}

}  // namespace brovane::kernels
