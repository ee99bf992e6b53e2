#include "engine/devices/voice/voice_kernels.hpp"

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

float dot_product(const float* a, const float* b, std::size_t n) {
  // Lanes 0..3 and 4..7 of the eight running sums, in two four-wide registers.
  simd::f32x4 lo = simd::splat(0.0f), hi = lo;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    lo += simd::load4(a + i) * simd::load4(b + i);
    hi += simd::load4(a + i + 4) * simd::load4(b + i + 4);
  }
  float s = lo[0] + lo[1] + lo[2] + lo[3] + hi[0] + hi[1] + hi[2] + hi[3];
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

namespace {

float running_dot(const float* a, const float* b, std::size_t n) {
  float s = 0.0f;
  for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

void correlate_lags(const float* x, const float* frame, std::size_t hi, std::size_t lo,
                    std::size_t count, std::size_t window, float* out) {
  using simd::f32x4;
  std::size_t k = 0;
  // Lane j of a four-lag group starting at lag L holds lag L + 3 - j, so that the lagged
  // samples of one step are one contiguous load. Four groups (sixteen lags) share each
  // broadcast of x[i], in four-wide registers (eight-wide vectors would spill on SSE).
  for (; k + 16 <= count; k += 16) {
    const float* a = frame + (hi - (lo + k) - 3);
    f32x4 acc0 = simd::splat(0.0f), acc1 = acc0, acc2 = acc0, acc3 = acc0;
    for (std::size_t i = 0; i < window; ++i) {
      const f32x4 xi = simd::splat(x[i]);
      acc0 += xi * simd::load4(a + i);
      acc1 += xi * simd::load4(a + i - 4);
      acc2 += xi * simd::load4(a + i - 8);
      acc3 += xi * simd::load4(a + i - 12);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      out[k + 3 - j] = acc0[j];
      out[k + 7 - j] = acc1[j];
      out[k + 11 - j] = acc2[j];
      out[k + 15 - j] = acc3[j];
    }
  }
  for (; k + 4 <= count; k += 4) {
    const float* a = frame + (hi - (lo + k) - 3);
    f32x4 acc = simd::splat(0.0f);
    for (std::size_t i = 0; i < window; ++i) acc += simd::splat(x[i]) * simd::load4(a + i);
    for (std::size_t j = 0; j < 4; ++j) out[k + 3 - j] = acc[j];
  }
  for (; k < count; ++k) out[k] = running_dot(x, frame + (hi - (lo + k)), window);
}

void correlate_lags_scalar(const float* x, const float* frame, std::size_t hi, std::size_t lo,
                           std::size_t count, std::size_t window, float* out) {
  for (std::size_t k = 0; k < count; ++k) out[k] = running_dot(x, frame + (hi - (lo + k)), window);
}

float dot8_scalar(const float* taps, const float* x) {
  float s = taps[0] * x[0];
  for (std::size_t k = 1; k < 8; ++k) s += taps[k] * x[k];
  return s;
}

}  // namespace brovane::kernels
