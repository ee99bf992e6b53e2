#pragma once
// The arithmetic the recipe loops are written in, once for four lanes (f32x4) and once for
// one float: the same operations in the same order on either, so a loop instantiated for
// both gives the same bits. The elementary functions are the shared vector helpers and
// their scalar twins.
#include <cstddef>
#include <cstdint>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::zarv::recipe_lanes {

using simd::f32x4;
using u32x4 = std::uint32_t __attribute__((vector_size(16)));

// The unsigned 32-bit lanes that go with a float lane type.
template <class V>
struct Unsigned;
template <>
struct Unsigned<float> {
  using type = std::uint32_t;
};
template <>
struct Unsigned<f32x4> {
  using type = u32x4;
};
template <class V>
using U = typename Unsigned<V>::type;

template <class V>
inline V fill(float x) {
  if constexpr (sizeof(V) == sizeof(float)) {
    return x;
  } else {
    return simd::splat(x);
  }
}
template <class V>
inline U<V> fill_u(std::uint32_t x) {
  if constexpr (sizeof(V) == sizeof(float)) {
    return x;
  } else {
    return u32x4{x, x, x, x};
  }
}

// Lane i of the first index, counting up: first, first + 1, ... (exact below 2^24).
template <class V>
inline V ramp(std::size_t first) {
  const float f = static_cast<float>(first);
  if constexpr (sizeof(V) == sizeof(float)) {
    return f;
  } else {
    return f32x4{f, f + 1.0f, f + 2.0f, f + 3.0f};
  }
}
template <class V>
inline U<V> ramp_u(std::uint32_t first) {
  if constexpr (sizeof(V) == sizeof(float)) {
    return first;
  } else {
    return u32x4{first, first + 1u, first + 2u, first + 3u};
  }
}

// mask ? a : b, lane by lane.
inline float sel(bool m, float a, float b) { return m ? a : b; }
inline f32x4 sel(simd::i32x4 m, f32x4 a, f32x4 b) { return m ? a : b; }

inline float vmin(float a, float b) { return simd::smin(a, b); }
inline f32x4 vmin(f32x4 a, f32x4 b) { return simd::vmin(a, b); }
inline float vmax(float a, float b) { return simd::smax(a, b); }
inline f32x4 vmax(f32x4 a, f32x4 b) { return simd::vmax(a, b); }
inline float vabs(float a) { return simd::sabs(a); }
inline f32x4 vabs(f32x4 a) { return simd::vabs(a); }

// Toward zero; values of 2^23 and more (and NaN) are already whole and come back as given.
inline float trunc(float x) {
  return simd::sabs(x) < 8388608.0f ? static_cast<float>(static_cast<std::int32_t>(x)) : x;
}
inline f32x4 trunc(f32x4 x) {
  const simd::i32x4 small = simd::vabs(x) < simd::splat(8388608.0f);
  const f32x4 safe = small ? x : simd::splat(0.0f);
  const f32x4 t = __builtin_convertvector(__builtin_convertvector(safe, simd::i32x4), f32x4);
  return small ? t : x;
}
template <class V>
inline V floor(V x) {
  const V t = trunc(x);
  return sel(t > x, t - fill<V>(1.0f), t);
}
// Half away from zero, exactly (x - trunc(x) has no rounding).
template <class V>
inline V round(V x) {
  const V t = trunc(x);
  const V d = x - t;
  const V up = sel(d >= fill<V>(0.5f), t + fill<V>(1.0f), t);
  return sel(d <= fill<V>(-0.5f), t - fill<V>(1.0f), up);
}
// x - trunc(x).
template <class V>
inline V frac(V x) {
  return x - trunc(x);
}

