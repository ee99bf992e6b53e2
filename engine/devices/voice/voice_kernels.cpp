/*
 * Sums products to match one stretch of samples against shifted stretches of another, scales such
 * sums by energy, and finds the highest local peak of a curve. The wide versions spread the work
 * over lanes and the scalar twins do it in plain loops. Float sums depend on the order of
 * addition, so a changed order in one has to be matched in the other if their bits are to agree.
 * Nothing is kept between calls: results go to the caller, and normalise_lags overwrites its
 * input.
 */
#include "engine/devices/voice/voice_kernels.hpp"

#include <algorithm>

#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::kernels {

float dot_product(const float* a, const float* b, std::size_t n) {
  // Lanes 0..3 and 4..7 of the eight running sums, in two four-wide registers.
  simd::f32x4 lo = simd::splat(0.0f), hi = lo;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    lo += simd::load4(a + i) * simd::load4(b + i);
    hi += simd::load4(a + i + 4) * simd::load4(b + i + 4);
  }
  // Added strictly from lane 0 to lane 7, the order in which the scalar twin folds its
  // accumulators; a pairwise sum would round differently. With n = 19, two blocks of eight land
  // here and the last three products are added one by one.
  float s = lo[0] + lo[1] + lo[2] + lo[3] + hi[0] + hi[1] + hi[2] + hi[3];
  for (; i < n; ++i) s += a[i] * b[i];
  return s;
}

float dot_product_scalar(const float* a, const float* b, std::size_t n) {
  // Eight accumulators stand in for the eight lanes, so each one rounds as its lane does; a single
  // running sum would not.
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

// Takes t·c and c·c in one pass, so each block of c is loaded once for both. The sums stay in
// locals and reach tc and cc only at the end.
[[gnu::always_inline]] inline void dot_pair_body(const float* t, const float* c, std::size_t n, float& tc,
                                                 float& cc) {
  using simd::f32x8;
  f32x8 at = simd::splat8(0.0f), ac = at;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const f32x8 cv = simd::load8(c + i);
    at += simd::load8(t + i) * cv;
    ac += cv * cv;
  }
  float st = simd::lane_sum8(at), sc = simd::lane_sum8(ac);
  for (; i < n; ++i) {
    st += t[i] * c[i];
    sc += c[i] * c[i];
  }
  tc = st;
  cc = sc;
}
BROVANE_AVX2_DISPATCH(void, dot_pair, (const float* t, const float* c, std::size_t n, float& tc, float& cc),
                      (t, c, n, tc, cc))

void dot_pair_scalar(const float* t, const float* c, std::size_t n, float& tc, float& cc) {
  tc = dot_product_scalar(t, c, n);
  cc = dot_product_scalar(c, c, n);
}

