/*
 * Turns wobble phases into the filter's prewarped gains, and such gains into three coefficients a
 * frame. The arithmetic is written once as templates over a lane type, run on eight-lane vectors
 * for whole octets and on plain floats for the frames left over. The public entry points ask
 * simd_path() at each call and take either the dispatched vector pass or the scalar twin, and both
 * reach the same templates. No state is kept between calls.
 */
#include "engine/devices/snib/filter/snib_filter_kernels.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::snib {
namespace {

// One lane type's conversions; arithmetic is written once over both.
template <class V>
struct CutoffLanes;

template <>
struct CutoffLanes<float> {
  using I = std::int32_t;
  [[gnu::always_inline]] static float splat(float x) { return x; }
  [[gnu::always_inline]] static float abs(float x) { return std::fabs(x); }
  // Truncates toward zero, so cutoff_gain has to correct negative values to get a floor.
  [[gnu::always_inline]] static I to_int(float x) { return static_cast<I>(x); }
  [[gnu::always_inline]] static float to_float(I x) { return static_cast<float>(x); }
  [[gnu::always_inline]] static float from_bits(I x) { return std::bit_cast<float>(x); }
};

template <>
struct CutoffLanes<simd::f32x8> {
  using I = simd::i32x8;
  [[gnu::always_inline]] static simd::f32x8 splat(float x) { return simd::splat8(x); }
  [[gnu::always_inline]] static simd::f32x8 abs(simd::f32x8 x) { return simd::vabs8(x); }
  [[gnu::always_inline]] static I to_int(simd::f32x8 x) { return simd::to_int8(x); }
  [[gnu::always_inline]] static simd::f32x8 to_float(I x) { return simd::to_float8(x); }
  // A vector cast keeps the bits, as bit_cast does for the float lane; it does not convert the
  // numbers.
  [[gnu::always_inline]] static simd::f32x8 from_bits(I x) { return (simd::f32x8)x; }
};

// cos(x) on [0, pi/2] and sin(x) on [0, 1.42]: Taylor series to x^14 and x^15.
template <class V>
[[gnu::always_inline]] inline V cutoff_cos(V x2) {
  // Horner's scheme in x squared, starting from the x^14 term, -1/14!.
  V c = x2 * (-1.0f / 87178291200.0f) + (1.0f / 479001600.0f);
  c = c * x2 + (-1.0f / 3628800.0f);
  c = c * x2 + (1.0f / 40320.0f);
  c = c * x2 + (-1.0f / 720.0f);
  c = c * x2 + (1.0f / 24.0f);
  c = c * x2 + (-0.5f);
  return c * x2 + 1.0f;
}

template <class V>
[[gnu::always_inline]] inline V cutoff_sin(V x, V x2) {
  V s = x2 * (-1.0f / 1307674368000.0f) + (1.0f / 6227020800.0f);
  s = s * x2 + (-1.0f / 39916800.0f);
  s = s * x2 + (1.0f / 362880.0f);
  s = s * x2 + (-1.0f / 5040.0f);
  s = s * x2 + (1.0f / 120.0f);
  s = s * x2 + (-1.0f / 6.0f);
  return (s * x2 + 1.0f) * x;
}

template <class V>
[[gnu::always_inline]] inline V cutoff_gain(V phase, const SnibCutoffShape& s) {
  using L = CutoffLanes<V>;
  V octaves = L::splat(0.0f) - s.centre;
  if (s.wobble) {
    // cos(2 pi p) = sign x cos(2 pi r), r in [0, 1/4].
    const V q = L::abs(phase - 0.5f);
    // q lies in [0, 1/2] and cos(2 pi p) = -cos(2 pi q). Past a quarter turn the angle is mirrored
    // and the sign flips: p = 0.1 gives q = 0.4, r = 0.1, sign +1, while p = 0.5 gives r = 0, sign
    // -1 and so an lfo of 1.
    const auto far = q > 0.25f;
    const V r = far ? L::splat(0.5f) - q : q;
    const V sign = far ? L::splat(1.0f) : L::splat(-1.0f);
    const V x = r * 6.2831855f;
    const V lfo = 0.5f - 0.5f * (sign * cutoff_cos(x * x));
    octaves = lfo * s.depth - s.centre;
  }
  // 2^octaves: a whole power of two times 2^f, f in [0, 1).
  V whole = L::to_float(L::to_int(octaves));
  // Truncation rounds negative values up, so one is taken off there: -2.5 truncates to -2, becomes
  // -3, and leaves a fraction of 0.5. Without this f would leave the range the series is meant
  // for.
  whole = whole > octaves ? whole - 1.0f : whole;
  const V f = (octaves - whole) * 0.6931472f;
  // The series of e^f to f^9; with f below 0.6932 the first term dropped is under 1e-8, less than
  // a float near 1 can show.
  V e = f * (1.0f / 362880.0f) + (1.0f / 40320.0f);
  e = e * f + (1.0f / 5040.0f);
  e = e * f + (1.0f / 720.0f);
  e = e * f + (1.0f / 120.0f);
  e = e * f + (1.0f / 24.0f);
  e = e * f + (1.0f / 6.0f);
  e = e * f + 0.5f;
  e = e * f + 1.0f;
  e = e * f + 1.0f;
  // Builds the power of two from its exponent bits, which holds for whole from -126 to 127. For -3
  // the field is 124, so scale is 0.125, and with e = 1.4142 a cutoff of 8000 becomes about 1414.
  const V scale = L::from_bits((L::to_int(whole) + 127) << 23);
  V fc = s.cutoff * (e * scale);
  fc = fc < s.lowest ? L::splat(s.lowest) : fc;
  // The upper clamp keeps the angle short of pi/2, where the cosine divided by below reaches zero:
  // at 0.45 x rate it is about 1.414, inside the sine's range too. It runs last, so it wins if the
  // limits ever cross.
  fc = fc > s.highest ? L::splat(s.highest) : fc;
  const V a = fc * s.pi_over_rate;
  const V a2 = a * a;
  return cutoff_sin(a, a2) / cutoff_cos(a2);
}

[[gnu::always_inline]] inline void snib_cutoff_gains_vector_body(const float* phase, std::size_t n,
                                                                 const SnibCutoffShape& s, float* g) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) simd::store8(g + i, cutoff_gain(simd::load8(phase + i), s));
  // The tail uses the float lane of the same template, so a run shorter than eight is handled here
  // alone.
  for (; i < n; ++i) g[i] = cutoff_gain(phase[i], s);
}