inline float sin_2pi(float x) { return kernels::sin_2pi_scalar(x); }
inline f32x4 sin_2pi(f32x4 x) { return kernels::sin_2pi4(x); }
inline float cos_2pi(float x) { return kernels::cos_2pi_scalar(x); }
inline f32x4 cos_2pi(f32x4 x) { return kernels::cos_2pi4(x); }
inline float exp(float x) { return kernels::exp_scalar(x); }
inline f32x4 exp(f32x4 x) { return kernels::exp4(x); }
inline float exp2(float x) { return kernels::exp2_scalar(x); }
inline f32x4 exp2(f32x4 x) { return kernels::exp2_4(x); }
// x^y for positive normal x.
inline float pow(float x, float y) { return kernels::pow_scalar(x, y); }
inline f32x4 pow(f32x4 x, f32x4 y) { return kernels::pow4(x, y); }
inline float tanh(float x) { return kernels::tanh_scalar(x); }
inline f32x4 tanh(f32x4 x) { return kernels::tanh4(x); }

// Unsigned conversions of values known to be in range.
inline float to_float(std::uint32_t x) { return static_cast<float>(x); }
inline f32x4 to_float(u32x4 x) {
  // Exact for values below 2^24, which is all the loops convert.
  return __builtin_convertvector((simd::i32x4)x, f32x4);
}

// Whole non-negative floats below 2^31 to unsigned lanes.
inline std::uint32_t to_u32(float x) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(x)); }
inline u32x4 to_u32(f32x4 x) { return (u32x4)__builtin_convertvector(x, simd::i32x4); }

// The recipe hash: an unsigned 32-bit value to a float in [0, 1), all arithmetic wrapping.
template <class W>
inline W hash_bits(W x) {
  x = x ^ 0x85ebca6bu;
  x = x ^ (x >> 15);
  x = x * 0x2c1b3c6du;
  x = x ^ (x >> 12);
  x = x * 0x297a2d39u;
  return (x >> 8) ^ (x >> 23);
}
inline float hash_unit_lanes(std::uint32_t x) {
  return static_cast<float>(hash_bits(x)) * 5.9604644775390625e-8f;
}
inline f32x4 hash_unit_lanes(u32x4 x) { return to_float(hash_bits(x)) * simd::splat(5.9604644775390625e-8f); }

// Lane i of v (i < lane count).
inline float lane(float v, std::size_t) { return v; }
inline float lane(f32x4 v, std::size_t i) { return v[i]; }

template <class V>
inline constexpr std::size_t width = sizeof(V) / sizeof(float);

// The lanes of p starting at index lane 0 of m (whole non-negative floats); p must hold
// a whole vector from there.
inline float load_lanes(const float* p, float m) { return p[static_cast<std::size_t>(m)]; }
inline f32x4 load_lanes(const float* p, f32x4 m) { return simd::load4(p + static_cast<std::size_t>(m[0])); }

// out[i] = f(first + i) for i in [0, n): f takes the lane type and the index lanes (as
// floats) and returns the lane type. Whole vectors are written while they fit; the last
// partial vector goes through a bounce buffer, so nothing past out[n) is touched.
template <class V, class F>
inline void fill_run(float* out, std::size_t first, std::size_t n, F&& f) {
  constexpr std::size_t w = width<V>;
  std::size_t i = 0;
  if constexpr (w == 1) {
    for (; i < n; ++i) out[i] = f(ramp<V>(first + i));
  } else {
    // Two vectors a step: their long chains (the polynomials) overlap.
    for (; i + 2 * w <= n; i += 2 * w) {
      const V v0 = f(ramp<V>(first + i));
      const V v1 = f(ramp<V>(first + i + w));
      simd::store4(out + i, v0);
      simd::store4(out + i + w, v1);
    }
    for (; i + w <= n; i += w) simd::store4(out + i, f(ramp<V>(first + i)));
  }
  if (i < n) {
    const V v = f(ramp<V>(first + i));
    for (std::size_t k = 0; i + k < n; ++k) out[i + k] = lane(v, k);
  }
}

}  // namespace brovane::zarv::recipe_lanes
