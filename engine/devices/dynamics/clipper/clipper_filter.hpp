#pragma once
// The clipper's 4x resampling filter: one 129-tap Kaiser-windowed sinc low-pass at the
// 4x rate with its cut-off at the base-rate Nyquist frequency (beta 7.9, unit gain at
// DC), split into the polyphase sets the interpolator and the decimator run.
//
// Taps at a multiple of four from the centre are exactly 0, so phase 0 of the
// interpolator is a pure delay of 16 base samples and a quarter of the decimation taps
// drop out. The decimator is centred on the phase-0 sub-sample: with the interpolator
// it delays by exactly 32 base samples.
#include <array>
#include <cstddef>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

inline constexpr std::size_t kClipperTaps = 129;
inline constexpr std::size_t kClipperPhaseTaps = 32;  // nonzero taps of phases 1 .. 3
inline constexpr std::size_t kClipperFilterDelay = 16;  // base samples, each direction

// The prototype h[0 .. 128] (computed in double precision, stored in single).
std::array<float, kClipperTaps> clipper_prototype();

// The polyphase sets, each tap stored in all four lanes so that a pass over four frames
// multiplies without a shuffle (the one-frame passes read lane 0). The prototype is
// symmetric, so sub-samples 1 and 3 are mirror images and sub-sample 2 is symmetric:
// each set pairs the inputs that share a tap and halves the products.
inline constexpr std::size_t kClipperHalfTaps = kClipperPhaseTaps / 2;

struct ClipperTapSets {
  // Interpolation, base frame n, x_j = d[n - j], with p_k[j] = 4 h[4j + k]:
  // sub-sample 1 = S + T and 3 = S - T, S = sum of interp_even[j] (x_j + x_31-j) and
  // T = sum of interp_odd[j] (x_j - x_31-j) over j < 16, interp_even = (p_1[j] +
  // p_1[31-j]) / 2 and interp_odd = (p_1[j] - p_1[31-j]) / 2; sub-sample 2 = sum of
  // interp_mid[j] (x_j + x_31-j), interp_mid = p_2[j]; sub-sample 0 = interp_centre x_16.
  std::array<simd::f32x4, kClipperHalfTaps> interp_even;
  std::array<simd::f32x4, kClipperHalfTaps> interp_odd;
  std::array<simd::f32x4, kClipperHalfTaps> interp_mid;
  simd::f32x4 interp_centre;
  // Decimation, base frame n from the clipped sub-samples c_k[m] of frames m = n - 32 ..
  // n - 1 (q = m - n + 32): the sum over q of decim_outer[q] (c_1[q] + c_3[31 - q]), with
  // decim_outer[q] = h[127 - 4q]; the sum over q < 16 of decim_mid[q] (c_2[q] +
  // c_2[31 - q]), decim_mid[q] = h[126 - 4q]; and decim_centre x c_0[16] (h[64]).
  std::array<simd::f32x4, kClipperPhaseTaps> decim_outer;
  std::array<simd::f32x4, kClipperHalfTaps> decim_mid;
  simd::f32x4 decim_centre;
};

ClipperTapSets clipper_tap_sets();

}  // namespace brovane
