#pragma once
// Two-lane double vectors (GCC vector extensions, 16 bytes, SSE2 on x86-64): unaligned
// access and the conversions of float pairs to and from them. Every operation is lane by
// lane, IEEE double precision, so the same bits as one value at a time.
#include <cstring>

namespace brovane::simd {

using f64x2 = double __attribute__((vector_size(16)));
using f32x2 = float __attribute__((vector_size(8)));

inline f64x2 load2(const double* p) {
  f64x2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store2(double* p, f64x2 v) { std::memcpy(p, &v, sizeof v); }

// Two floats widened, and two doubles rounded to floats.
inline f64x2 widen2(const float* p) {
  f32x2 v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, f64x2);
}
inline void narrow2(float* p, f64x2 v) {
  const f32x2 f = __builtin_convertvector(v, f32x2);
  std::memcpy(p, &f, sizeof f);
}

}  // namespace brovane::simd
