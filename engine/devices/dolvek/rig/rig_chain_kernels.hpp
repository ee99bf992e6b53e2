#pragma once
// The rig chain's inner arithmetic: the stage curve and the cabinet's dot product, each
// in a vector form and a scalar twin that performs the same operations in the same order
// (so the same bits).
#include <cmath>
#include <cstddef>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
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
  const float v = simd::smin(simd::smax(0.8f * u, -1.0f), 1.0f);
  const float c = 1.5f * v - 0.5f * (v * v * v);
  return (1.0f - h) * brovane::kernels::tanh_scalar(u) + h * c;
}

// stage_curve_scalar in eight lanes.
[[gnu::always_inline]] inline simd::f32x8 stage_curve8(simd::f32x8 u, float h) {
  using namespace simd;
  const f32x8 v = vmin8(vmax8(splat8(0.8f) * u, splat8(-1.0f)), splat8(1.0f));
  const f32x8 c = splat8(1.5f) * v - splat8(0.5f) * (v * v * v);
  return splat8(1.0f - h) * brovane::kernels::tanh8(u) + splat8(h) * c;
}

// y[i] = f(g x[i] + b) - f(b) over n values (n a multiple of 8), f(b) given as rest.
[[gnu::always_inline]] inline void stage_pass(float* y, const float* x, std::size_t n, float gain, float bias,
                                              float hardness, float rest) {
  using namespace simd;
  for (std::size_t i = 0; i < n; i += 8) {
    store8(y + i, stage_curve8(splat8(gain) * load8(x + i) + splat8(bias), hardness) - splat8(rest));
  }
}

// The sag's gain and the output drive over n values (n a multiple of 8):
// y = y / (1 + env 1.6 depth) as y x s with s that quotient, then tanh(d y) / d for d > 0.
[[gnu::always_inline]] inline void sag_drive_pass(float* y, float* gain, const float* env, std::size_t n, float depth,
                                                  float drive) {
  using namespace simd;
  for (std::size_t i = 0; i < n; i += 8) {
    const f32x8 s = splat8(1.0f) / (splat8(1.0f) + load8(env + i) * splat8(1.6f) * splat8(depth));
    f32x8 v = load8(y + i) * s;
    if (drive > 0.0f) v = brovane::kernels::tanh8(splat8(drive) * v) / splat8(drive);
    store8(y + i, v);
    store8(gain + i, s);
  }
}

// One stage: f(g x + b) - f(b), the bias's own value given as fb = f(b).
inline float stage_scalar(float x, float gain, float bias, float hardness, float fb) {
  return stage_curve_scalar(gain * x + bias, hardness) - fb;
}

// Sum over k < n of taps[k] x history[k]: four accumulators of eight lanes over the
// groups of 32, the groups of 8 left into the first, the last n mod 8 products summed in
// order apart; the accumulators added as (a0 + a1) + (a2 + a3), then halves folded
// (lanes i and i + 4, then i and i + 2, then 0 and 1), then the rest added.
[[gnu::always_inline]] inline float cab_dot(const float* taps, const float* history, std::size_t n) {
  using namespace simd;
  f32x8 a0 = splat8(0.0f), a1 = a0, a2 = a0, a3 = a0;
  std::size_t k = 0;
  for (; k + 32 <= n; k += 32) {
    a0 += load8(taps + k) * load8(history + k);
    a1 += load8(taps + k + 8) * load8(history + k + 8);
    a2 += load8(taps + k + 16) * load8(history + k + 16);
    a3 += load8(taps + k + 24) * load8(history + k + 24);
  }
  for (; k + 8 <= n; k += 8) a0 += load8(taps + k) * load8(history + k);
  float rest = 0.0f;
  for (; k < n; ++k) rest += taps[k] * history[k];
  const f32x8 s8 = (a0 + a1) + (a2 + a3);
  const f32x4 s4 = __builtin_shufflevector(s8, s8, 0, 1, 2, 3) + __builtin_shufflevector(s8, s8, 4, 5, 6, 7);
  const f32x4 s2 = s4 + __builtin_shufflevector(s4, s4, 2, 3, 0, 1);
  return (s2[0] + s2[1]) + rest;
}

inline float cab_dot_scalar(const float* taps, const float* history, std::size_t n) {
  float a[4][8] = {};
  std::size_t k = 0;
  for (; k + 32 <= n; k += 32) {
    for (int g = 0; g < 4; ++g) {
      for (int j = 0; j < 8; ++j) a[g][j] += taps[k + 8 * g + j] * history[k + 8 * g + j];
    }
  }
  for (; k + 8 <= n; k += 8) {
    for (int j = 0; j < 8; ++j) a[0][j] += taps[k + j] * history[k + j];
  }
  float rest = 0.0f;
  for (; k < n; ++k) rest += taps[k] * history[k];
  float s8[8], s4[4];
  for (int j = 0; j < 8; ++j) s8[j] = (a[0][j] + a[1][j]) + (a[2][j] + a[3][j]);
  for (int j = 0; j < 4; ++j) s4[j] = s8[j] + s8[j + 4];
  const float s2[2] = {s4[0] + s4[2], s4[1] + s4[3]};
  return (s2[0] + s2[1]) + rest;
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
