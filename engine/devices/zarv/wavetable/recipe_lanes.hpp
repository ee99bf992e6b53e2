#pragma once
// The arithmetic the recipe loops are written in, once for eight lanes (f32x8), four lanes
// (f32x4) and one float: the same operations in the same order on each, so a loop
// instantiated for all three gives the same bits. The elementary functions are the shared
// vector helpers and their scalar twins.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv::recipe_lanes {

using simd::f32x4;
using simd::f32x8;
using u32x4 = std::uint32_t __attribute__((vector_size(16)));
using u32x8 = std::uint32_t __attribute__((vector_size(32)));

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
template <>
struct Unsigned<f32x8> {
  using type = u32x8;
};
template <class V>
using U = typename Unsigned<V>::type;

template <class V>
inline constexpr std::size_t width = sizeof(V) / sizeof(float);

#define RECIPE_LANES [[gnu::always_inline]] inline

template <class V>
RECIPE_LANES V fill(float x) {
  if constexpr (width<V> == 1) {
    return x;
  } else {
    return V{} + x;
  }
}
// A broadcast of lane 0 (an initialiser of copies becomes a chain of inserts).
template <class V>
RECIPE_LANES U<V> fill_u(std::uint32_t x) {
  if constexpr (width<V> == 1) {
    return x;
  } else if constexpr (width<V> == 4) {
    const U<V> v = {x};
    return __builtin_shufflevector(v, v, 0, 0, 0, 0);
  } else {
    const U<V> v = {x};
    return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
  }
}

// Lane i of the first index, counting up: first, first + 1, ... in unsigned lanes (ramp_u)
// and as floats (ramp, exact below 2^24).
template <class V>
RECIPE_LANES U<V> ramp_u(std::size_t first) {
  const auto f = static_cast<std::uint32_t>(first);
  if constexpr (width<V> == 1) {
    return f;
  } else if constexpr (width<V> == 4) {
    return fill_u<V>(f) + u32x4{0, 1, 2, 3};
  } else {
    return fill_u<V>(f) + u32x8{0, 1, 2, 3, 4, 5, 6, 7};
  }
}

// p[i] lane by lane.
template <class V>
RECIPE_LANES V gather(const float* p, U<V> i) {
  if constexpr (width<V> == 1) {
    return p[i];
  } else {
    V v;
    for (std::size_t l = 0; l < width<V>; ++l) v[l] = p[i[l]];
    return v;
  }
}

// mask ? a : b, lane by lane.
RECIPE_LANES float sel(bool m, float a, float b) { return m ? a : b; }
RECIPE_LANES f32x4 sel(simd::i32x4 m, f32x4 a, f32x4 b) { return m ? a : b; }
RECIPE_LANES f32x8 sel(simd::i32x8 m, f32x8 a, f32x8 b) { return m ? a : b; }

RECIPE_LANES float vmin(float a, float b) { return simd::smin(a, b); }
RECIPE_LANES f32x4 vmin(f32x4 a, f32x4 b) { return simd::vmin(a, b); }
RECIPE_LANES f32x8 vmin(f32x8 a, f32x8 b) { return simd::vmin8(a, b); }
RECIPE_LANES float vmax(float a, float b) { return simd::smax(a, b); }
RECIPE_LANES f32x4 vmax(f32x4 a, f32x4 b) { return simd::vmax(a, b); }
RECIPE_LANES f32x8 vmax(f32x8 a, f32x8 b) { return simd::vmax8(a, b); }
RECIPE_LANES float vabs(float a) { return simd::sabs(a); }
RECIPE_LANES f32x4 vabs(f32x4 a) { return simd::vabs(a); }
RECIPE_LANES f32x8 vabs(f32x8 a) { return simd::vabs8(a); }

