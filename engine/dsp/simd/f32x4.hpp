#pragma once
// Four-lane float and int vectors (GCC vector extensions, 16 bytes, SSE2 on x86-64) and
// the basics the DSP kernels build on. Every operation is lane by lane, IEEE single
// precision, so a kernel written with them gives the same bits as the same arithmetic
// done one float at a time.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brovane::simd {

using f32x4 = float __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));

inline f32x4 splat(float x) { return f32x4{x, x, x, x}; }
inline i32x4 splat_i(std::int32_t x) { return i32x4{x, x, x, x}; }

// Unaligned whole-vector access.
inline f32x4 load4(const float* p) {
  f32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, f32x4 v) { std::memcpy(p, &v, sizeof v); }

// Four 16-bit integers from p as floats (exact).
inline f32x4 load4_i16(const std::int16_t* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
#else
  return f32x4{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
               static_cast<float>(p[3])};
#endif
}

// The first k (< 4) lanes from p, the others 0; and the first k lanes to p. Nothing past
// p + k is read or written.
inline f32x4 load_part(const float* p, std::size_t k) {
  f32x4 v = splat(0.0f);
  std::memcpy(&v, p, k * sizeof(float));
  return v;
}
inline void store_part(float* p, f32x4 v, std::size_t k) { std::memcpy(p, &v, k * sizeof(float)); }

// Four frames from a run of m frames starting at frame i (i < m): whole when at least four
// remain, else the remaining ones (zeros after them on load, untouched memory on store).
inline f32x4 load_at(const float* p, std::size_t i, std::size_t m) {
  return m - i >= 4 ? load4(p + i) : load_part(p + i, m - i);
}
inline void store_at(float* p, std::size_t i, std::size_t m, f32x4 v) {
  if (m - i >= 4) {
    store4(p + i, v);
  } else {
    store_part(p + i, v, m - i);
  }
}

// |x| by clearing the sign bit (a NaN stays a NaN); sabs is the same for one float.
inline f32x4 vabs(f32x4 x) { return (f32x4)((i32x4)x & splat_i(0x7fffffff)); }
inline float sabs(float x) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & 0x7fffffffu);
}

// a > b ? a : b and a < b ? a : b, lane by lane (a NaN in either gives `b`); smax and smin
// are the same choices for one float.
#if defined(__SSE__)
inline f32x4 vmax(f32x4 a, f32x4 b) { return _mm_max_ps(a, b); }
inline f32x4 vmin(f32x4 a, f32x4 b) { return _mm_min_ps(a, b); }
#else
inline f32x4 vmax(f32x4 a, f32x4 b) { return a > b ? a : b; }
inline f32x4 vmin(f32x4 a, f32x4 b) { return a < b ? a : b; }
#endif
inline float smax(float a, float b) { return a > b ? a : b; }
inline float smin(float a, float b) { return a < b ? a : b; }

// Lane k in every lane. Clang (the fuzz build) has no __builtin_shuffle; its forms give
// the same lanes.
#if defined(__clang__)
inline f32x4 lane_splat(f32x4 v, int k) { return splat(v[k]); }
#else
inline f32x4 lane_splat(f32x4 v, int k) { return __builtin_shuffle(v, i32x4{k, k, k, k}); }
#endif

// Lane 0 of each of a, b, c, d.
inline f32x4 gather_lane0(f32x4 a, f32x4 b, f32x4 c, f32x4 d) {
#if defined(__clang__)
  return f32x4{a[0], b[0], c[0], d[0]};
#else
  const f32x4 ab = __builtin_shuffle(a, b, i32x4{0, 4, 0, 4});
  const f32x4 cd = __builtin_shuffle(c, d, i32x4{0, 4, 0, 4});
  return __builtin_shuffle(ab, cd, i32x4{0, 1, 4, 5});
#endif
}

// Lanes 0 and 1 of a, then lanes 0 and 1 of b.
inline f32x4 low_halves(f32x4 a, f32x4 b) {
#if defined(__clang__)
  return __builtin_shufflevector(a, b, 0, 1, 4, 5);
#else
  return __builtin_shuffle(a, b, i32x4{0, 1, 4, 5});
#endif
}

// Whether every lane of a comparison mask is set.
inline bool all_lanes(i32x4 mask) {
#if defined(__SSE__)
  return _mm_movemask_ps((f32x4)mask) == 0xf;
#else
  return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

// Whether no lane of a comparison mask is set.
inline bool no_lanes(i32x4 mask) {
#if defined(__SSE__)
  return _mm_movemask_ps((f32x4)mask) == 0;
#else
  return (mask[0] | mask[1] | mask[2] | mask[3]) == 0;
#endif
}

}  // namespace brovane::simd