template <class V>
[[gnu::always_inline]] inline void filter_coefficients(V g, V k, float* a1, float* a2, float* a3) {
  // For g and k not negative the divisor is at least 1. With g = 0.5 and k = 1 it is 1.75, giving
  // about 0.571, 0.286 and 0.143.
  const V c1 = 1.0f / (1.0f + g * (g + k));
  const V c2 = g * c1;
  const V c3 = g * c2;
  if constexpr (sizeof(V) == sizeof(float)) {
    *a1 = c1;
    *a2 = c2;
    *a3 = c3;
  } else {
    // g came in by value and all three results are ready before the first store, which is what
    // lets a3 be the array g was loaded from. Arrays overlapping at an offset would overwrite
    // gains still to be read.
    simd::store8(a1, c1);
    simd::store8(a2, c2);
    simd::store8(a3, c3);
  }
}

[[gnu::always_inline]] inline void snib_filter_coefficients_vector_body(const float* g, std::size_t n, float k,
                                                                        float* a1, float* a2, float* a3) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) filter_coefficients(simd::load8(g + i), simd::splat8(k), a1 + i, a2 + i, a3 + i);
  for (; i < n; ++i) filter_coefficients(g[i], k, a1 + i, a2 + i, a3 + i);
}

}  // namespace

void snib_filter_coefficients_vector(const float* g, std::size_t n, float k, float* a1, float* a2, float* a3);
BROVANE_AVX2_DISPATCH(void, snib_filter_coefficients_vector,
                      (const float* g, std::size_t n, float k, float* a1, float* a2, float* a3),
                      (g, n, k, a1, a2, a3))

void snib_filter_coefficients(const float* g, std::size_t n, float k, float* a1, float* a2, float* a3) {
  if (simd_path() == SimdPath::Scalar) {
    snib_filter_coefficients_scalar(g, n, k, a1, a2, a3);
  } else {
    snib_filter_coefficients_vector(g, n, k, a1, a2, a3);
  }
}

void snib_filter_coefficients_scalar(const float* g, std::size_t n, float k, float* a1, float* a2, float* a3) {
  // Goes through the same template as the vector pass, so a change to the formula reaches both.
  for (std::size_t i = 0; i < n; ++i) filter_coefficients(g[i], k, a1 + i, a2 + i, a3 + i);
}

void snib_cutoff_gains_vector(const float* phase, std::size_t n, const SnibCutoffShape& s, float* g);
BROVANE_AVX2_DISPATCH(void, snib_cutoff_gains_vector,
                      (const float* phase, std::size_t n, const SnibCutoffShape& s, float* g), (phase, n, s, g))

void snib_cutoff_gains(const float* phase, std::size_t n, const SnibCutoffShape& s, float* g) {
  if (simd_path() == SimdPath::Scalar) {
    snib_cutoff_gains_scalar(phase, n, s, g);
  } else {
    snib_cutoff_gains_vector(phase, n, s, g);
  }
}

void snib_cutoff_gains_scalar(const float* phase, std::size_t n, const SnibCutoffShape& s, float* g) {
  for (std::size_t i = 0; i < n; ++i) g[i] = cutoff_gain(phase[i], s);
}

}  // namespace brovane::snib