// Toward zero; values of 2^23 and more (and NaN) are already whole and come back as given.
RECIPE_LANES float trunc(float x) {
  return simd::sabs(x) < 8388608.0f ? static_cast<float>(static_cast<std::int32_t>(x)) : x;
}
template <class V, class I>
RECIPE_LANES V trunc_lanes(V x) {
  const I small = vabs(x) < fill<V>(8388608.0f);
  const V safe = small ? x : fill<V>(0.0f);
  const V t = __builtin_convertvector(__builtin_convertvector(safe, I), V);
  return small ? t : x;
}
RECIPE_LANES f32x4 trunc(f32x4 x) { return trunc_lanes<f32x4, simd::i32x4>(x); }
RECIPE_LANES f32x8 trunc(f32x8 x) { return trunc_lanes<f32x8, simd::i32x8>(x); }
template <class V>
RECIPE_LANES V floor(V x) {
  const V t = trunc(x);
  return sel(t > x, t - fill<V>(1.0f), t);
}
// Half away from zero, exactly (x - trunc(x) has no rounding).
template <class V>
RECIPE_LANES V round(V x) {
  const V t = trunc(x);
  const V d = x - t;
  const V up = sel(d >= fill<V>(0.5f), t + fill<V>(1.0f), t);
  return sel(d <= fill<V>(-0.5f), t - fill<V>(1.0f), up);
}
// x - trunc(x).
template <class V>
RECIPE_LANES V frac(V x) {
  return x - trunc(x);
}
// frac for |x| below 2^23, the same bits without trunc's test for larger values and NaN.
RECIPE_LANES float frac_small(float x) { return x - static_cast<float>(static_cast<std::int32_t>(x)); }
RECIPE_LANES f32x4 frac_small(f32x4 x) {
  return x - __builtin_convertvector(__builtin_convertvector(x, simd::i32x4), f32x4);
}
RECIPE_LANES f32x8 frac_small(f32x8 x) {
  return x - __builtin_convertvector(__builtin_convertvector(x, simd::i32x8), f32x8);
}

RECIPE_LANES float sin_2pi(float x) { return kernels::sin_2pi_scalar(x); }
RECIPE_LANES f32x4 sin_2pi(f32x4 x) { return kernels::sin_2pi4(x); }
RECIPE_LANES f32x8 sin_2pi(f32x8 x) { return kernels::sin_2pi8(x); }
RECIPE_LANES float cos_2pi(float x) { return kernels::cos_2pi_scalar(x); }
RECIPE_LANES f32x4 cos_2pi(f32x4 x) { return kernels::cos_2pi4(x); }
RECIPE_LANES f32x8 cos_2pi(f32x8 x) { return kernels::cos_2pi8(x); }
RECIPE_LANES float exp(float x) { return kernels::exp_scalar(x); }
RECIPE_LANES f32x4 exp(f32x4 x) { return kernels::exp4(x); }
RECIPE_LANES f32x8 exp(f32x8 x) { return kernels::exp8(x); }
// sin_2pi for phases in [0, 1): the same bits, wrapping by moving (0.5, 1) down one cycle
// and leaving out the tests phases outside need.
RECIPE_LANES float sin_2pi_unit(float x) {
  return kernels::vector_math_detail::sin_2pi_half_scalar(x > 0.5f ? x - 1.0f : x);
}
RECIPE_LANES f32x4 sin_2pi_unit(f32x4 x) {
  return kernels::vector_math_detail::sin_2pi_half4(sel(x > fill<f32x4>(0.5f), x - fill<f32x4>(1.0f), x));
}
RECIPE_LANES f32x8 sin_2pi_unit(f32x8 x) {
  return kernels::vector_math_detail::sin_2pi_half_lanes(sel(x > fill<f32x8>(0.5f), x - fill<f32x8>(1.0f), x));
}
// sin_2pi and cos_2pi for phases short of 2^23 in magnitude (NaN excluded): the same bits,
// leaving out the tests larger phases and NaN need.
template <class V>
RECIPE_LANES V wrap_small(V x) {
  const V r = frac_small(x);
  const V up = sel(r > fill<V>(0.5f), r - fill<V>(1.0f), r);
  return sel(up < fill<V>(-0.5f), up + fill<V>(1.0f), up);
}
RECIPE_LANES float sin_2pi_small(float x) { return kernels::vector_math_detail::sin_2pi_half_scalar(wrap_small(x)); }
RECIPE_LANES f32x4 sin_2pi_small(f32x4 x) { return kernels::vector_math_detail::sin_2pi_half4(wrap_small(x)); }
RECIPE_LANES f32x8 sin_2pi_small(f32x8 x) { return kernels::vector_math_detail::sin_2pi_half_lanes(wrap_small(x)); }
template <class V>
RECIPE_LANES V cos_2pi_small(V x) {
  return sin_2pi_small(wrap_small(x) + fill<V>(0.25f));
}
RECIPE_LANES float exp2(float x) { return kernels::exp2_scalar(x); }
RECIPE_LANES f32x4 exp2(f32x4 x) { return kernels::exp2_4(x); }
RECIPE_LANES f32x8 exp2(f32x8 x) { return kernels::exp2_8(x); }
// x^y for positive normal x.
RECIPE_LANES float pow(float x, float y) { return kernels::pow_scalar(x, y); }
RECIPE_LANES f32x4 pow(f32x4 x, f32x4 y) { return kernels::pow4(x, y); }
RECIPE_LANES f32x8 pow(f32x8 x, f32x8 y) { return kernels::pow8(x, y); }
RECIPE_LANES float tanh(float x) { return kernels::tanh_scalar(x); }
RECIPE_LANES f32x4 tanh(f32x4 x) { return kernels::tanh4(x); }
RECIPE_LANES f32x8 tanh(f32x8 x) { return kernels::tanh8(x); }

