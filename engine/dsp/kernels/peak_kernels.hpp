#pragma once
// Peaks over runs of floats: vector forms and their one-float-at-a-time `_scalar` twins,
// which give the same bits.
#include <cstddef>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

// Largest of `start` and v[0..n) by "take a value only when it is greater" (a NaN is
// never taken): the value a run of n single peak offers would hold.
inline float peak_fold(float start, const float* v, std::size_t n) {
  using namespace simd;
  std::size_t i = 0;
  float best = start;
  if (n >= 4) {
    // Several running maxima keep the loop off one dependency chain; the maximum does
    // not depend on the order.
    f32x4 m0 = splat(start), m1 = m0, m2 = m0, m3 = m0;
    for (; i + 16 <= n; i += 16) {
      m0 = vmax(load4(v + i), m0);
      m1 = vmax(load4(v + i + 4), m1);
      m2 = vmax(load4(v + i + 8), m2);
      m3 = vmax(load4(v + i + 12), m3);
    }
    for (; i + 4 <= n; i += 4) m0 = vmax(load4(v + i), m0);
    const f32x4 m = vmax(vmax(m0, m1), vmax(m2, m3));
    for (int lane = 0; lane < 4; ++lane) best = smax(m[lane], best);
  }
  for (; i < n; ++i) best = smax(v[i], best);
  return best;
}

inline float peak_fold_scalar(float start, const float* v, std::size_t n) {
  float best = start;
  for (std::size_t i = 0; i < n; ++i) best = simd::smax(v[i], best);
  return best;
}

// out[i] = the larger of |left[i]| and |right[i]| (a NaN in left gives |right[i]|; a NaN
// in right gives that NaN). Nothing outside out[0..n) is written; out may be either input.
inline void stereo_abs_max_block(const float* left, const float* right, float* out, std::size_t n) {
  using namespace simd;
  for (std::size_t i = 0; i < n; i += 4) {
    store_at(out, i, n, vmax(vabs(load_at(left, i, n)), vabs(load_at(right, i, n))));
  }
}

inline void stereo_abs_max_block_scalar(const float* left, const float* right, float* out,
                                        std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = simd::smax(simd::sabs(left[i]), simd::sabs(right[i]));
  }
}

// The smallest |v[i]| over v[0..n) (NaNs are passed over; +inf for none).
inline float abs_min_block(const float* v, std::size_t n) {
  using namespace simd;
  constexpr float kNone = __builtin_inff();
  std::size_t i = 0;
  float least = kNone;
  if (n >= 4) {
    f32x4 m = splat(kNone);
    for (; i + 4 <= n; i += 4) m = vmin(vabs(load4(v + i)), m);
    for (int lane = 0; lane < 4; ++lane) least = smin(m[lane], least);
  }
  for (; i < n; ++i) least = smin(sabs(v[i]), least);
  return least;
}

inline float abs_min_block_scalar(const float* v, std::size_t n) {
  float least = __builtin_inff();
  for (std::size_t i = 0; i < n; ++i) least = simd::smin(simd::sabs(v[i]), least);
  return least;
}

}  // namespace brovane::kernels
