/*
 * Finds peaks over float runs, four lanes at a time or one float at a time in the scalar twins.
 * Each fold passes the new value first and the running best second, and that order decides what a
 * NaN does.
 */
#include "engine/dsp/kernels/peak_kernels.hpp"

#include <bit>
#include <cstdint>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

using namespace simd;

float peak_fold(float start, const float* v, std::size_t n) {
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
    // For n = 23 the loop above takes 16 values, this one 4 and the scalar tail 3.
    for (; i + 4 <= n; i += 4) m0 = vmax(load4(v + i), m0);
    const f32x4 m = vmax(vmax(m0, m1), vmax(m2, m3));
    for (int lane = 0; lane < 4; ++lane) best = smax(m[lane], best);
  }
  for (; i < n; ++i) best = smax(v[i], best);
  return best;
}

float peak_fold_scalar(float start, const float* v, std::size_t n) {
  float best = start;
  for (std::size_t i = 0; i < n; ++i) best = smax(v[i], best);
  return best;
}

void stereo_abs_max_block(const float* left, const float* right, float* out, std::size_t n) {
  // With n = 6 the second step has only two floats left, so load_at and store_at are given n as
  // well as i.
  for (std::size_t i = 0; i < n; i += 4) {
    store_at(out, i, n, vmax(vabs(load_at(left, i, n)), vabs(load_at(right, i, n))));
  }
}

namespace {
// Clears only the sign bit, so -0 becomes +0 and a NaN stays a NaN.
float abs_bits(float x) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & 0x7fffffffu);
}
}  // namespace

void stereo_abs_max_block_scalar(const float* left, const float* right, float* out,
                                 std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = smax(abs_bits(left[i]), abs_bits(right[i]));
}

}  // namespace brovane::kernels
