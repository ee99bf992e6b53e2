#include "engine/devices/space/reverb/space_reverb_kernels.hpp"

#include "engine/dsp/simd/lane_shuffles.hpp"

namespace brovane::kernels {

using simd::f32x4;

void signed_lane_sums(const float* lanes, simd::f32x8 signs, float* out, std::size_t m) {
  const f32x4 lo_signs = low_half(signs), hi_signs = high_half(signs);
  std::size_t j = 0;
  for (; j + 4 <= m; j += 4) {
    f32x4 col[8];
#pragma GCC unroll 2
    for (std::size_t half = 0; half < 2; ++half) {
      const float* f = lanes + j * 8 + half * 4;
      f32x4 a = simd::load4(f), b = simd::load4(f + 8), c = simd::load4(f + 16),
            d = simd::load4(f + 24);
      lanes::transpose4(a, b, c, d);
      col[half * 4] = a;
      col[half * 4 + 1] = b;
      col[half * 4 + 2] = c;
      col[half * 4 + 3] = d;
    }
    f32x4 sum = col[0] * simd::splat(lo_signs[0]);
    for (int k = 1; k < 4; ++k) sum += col[k] * simd::splat(lo_signs[k]);
    for (int k = 0; k < 4; ++k) sum += col[4 + k] * simd::splat(hi_signs[k]);
    simd::store4(out + j, sum);
  }
  for (; j < m; ++j) {
    out[j] = lane_sum8(simd::load8(lanes + j * 8) * signs);
  }
}

void signed_lane_sums_scalar(const float* lanes, const Lanes8& signs, float* out, std::size_t m) {
  for (std::size_t j = 0; j < m; ++j) {
    float sum = lanes[j * 8] * signs[0];
    for (std::size_t k = 1; k < 8; ++k) sum += lanes[j * 8 + k] * signs[k];
    out[j] = sum;
  }
}

}  // namespace brovane::kernels