// For each shift w below count, tc[w] is t against the n samples from c + w and cc[w] is the
// energy of those samples. Four shifts share each load of t. c must hold count + n - 1 samples,
// which is as far as the wide loads reach.
[[gnu::always_inline]] inline void dot_pairs_body(const float* t, const float* c, std::size_t count, std::size_t n,
                                                  float* tc, float* cc) {
  using simd::f32x8;
  std::size_t w = 0;
  for (; w + 4 <= count; w += 4) {
    const float* c0 = c + w;
    const f32x8 zero = simd::splat8(0.0f);
    f32x8 a0 = zero, a1 = zero, a2 = zero, a3 = zero, b0 = zero, b1 = zero, b2 = zero, b3 = zero;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const f32x8 tv = simd::load8(t + i);
      const f32x8 v0 = simd::load8(c0 + i), v1 = simd::load8(c0 + i + 1);
      const f32x8 v2 = simd::load8(c0 + i + 2), v3 = simd::load8(c0 + i + 3);
      a0 += tv * v0;
      a1 += tv * v1;
      a2 += tv * v2;
      a3 += tv * v3;
      b0 += v0 * v0;
      b1 += v1 * v1;
      b2 += v2 * v2;
      b3 += v3 * v3;
    }
    // Lane j of the eight sums into vector j, one sum a lane: 0..3 the four tc, 4..7 the cc.
    const f32x8 u0 = __builtin_shufflevector(a0, a1, 0, 8, 1, 9, 4, 12, 5, 13);
    const f32x8 u1 = __builtin_shufflevector(a0, a1, 2, 10, 3, 11, 6, 14, 7, 15);
    const f32x8 u2 = __builtin_shufflevector(a2, a3, 0, 8, 1, 9, 4, 12, 5, 13);
    const f32x8 u3 = __builtin_shufflevector(a2, a3, 2, 10, 3, 11, 6, 14, 7, 15);
    const f32x8 u4 = __builtin_shufflevector(b0, b1, 0, 8, 1, 9, 4, 12, 5, 13);
    const f32x8 u5 = __builtin_shufflevector(b0, b1, 2, 10, 3, 11, 6, 14, 7, 15);
    const f32x8 u6 = __builtin_shufflevector(b2, b3, 0, 8, 1, 9, 4, 12, 5, 13);
    const f32x8 u7 = __builtin_shufflevector(b2, b3, 2, 10, 3, 11, 6, 14, 7, 15);
    const f32x8 v0 = __builtin_shufflevector(u0, u2, 0, 1, 8, 9, 4, 5, 12, 13);  // lanes 0 | 4
    const f32x8 v1 = __builtin_shufflevector(u0, u2, 2, 3, 10, 11, 6, 7, 14, 15);  // 1 | 5
    const f32x8 v2 = __builtin_shufflevector(u1, u3, 0, 1, 8, 9, 4, 5, 12, 13);  // 2 | 6
    const f32x8 v3 = __builtin_shufflevector(u1, u3, 2, 3, 10, 11, 6, 7, 14, 15);  // 3 | 7
    const f32x8 v4 = __builtin_shufflevector(u4, u6, 0, 1, 8, 9, 4, 5, 12, 13);
    const f32x8 v5 = __builtin_shufflevector(u4, u6, 2, 3, 10, 11, 6, 7, 14, 15);
    const f32x8 v6 = __builtin_shufflevector(u5, u7, 0, 1, 8, 9, 4, 5, 12, 13);
    const f32x8 v7 = __builtin_shufflevector(u5, u7, 2, 3, 10, 11, 6, 7, 14, 15);
    // The low halves bring in lanes 0 to 3 and the high halves below lanes 4 to 7, so every sum is
    // folded in the lane order of dot_product_scalar. From here on, sum holds the four tc in its
    // low half and the four cc in its high half.
    f32x8 sum = __builtin_shufflevector(v0, v4, 0, 1, 2, 3, 8, 9, 10, 11);
    sum += __builtin_shufflevector(v1, v5, 0, 1, 2, 3, 8, 9, 10, 11);
    sum += __builtin_shufflevector(v2, v6, 0, 1, 2, 3, 8, 9, 10, 11);
    sum += __builtin_shufflevector(v3, v7, 0, 1, 2, 3, 8, 9, 10, 11);
    sum += __builtin_shufflevector(v0, v4, 4, 5, 6, 7, 12, 13, 14, 15);
    sum += __builtin_shufflevector(v1, v5, 4, 5, 6, 7, 12, 13, 14, 15);
    sum += __builtin_shufflevector(v2, v6, 4, 5, 6, 7, 12, 13, 14, 15);
    sum += __builtin_shufflevector(v3, v7, 4, 5, 6, 7, 12, 13, 14, 15);
    // The four floats at c0 + i are sample i of the four shifts, so one product of eight lanes
    // extends every tc by t[i] times c and every cc by c squared.
    for (; i < n; ++i) {
      const simd::f32x4 cv = simd::load4(c0 + i);
      const simd::f32x4 tv = simd::splat(t[i]);
      sum += __builtin_shufflevector(tv, cv, 0, 1, 2, 3, 4, 5, 6, 7) * __builtin_shufflevector(cv, cv, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    for (int k = 0; k < 4; ++k) {
      tc[w + k] = sum[k];
      cc[w + k] = sum[4 + k];
    }
  }
  // The shifts left over from the groups of four: with count = 6, shifts 4 and 5.
  for (; w < count; ++w) dot_pair_body(t, c + w, n, tc[w], cc[w]);
}
BROVANE_AVX2_DISPATCH(void, dot_pairs,
                      (const float* t, const float* c, std::size_t count, std::size_t n, float* tc, float* cc),
                      (t, c, count, n, tc, cc))

void dot_pairs_scalar(const float* t, const float* c, std::size_t count, std::size_t n, float* tc,
                      float* cc) {
  for (std::size_t w = 0; w < count; ++w) dot_pair_scalar(t, c + w, n, tc[w], cc[w]);
}

namespace {

// One accumulator, in order of i, because each lag in correlate_lags_body has a single lane to
// itself. The eight-way split of dot_product would round differently.
float running_dot(const float* a, const float* b, std::size_t n) {
  float s = 0.0f;
  for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

// Lane j of an eight-lag group starting at lag L holds lag L + 7 - j, so that the lagged
// samples of one step are one contiguous load. Four groups (32 lags) share each broadcast
// of x[i]; eight-wide vectors are one register each with AVX2 (chosen at run time), two
// on SSE. Every lane is its lag's running sum in order of i, whatever the width.
[[gnu::always_inline]] inline void correlate_lags_body(const float* x, const float* frame, std::size_t hi,
                                                       std::size_t lo, std::size_t count, std::size_t window,
                                                       float* out) {
  using simd::f32x8;
  std::size_t k = 0;
  for (; k + 32 <= count; k += 32) {
    // Needs hi >= lo + count - 1, or the unsigned offset wraps. With hi = 1200, lo = 100 and k =
    // 0, a is frame + 1093: lane 7 starts at frame[1100], lag 100, and lane 0 at frame[1093], lag
    // 107. Each step of 8 further down gives the next eight lags.
    const float* a = frame + (hi - (lo + k) - 7);
    f32x8 acc0 = simd::splat8(0.0f), acc1 = acc0, acc2 = acc0, acc3 = acc0;
    for (std::size_t i = 0; i < window; ++i) {
      const float xi = x[i];  // a scalar operand is broadcast (one instruction)
      acc0 += xi * simd::load8(a + i);
      acc1 += xi * simd::load8(a + i - 8);
      acc2 += xi * simd::load8(a + i - 16);
      acc3 += xi * simd::load8(a + i - 24);
    }
    // Higher lanes hold smaller lags, so the lanes are written back reversed.
    for (std::size_t j = 0; j < 8; ++j) {
      out[k + 7 - j] = acc0[j];
      out[k + 15 - j] = acc1[j];
      out[k + 23 - j] = acc2[j];
      out[k + 31 - j] = acc3[j];
    }
  }
  // Eight at a time; the last group ends at the last lag, redoing a few (the same sums).
  while (k < count && count >= 8) {
    // With count = 45 and k = 40 this steps back to 37, so lags 37 to 39 are computed twice and k
    // ends exactly on count.
    k = std::min(k, count - 8);
    const float* a = frame + (hi - (lo + k) - 7);
    f32x8 acc = simd::splat8(0.0f);
    for (std::size_t i = 0; i < window; ++i) acc += x[i] * simd::load8(a + i);
    for (std::size_t j = 0; j < 8; ++j) out[k + 7 - j] = acc[j];
    k += 8;
  }
  // Has work only when count is below 8, where a full group would not fit.
  for (; k < count; ++k) out[k] = running_dot(x, frame + (hi - (lo + k)), window);
}
BROVANE_AVX2_DISPATCH(void, correlate_lags,
                      (const float* x, const float* frame, std::size_t hi, std::size_t lo, std::size_t count,
                       std::size_t window, float* out),
                      (x, frame, hi, lo, count, window, out))

void correlate_lags_scalar(const float* x, const float* frame, std::size_t hi, std::size_t lo,
                           std::size_t count, std::size_t window, float* out) {
  for (std::size_t k = 0; k < count; ++k) out[k] = running_dot(x, frame + (hi - (lo + k)), window);
}

// A peak must exceed its left neighbour and be no lower than its right one, so a flat top counts
// at its first sample: in 0.1, 0.5, 0.5, 0.2 only index 1 qualifies. The two end samples lack a
// neighbour and are not candidates. Without a positive peak the result is 0.
float highest_peak(const float* r, std::size_t count) {
  using namespace simd;
  std::size_t k = 1;
  float best = 0.0f;
  if (count >= 6) {
    f32x4 m = splat(0.0f);
    // The right-neighbour load ends at r[k + 4], hence the bound of k + 5.
    for (; k + 5 <= count; k += 4) {
      const f32x4 b = load4(r + k);
      const i32x4 peak = (b > load4(r + k - 1)) & (b >= load4(r + k + 1));
      // Lanes that are not peaks are masked to zero, which cannot raise a maximum that starts at
      // zero.
      m = vmax((f32x4)((i32x4)b & peak), m);
    }
    for (int lane = 0; lane < 4; ++lane) best = smax(m[lane], best);
  }
  for (; k + 1 < count; ++k) {
    const bool peak = (r[k] > r[k - 1]) & (r[k] >= r[k + 1]);
    best = smax(peak ? r[k] : 0.0f, best);
  }
  return best;
}

float highest_peak_scalar(const float* r, std::size_t count) {
  float best = 0.0f;
  // Written as k + 1 < count because count - 1 would wrap for an empty curve.
  for (std::size_t k = 1; k + 1 < count; ++k) {
    if (r[k] > r[k - 1] && r[k] >= r[k + 1]) best = std::max(best, r[k]);
  }
  return best;
}

// Twice the correlation over the sum of both energies: 1 for identical stretches, as in 2 * 3 / (3
// + 3), and less when their levels differ. The tiny term turns silence into 0 instead of 0 / 0.
void normalise_lags(float* corr, const float* energy, float e0, std::size_t n) {
  using namespace simd;
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    store4(corr + k, splat(2.0f) * load4(corr + k) / (splat(e0) + load4(energy + k) + splat(1e-12f)));
  }
  for (; k < n; ++k) corr[k] = 2.0f * corr[k] / (e0 + energy[k] + 1e-12f);
}

void normalise_lags_scalar(float* corr, const float* energy, float e0, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) corr[k] = 2.0f * corr[k] / (e0 + energy[k] + 1e-12f);
}

// Reads exactly eight values from each array and adds the products in index order, starting from
// the first product.
float dot8_scalar(const float* taps, const float* x) {
  float s = taps[0] * x[0];
  for (std::size_t k = 1; k < 8; ++k) s += taps[k] * x[k];
  return s;
}

}  // namespace brovane::kernels
