#pragma once
// The rig chain's inner arithmetic: the stage curve and the cabinet's sums, each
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

namespace detail {
// The head over G x 8 outputs from j, G accumulators side by side.
template <int G>
[[gnu::always_inline]] inline void cab_head_groups(float* y, const float* x, const float* h, std::size_t taps) {
  using namespace simd;
  f32x8 a[G];
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) a[g] = splat8(0.0f);
  for (std::size_t k = 0; k < taps; ++k) {
    const f32x8 t = splat8(h[k]);
    const float* p = x - k;
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) a[g] += t * load8(p + 8 * g);
  }
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) store8(y + 8 * g, a[g]);
}
}  // namespace detail

// The cabinet's direct-form head over n outputs: y[j] = sum over k < taps of h[k] x[j - k]
// (x[j] the newest input of output j, taps earlier inputs readable before x), each
// output summed in order of k from 0; outputs side by side in lanes, 64, 32 or eight at
// a time, the rest one at a time.
[[gnu::always_inline]] inline void cab_head(float* y, const float* x, std::size_t n, const float* h, std::size_t taps) {
  using namespace simd;
  std::size_t j = 0;
  for (; j + 64 <= n; j += 64) detail::cab_head_groups<8>(y + j, x + j, h, taps);
  for (; j + 32 <= n; j += 32) detail::cab_head_groups<4>(y + j, x + j, h, taps);
  for (; j + 8 <= n; j += 8) {
    f32x8 a = splat8(0.0f);
    for (std::size_t k = 0; k < taps; ++k) a += splat8(h[k]) * load8(x + j - k);
    store8(y + j, a);
  }
  for (; j < n; ++j) {
    float a = 0.0f;
    for (std::size_t k = 0; k < taps; ++k) a += h[k] * x[j - k];
    y[j] = a;
  }
}

inline void cab_head_scalar(float* y, const float* x, std::size_t n, const float* h, std::size_t taps) {
  for (std::size_t j = 0; j < n; ++j) {
    float a = 0.0f;
    for (std::size_t k = 0; k < taps; ++k) a += h[k] * x[j - k];
    y[j] = a;
  }
}

// The spectra of one partition level summed: acc[i] = sum over k < parts of X(k)[i] H(k)[i]
// over n complex bins held as separate real and imaginary parts, partition k's input
// spectrum at slot (newest - k) mod parts of `x_*` and its kernel at k of `h_*`, `n`
// values apart. Each bin sums in order of k from 0; bins side by side in lanes, 32 or
// eight at a time, the rest one at a time.
struct SpectraSum {
  const float* x_re;
  const float* x_im;
  const float* h_re;
  const float* h_im;
  std::size_t n, parts, newest;
};

namespace detail {
inline std::size_t older_slot(std::size_t slot, std::size_t parts) { return slot == 0 ? parts - 1 : slot - 1; }

inline void sum_bin(float* acc_re, float* acc_im, const SpectraSum& s, std::size_t i) {
  float re = 0.0f, im = 0.0f;
  std::size_t slot = s.newest;
  for (std::size_t k = 0; k < s.parts; ++k) {
    const std::size_t xo = slot * s.n + i, ho = k * s.n + i;
    re += s.x_re[xo] * s.h_re[ho] - s.x_im[xo] * s.h_im[ho];
    im += s.x_re[xo] * s.h_im[ho] + s.x_im[xo] * s.h_re[ho];
    slot = older_slot(slot, s.parts);
  }
  acc_re[i] = re;
  acc_im[i] = im;
}
}  // namespace detail

[[gnu::always_inline]] inline void sum_spectra(float* acc_re, float* acc_im, const SpectraSum& s) {
  using namespace simd;
  std::size_t i = 0;
  for (; i + 32 <= s.n; i += 32) {
    f32x8 re[4], im[4];
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) re[g] = im[g] = splat8(0.0f);
    std::size_t slot = s.newest;
    for (std::size_t k = 0; k < s.parts; ++k) {
      const std::size_t xo = slot * s.n + i, ho = k * s.n + i;
#pragma GCC unroll 4
      for (int g = 0; g < 4; ++g) {
        const f32x8 xr = load8(s.x_re + xo + 8 * g), xi = load8(s.x_im + xo + 8 * g);
        const f32x8 hr = load8(s.h_re + ho + 8 * g), hi = load8(s.h_im + ho + 8 * g);
        re[g] += xr * hr - xi * hi;
        im[g] += xr * hi + xi * hr;
      }
      slot = detail::older_slot(slot, s.parts);
    }
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) {
      store8(acc_re + i + 8 * g, re[g]);
      store8(acc_im + i + 8 * g, im[g]);
    }
  }
  for (; i + 8 <= s.n; i += 8) {
    f32x8 re = splat8(0.0f), im = re;
    std::size_t slot = s.newest;
    for (std::size_t k = 0; k < s.parts; ++k) {
      const std::size_t xo = slot * s.n + i, ho = k * s.n + i;
      const f32x8 xr = load8(s.x_re + xo), xi = load8(s.x_im + xo), hr = load8(s.h_re + ho), hi = load8(s.h_im + ho);
      re += xr * hr - xi * hi;
      im += xr * hi + xi * hr;
      slot = detail::older_slot(slot, s.parts);
    }
    store8(acc_re + i, re);
    store8(acc_im + i, im);
  }
  for (; i < s.n; ++i) detail::sum_bin(acc_re, acc_im, s, i);
}

inline void sum_spectra_scalar(float* acc_re, float* acc_im, const SpectraSum& s) {
  for (std::size_t i = 0; i < s.n; ++i) detail::sum_bin(acc_re, acc_im, s, i);
}

}  // namespace brovane::dolvek::kernels
