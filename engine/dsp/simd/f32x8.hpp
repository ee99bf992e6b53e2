#pragma once
// Eight-lane float and int vectors (GCC vector extensions, 32 bytes: two SSE registers on
// baseline x86-64) for work that comes in eights, such as the lines of a feedback delay
// network. As with f32x4, every operation is lane by lane in IEEE single precision, so a
// kernel written with them gives the same bits as the same arithmetic one float at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>

// Without AVX, GCC notes that 32-byte vectors passed by value change the calling
// convention: an AVX2 clone passes them in one register, the baseline in memory. Every
// function taking or returning them is always inlined (also in unoptimised builds), so
// no call crosses a boundary compiled differently.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace brovane::simd {

using f32x8 = float __attribute__((vector_size(32)));
using i32x8 = std::int32_t __attribute__((vector_size(32)));

// Broadcasts of lane 0: inlined into an AVX2 build, an initialiser of eight copies becomes
// eight inserts, this one broadcast.
[[gnu::always_inline]] inline f32x8 splat8(float x) {
  const f32x8 v = {x};
  return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
}
[[gnu::always_inline]] inline i32x8 splat8_i(std::int32_t x) {
  const i32x8 v = {x};
  return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Unaligned whole-vector access.
[[gnu::always_inline]] inline f32x8 load8(const float* p) {
  f32x8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store8(float* p, f32x8 v) { std::memcpy(p, &v, sizeof v); }

// |x| by clearing the sign bit (a NaN stays a NaN).
[[gnu::always_inline]] inline f32x8 vabs8(f32x8 x) { return (f32x8)((i32x8)x & splat8_i(0x7fffffff)); }

// a > b ? a : b and a < b ? a : b, lane by lane (a NaN in either gives `b`), as smax and
// smin do for one float.
[[gnu::always_inline]] inline f32x8 vmax8(f32x8 a, f32x8 b) { return a > b ? a : b; }
[[gnu::always_inline]] inline f32x8 vmin8(f32x8 a, f32x8 b) { return a < b ? a : b; }

// Truncation toward zero to int lanes and back (values within the int range).
[[gnu::always_inline]] inline i32x8 to_int8(f32x8 x) { return __builtin_convertvector(x, i32x8); }
[[gnu::always_inline]] inline f32x8 to_float8(i32x8 x) { return __builtin_convertvector(x, f32x8); }

// The sum of the eight lanes, added in lane order.
[[gnu::always_inline]] inline float lane_sum8(f32x8 v) {
  float s = v[0];
  for (int k = 1; k < 8; ++k) s += v[k];
  return s;
}

}  // namespace brovane::simd
