#pragma once
// Lane moves for kernels that keep one vector per frame: a swizzle within one vector, the
// 4 x 4 and 8 x 8 transposes between frame vectors and channel (or voice) runs, and the
// runs of frame vectors split into their four lanes. Pure data movement: the bits stay.
#include <cstddef>

#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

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

// Lanes of a (0..7) and b (8..15), eight-lane vectors.
template <int A, int B, int C, int D, int E, int F, int G, int H>
[[gnu::always_inline]] inline simd::f32x8 mix8(simd::f32x8 a, simd::f32x8 b) {
#if defined(__clang__)
  return __builtin_shufflevector(a, b, A, B, C, D, E, F, G, H);
#else
  return __builtin_shuffle(a, b, simd::i32x8{A, B, C, D, E, F, G, H});
#endif
}

// Eight rows become columns, in place: r[i][j] and r[j][i] trade places.
[[gnu::always_inline]] inline void transpose8(simd::f32x8 (&r)[8]) {
  using simd::f32x8;
  const f32x8 t0 = mix8<0, 8, 1, 9, 4, 12, 5, 13>(r[0], r[1]);
  const f32x8 t1 = mix8<2, 10, 3, 11, 6, 14, 7, 15>(r[0], r[1]);
  const f32x8 t2 = mix8<0, 8, 1, 9, 4, 12, 5, 13>(r[2], r[3]);
  const f32x8 t3 = mix8<2, 10, 3, 11, 6, 14, 7, 15>(r[2], r[3]);
  const f32x8 t4 = mix8<0, 8, 1, 9, 4, 12, 5, 13>(r[4], r[5]);
  const f32x8 t5 = mix8<2, 10, 3, 11, 6, 14, 7, 15>(r[4], r[5]);
  const f32x8 t6 = mix8<0, 8, 1, 9, 4, 12, 5, 13>(r[6], r[7]);
  const f32x8 t7 = mix8<2, 10, 3, 11, 6, 14, 7, 15>(r[6], r[7]);
  const f32x8 s0 = mix8<0, 1, 8, 9, 4, 5, 12, 13>(t0, t2);
  const f32x8 s1 = mix8<2, 3, 10, 11, 6, 7, 14, 15>(t0, t2);
  const f32x8 s2 = mix8<0, 1, 8, 9, 4, 5, 12, 13>(t1, t3);
  const f32x8 s3 = mix8<2, 3, 10, 11, 6, 7, 14, 15>(t1, t3);
  const f32x8 s4 = mix8<0, 1, 8, 9, 4, 5, 12, 13>(t4, t6);
  const f32x8 s5 = mix8<2, 3, 10, 11, 6, 7, 14, 15>(t4, t6);
  const f32x8 s6 = mix8<0, 1, 8, 9, 4, 5, 12, 13>(t5, t7);
  const f32x8 s7 = mix8<2, 3, 10, 11, 6, 7, 14, 15>(t5, t7);
  r[0] = mix8<0, 1, 2, 3, 8, 9, 10, 11>(s0, s4);
  r[1] = mix8<0, 1, 2, 3, 8, 9, 10, 11>(s1, s5);
  r[2] = mix8<0, 1, 2, 3, 8, 9, 10, 11>(s2, s6);
  r[3] = mix8<0, 1, 2, 3, 8, 9, 10, 11>(s3, s7);
  r[4] = mix8<4, 5, 6, 7, 12, 13, 14, 15>(s0, s4);
  r[5] = mix8<4, 5, 6, 7, 12, 13, 14, 15>(s1, s5);
  r[6] = mix8<4, 5, 6, 7, 12, 13, 14, 15>(s2, s6);
  r[7] = mix8<4, 5, 6, 7, 12, 13, 14, 15>(s3, s7);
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
