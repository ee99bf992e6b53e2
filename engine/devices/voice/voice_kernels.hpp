#pragma once
// Vector passes of the voice devices, each with a scalar twin that gives the same bits:
// the correlation and energy sums of the pitch detector and the mark search, and the
// eight-tap interpolated read of a grain.
#include <cstddef>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

// sum a[i] b[i] over n values: eight running sums (one per lane, over i = 8j + lane),
// added in lane order, then the tail of fewer than eight products one by one.
float dot_product(const float* a, const float* b, std::size_t n);
float dot_product_scalar(const float* a, const float* b, std::size_t n);

// dot_product(t, c, n) and dot_product(c, c, n), with its bits, in one pass over c (eight
// lanes in one register with AVX2 where the machine has it).
void dot_pair(const float* t, const float* c, std::size_t n, float& tc, float& cc);
void dot_pair_scalar(const float* t, const float* c, std::size_t n, float& tc, float& cc);

// dot_pair over the windows c + w of one run (w < count): tc[w] and cc[w]. The vector pass
// takes four windows at once and turns their lanes into one sum each by a transpose, the
// lanes still added in order.
void dot_pairs(const float* t, const float* c, std::size_t count, std::size_t n, float* tc, float* cc);
void dot_pairs_scalar(const float* t, const float* c, std::size_t count, std::size_t n, float* tc,
                      float* cc);

// The correlation of x[0, window) with the segments frame[hi - lag, hi - lag + window) for
// `count` lags from `lo` (lo + count - 1 <= hi): out[k] = sum over i of x[i] frame[hi - lo
// - k + i], each a plain running sum in order of i. The vector pass keeps 32 lags in
// flight, one lane each (eight-wide with AVX2 where the machine has it).
void correlate_lags(const float* x, const float* frame, std::size_t hi, std::size_t lo,
                    std::size_t count, std::size_t window, float* out);
void correlate_lags_scalar(const float* x, const float* frame, std::size_t hi, std::size_t lo,
                           std::size_t count, std::size_t window, float* out);

// The highest local peak of r[0, count): the largest r[k] (0 < k < count - 1) with
// r[k] > r[k - 1] and r[k] >= r[k + 1], or 0 when none is above 0. No branch per lag.
float highest_peak(const float* r, std::size_t count);
float highest_peak_scalar(const float* r, std::size_t count);

// corr[k] = 2 corr[k] / (e0 + energy[k] + 1e-12) over n lags.
void normalise_lags(float* corr, const float* energy, float e0, std::size_t n);
void normalise_lags_scalar(float* corr, const float* energy, float e0, std::size_t n);

// sum taps[k] x[k] over eight values, the products added in order k = 0..7, for two
// channels at once (the eight taps of one grain read).
inline void dot8_stereo(const float* taps, const float* l, const float* r, float& out_l,
                        float& out_r) {
  using simd::f32x4;
  const f32x4 t0 = simd::load4(taps), t1 = simd::load4(taps + 4);
  const f32x4 l0 = t0 * simd::load4(l), l1 = t1 * simd::load4(l + 4);
  const f32x4 r0 = t0 * simd::load4(r), r1 = t1 * simd::load4(r + 4);
  out_l = l0[0] + l0[1] + l0[2] + l0[3] + l1[0] + l1[1] + l1[2] + l1[3];
  out_r = r0[0] + r0[1] + r0[2] + r0[3] + r1[0] + r1[1] + r1[2] + r1[3];
}
float dot8_scalar(const float* taps, const float* x);

}  // namespace brovane::kernels
