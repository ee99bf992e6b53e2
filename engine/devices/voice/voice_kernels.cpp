#include "engine/devices/voice/voice_kernels.hpp"

#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::kernels {

using simd::f32x8;
using simd::lane_sum8;
using simd::load8;

float dot_product(const float* a, const float* b, std::size_t n) {
  f32x8 acc = simd::splat8(0.0f);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) acc += load8(a + i) * load8(b + i);
  float s = lane_sum8(acc);
  for (; i < n; ++i) s += a[i] * b[i];
  return s;
}

float dot_product_scalar(const float* a, const float* b, std::size_t n) {
  float acc[8] = {};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (std::size_t k = 0; k < 8; ++k) acc[k] += a[i + k] * b[i + k];
  }
  float s = acc[0];
  for (std::size_t k = 1; k < 8; ++k) s += acc[k];
  for (; i < n; ++i) s += a[i] * b[i];
  return s;
}

float dot8(const float* taps, const float* x) { return lane_sum8(load8(taps) * load8(x)); }

float dot8_scalar(const float* taps, const float* x) {
  float s = taps[0] * x[0];
  for (std::size_t k = 1; k < 8; ++k) s += taps[k] * x[k];
  return s;
}

}  // namespace brovane::kernels
