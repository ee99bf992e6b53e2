/*
 * Splits stereo blocks into mid and side, applies width and trim in place, and gathers the peaks
 * and weighted products that metering needs. side_block makes the input of the side high-pass; the
 * filtered result comes back to the mix through ImagerMix, or a null pointer makes the mix derive
 * the side itself. The mix also writes mid and side, which the weighted sums then read next to the
 * trimmed outputs. No state is held here, and vector and scalar forms keep the same order of
 * operations so that their rounding agrees.
 */
#include "engine/devices/modulation/imager/imager_kernels.hpp"

#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f64x2.hpp"

namespace brovane {
namespace {

using simd::f32x4;
using simd::f64x2;

// One frame of the mix in doubles, shared by the tails and the scalar twin.
inline void mix_frame(float& left, float& right, const ImagerMix& m, const float* fs,
                      std::size_t i, float& mid_out, float& side_out) {
  // Both inputs are copied first because left and right are overwritten below. With left 1, right
  // 0.5, width 2, gain 1 and no filter, mid is 0.75 and side 0.25 x 2 = 0.5, giving 1.25 and 0.25.
  const double l = left;
  const double r = right;
  const double mid = (l + r) * 0.5;
  // Only the side is ever filtered. Where the high-pass has removed it, both outputs equal mid x
  // gain, which is what makes the lows mono.
  const double raw = fs != nullptr ? static_cast<double>(fs[i]) : (l - r) * 0.5;
  const double side = raw * static_cast<double>(m.width);
  const double g = m.gain;
  left = static_cast<float>((mid + side) * g);
  right = static_cast<float>((mid - side) * g);
  mid_out = static_cast<float>(mid);
  side_out = static_cast<float>(side);
}

// Sums of a[i] b[i] w[i] in four lanes (frame i in lane i % 4), then the lanes in order.
inline float fold_lanes(f32x4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

}  // namespace

void side_block(const float* left, const float* right, float* side, std::size_t n) {
  using namespace simd;
  for (std::size_t i = 0; i < n; i += 4) {
    store_at(side, i, n, (load_at(left, i, n) - load_at(right, i, n)) * splat(0.5f));
  }
}

void side_block_scalar(const float* left, const float* right, float* side, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) side[i] = (left[i] - right[i]) * 0.5f;
}

void imager_mix_block(float* left, float* right, const ImagerMix& m, float* mid, float* side,
                      std::size_t n) {
  const f64x2 half = {0.5, 0.5};
  const f64x2 w = {static_cast<double>(m.width), static_cast<double>(m.width)};
  const f64x2 g = {static_cast<double>(m.gain), static_cast<double>(m.gain)};
  std::size_t i = 0;
  // Two doubles fill a vector, so an odd n leaves one frame for mix_frame. Its steps must stay in
  // the same order as these, or that last frame would round differently.
  for (; i + 2 <= n; i += 2) {
    const f64x2 l = simd::widen2(left + i);
    const f64x2 r = simd::widen2(right + i);
    const f64x2 md = (l + r) * half;
    const f64x2 raw = m.filtered_side != nullptr ? simd::widen2(m.filtered_side + i) : (l - r) * half;
    const f64x2 s = raw * w;
    simd::narrow2(left + i, (md + s) * g);
    simd::narrow2(right + i, (md - s) * g);
    // Stored without the gain, so the mid and side energies do not include the output trim.
    simd::narrow2(mid + i, md);
    simd::narrow2(side + i, s);
  }
  for (; i < n; ++i) mix_frame(left[i], right[i], m, m.filtered_side, i, mid[i], side[i]);
}

void imager_mix_block_scalar(float* left, float* right, const ImagerMix& m, float* mid,
                             float* side, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    mix_frame(left[i], right[i], m, m.filtered_side, i, mid[i], side[i]);
  }
}

float abs_peak(float start, const float* v, std::size_t n) {
  using namespace simd;
  f32x4 m = splat(start);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) m = vmax(vabs(load4(v + i)), m);
  // The lanes started at `start` too, so a block shorter than four frames still folds correctly
  // before the tail is added.
  float best = start;
  for (int lane = 0; lane < 4; ++lane) best = smax(m[lane], best);
  for (; i < n; ++i) best = smax(sabs(v[i]), best);
  return best;
}

float abs_peak_scalar(float start, const float* v, std::size_t n) {
  float best = start;
  for (std::size_t i = 0; i < n; ++i) best = simd::smax(simd::sabs(v[i]), best);
  return best;
}

ImagerSums imager_weighted_sums(const float* left, const float* right, const float* mid,
                                const float* side, const float* weight, std::size_t n) {
  using namespace simd;
  f32x4 lr = splat(0.0f), ll = lr, rr = lr, mm = lr, ss = lr;
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 w = load_at(weight, i, n);
    const f32x4 l = load_at(left, i, n);
    const f32x4 r = load_at(right, i, n);
    const f32x4 md = load_at(mid, i, n);
    const f32x4 sd = load_at(side, i, n);
    lr += (l * r) * w;
    ll += (l * l) * w;
    rr += (r * r) * w;
    mm += (md * md) * w;
    ss += (sd * sd) * w;
  }
  return {fold_lanes(lr), fold_lanes(ll), fold_lanes(rr), fold_lanes(mm), fold_lanes(ss)};
}

ImagerSums imager_weighted_sums_scalar(const float* left, const float* right, const float* mid,
                                       const float* side, const float* weight, std::size_t n) {
  // Float sums depend on their order, so this form keeps four partial sums per product like the
  // vector lanes. For n = 6, frames 0 and 4 go to sum 0, frames 1 and 5 to sum 1, and frames 2 and
  // 3 to sums 2 and 3.
  float acc[5][4] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = i % 4;
    acc[0][k] += (left[i] * right[i]) * weight[i];
    acc[1][k] += (left[i] * left[i]) * weight[i];
    acc[2][k] += (right[i] * right[i]) * weight[i];
    acc[3][k] += (mid[i] * mid[i]) * weight[i];
    acc[4][k] += (side[i] * side[i]) * weight[i];
  }
  ImagerSums s;
  // The same pairing as fold_lanes; adding the four from left to right could change the last bits.
  for (int j = 0; j < 5; ++j) s[j] = (acc[j][0] + acc[j][1]) + (acc[j][2] + acc[j][3]);
  return s;
}

}  // namespace brovane
