#pragma once
// Lane moves for kernels that keep one vector per frame: a swizzle within one vector, the
// 4 x 4 transpose between frame vectors and channel runs, and the runs of frame vectors
// split into their four lanes. Pure data movement: the bits stay.
#include <cstddef>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::lanes {

using simd::f32x4;

// {v[A], v[B], v[C], v[D]}.
template <int A, int B, int C, int D>
[[gnu::always_inline]] inline f32x4 swizzle(f32x4 v) {
#if defined(__clang__)
  return __builtin_shufflevector(v, v, A, B, C, D);
#else
  return __builtin_shuffle(v, simd::i32x4{A, B, C, D});
#endif
}

// Lanes of a (0..3) and b (4..7).
template <int A, int B, int C, int D>
[[gnu::always_inline]] inline f32x4 mix(f32x4 a, f32x4 b) {
#if defined(__clang__)
  return __builtin_shufflevector(a, b, A, B, C, D);
#else
  return __builtin_shuffle(a, b, simd::i32x4{A, B, C, D});
#endif
}

// Rows a, b, c, d become columns, in place.
[[gnu::always_inline]] inline void transpose4(f32x4& a, f32x4& b, f32x4& c, f32x4& d) {
  const f32x4 t0 = mix<0, 4, 1, 5>(a, b);
  const f32x4 t1 = mix<2, 6, 3, 7>(a, b);
  const f32x4 t2 = mix<0, 4, 1, 5>(c, d);
  const f32x4 t3 = mix<2, 6, 3, 7>(c, d);
  a = mix<0, 1, 4, 5>(t0, t2);
  b = mix<2, 3, 6, 7>(t0, t2);
  c = mix<0, 1, 4, 5>(t1, t3);
  d = mix<2, 3, 6, 7>(t1, t3);
}

// out_k[i] = frames[i][k] for i in [0, n): four frames at a time, then one by one.
inline void split_frames(const f32x4* frames, float* out0, float* out1, float* out2, float* out3,
                         std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    f32x4 a = frames[i], b = frames[i + 1], c = frames[i + 2], d = frames[i + 3];
    transpose4(a, b, c, d);
    simd::store4(out0 + i, a);
    simd::store4(out1 + i, b);
    simd::store4(out2 + i, c);
    simd::store4(out3 + i, d);
  }
  for (; i < n; ++i) {
    out0[i] = frames[i][0];
    out1[i] = frames[i][1];
    out2[i] = frames[i][2];
    out3[i] = frames[i][3];
  }
}

}  // namespace brovane::lanes
