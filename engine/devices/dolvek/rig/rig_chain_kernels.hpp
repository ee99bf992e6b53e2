#pragma once
// The rig chain's inner arithmetic: the stage curve and the cabinet's dot product, each
// in a vector form and a scalar twin that performs the same operations in the same order
// (so the same bits).
#include <cmath>
#include <cstddef>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::dolvek::kernels {

// v limited to lo .. hi; a NaN gives lo.
inline float limit(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// A magnitude; a NaN counts as 0, so it never wins a maximum.
inline float peak_of(float x) {
  const float a = std::fabs(x);
  return a == a ? a : 0.0f;
}

// f(u) = (1 - h) tanh(u) + h c(v), v = 0.8 u limited to -1 .. 1, c(v) = 1.5 v - 0.5 v^3.
inline float stage_curve_scalar(float u, float h) {
  float v = 0.8f * u;
  v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
  const float c = 1.5f * v - 0.5f * (v * v * v);
  return (1.0f - h) * brovane::kernels::tanh_scalar(u) + h * c;
}

// One stage: f(g x + b) - f(b), the bias's own value given as fb = f(b).
inline float stage_scalar(float x, float gain, float bias, float hardness, float fb) {
  return stage_curve_scalar(gain * x + bias, hardness) - fb;
}

// Sum over k < n of taps[k] x history[k]: eight partial sums over the full groups of
// eight (lane j takes k = 8i + j), the rest added to partial sum (k mod 8) in order, then
// the partial sums added in lane order.
[[gnu::always_inline]] inline float cab_dot(const float* taps, const float* history, std::size_t n) {
  using namespace simd;
  f32x8 a0 = splat8(0.0f);
  f32x8 a1 = splat8(0.0f);
  std::size_t k = 0;
  // Two accumulators over alternate groups, folded into one at the end in a fixed order.
  for (; k + 16 <= n; k += 16) {
    a0 += load8(taps + k) * load8(history + k);
    a1 += load8(taps + k + 8) * load8(history + k + 8);
  }
  if (k + 8 <= n) {
    a0 += load8(taps + k) * load8(history + k);
    k += 8;
  }
  for (std::size_t j = 0; k < n; ++k, ++j) a1[j] += taps[k] * history[k];
  return lane_sum8(a0 + a1);
}

inline float cab_dot_scalar(const float* taps, const float* history, std::size_t n) {
  float a0[8] = {};
  float a1[8] = {};
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    for (int j = 0; j < 8; ++j) a0[j] += taps[k + j] * history[k + j];
    for (int j = 0; j < 8; ++j) a1[j] += taps[k + 8 + j] * history[k + 8 + j];
  }
  if (k + 8 <= n) {
    for (int j = 0; j < 8; ++j) a0[j] += taps[k + j] * history[k + j];
    k += 8;
  }
  for (std::size_t j = 0; k < n; ++k, ++j) a1[j] += taps[k] * history[k];
  float s = a0[0] + a1[0];
  for (int j = 1; j < 8; ++j) s += a0[j] + a1[j];
  return s;
}

// acc += x h over n complex values held as separate real and imaginary parts: eight at a
// time, then one at a time (each lane alone, so the scalar twin gives the same bits).
[[gnu::always_inline]] inline void complex_mac(float* acc_re, float* acc_im, const float* x_re, const float* x_im,
                                               const float* h_re, const float* h_im, std::size_t n) {
  using namespace simd;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const f32x8 xr = load8(x_re + i), xi = load8(x_im + i), hr = load8(h_re + i), hi = load8(h_im + i);
    store8(acc_re + i, load8(acc_re + i) + (xr * hr - xi * hi));
    store8(acc_im + i, load8(acc_im + i) + (xr * hi + xi * hr));
  }
  for (; i < n; ++i) {
    acc_re[i] += x_re[i] * h_re[i] - x_im[i] * h_im[i];
    acc_im[i] += x_re[i] * h_im[i] + x_im[i] * h_re[i];
  }
}

inline void complex_mac_scalar(float* acc_re, float* acc_im, const float* x_re, const float* x_im, const float* h_re,
                               const float* h_im, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    acc_re[i] += x_re[i] * h_re[i] - x_im[i] * h_im[i];
    acc_im[i] += x_re[i] * h_im[i] + x_im[i] * h_re[i];
  }
}

}  // namespace brovane::dolvek::kernels