// Unsigned conversions of values known to be in range (below 2^24 to float, which is all
// the loops convert; whole non-negative floats below 2^31 to unsigned).
RECIPE_LANES float to_float(std::uint32_t x) { return static_cast<float>(x); }
RECIPE_LANES f32x4 to_float(u32x4 x) { return __builtin_convertvector((simd::i32x4)x, f32x4); }
RECIPE_LANES f32x8 to_float(u32x8 x) { return __builtin_convertvector((simd::i32x8)x, f32x8); }

RECIPE_LANES std::uint32_t to_u32(float x) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(x)); }
RECIPE_LANES u32x4 to_u32(f32x4 x) { return (u32x4)__builtin_convertvector(x, simd::i32x4); }
RECIPE_LANES u32x8 to_u32(f32x8 x) { return (u32x8)__builtin_convertvector(x, simd::i32x8); }

template <class V>
RECIPE_LANES V ramp(std::size_t first) {
  return to_float(ramp_u<V>(first));
}

// The recipe hash: an unsigned 32-bit value to a float in [0, 1), all arithmetic wrapping.
template <class W>
RECIPE_LANES W hash_bits(W x) {
  x = x ^ 0x85ebca6bu;
  x = x ^ (x >> 15);
  x = x * 0x2c1b3c6du;
  x = x ^ (x >> 12);
  x = x * 0x297a2d39u;
  return (x >> 8) ^ (x >> 23);
}
RECIPE_LANES float hash_unit_lanes(std::uint32_t x) {
  return static_cast<float>(hash_bits(x)) * 5.9604644775390625e-8f;
}
RECIPE_LANES f32x4 hash_unit_lanes(u32x4 x) { return to_float(hash_bits(x)) * simd::splat(5.9604644775390625e-8f); }
RECIPE_LANES f32x8 hash_unit_lanes(u32x8 x) { return to_float(hash_bits(x)) * simd::splat8(5.9604644775390625e-8f); }

// Lane i of v (i < lane count).
RECIPE_LANES float lane(float v, std::size_t) { return v; }
RECIPE_LANES float lane(f32x4 v, std::size_t i) { return v[i]; }
RECIPE_LANES float lane(f32x8 v, std::size_t i) { return v[i]; }

template <class V>
RECIPE_LANES void store(float* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// The lanes of p starting at index lane 0 of m (whole non-negative floats); p must hold
// a whole vector from there.
template <class V>
RECIPE_LANES V load_lanes(const float* p, V m) {
  V v;
  std::memcpy(&v, p + static_cast<std::size_t>(lane(m, 0)), sizeof v);
  return v;
}

template <class V>
RECIPE_LANES V load(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// out[i] = f(first + i) for i in [0, n): f takes the lane type and the index lanes (as
// floats) and returns the lane type. Whole vectors are written while they fit; the last
// partial vector goes through a bounce buffer, so nothing past out[n) is touched.
template <class V, class F>
RECIPE_LANES void fill_run(float* out, std::size_t first, std::size_t n, F&& f) {
  constexpr std::size_t w = width<V>;
  std::size_t i = 0;
  if constexpr (w == 1) {
    for (; i < n; ++i) out[i] = f(ramp<V>(first + i));
  } else {
    // Two vectors a step: their long chains (the polynomials) overlap.
    for (; i + 2 * w <= n; i += 2 * w) {
      const V v0 = f(ramp<V>(first + i));
      const V v1 = f(ramp<V>(first + i + w));
      store(out + i, v0);
      store(out + i + w, v1);
    }
    for (; i + w <= n; i += w) store(out + i, f(ramp<V>(first + i)));
  }
  if (i < n) {
    const V v = f(ramp<V>(first + i));
    for (std::size_t k = 0; i + k < n; ++k) out[i + k] = lane(v, k);
  }
}

#undef RECIPE_LANES

}  // namespace brovane::zarv::recipe_lanes
