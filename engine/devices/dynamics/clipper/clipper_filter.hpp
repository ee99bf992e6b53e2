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

// Every tap stored in all four lanes, so that a pass over four frames multiplies without
// a shuffle; the one-frame passes read lane 0.
struct ClipperTapSets {
  // Sub-sample k = 1 .. 3 of base frame n: sum over j of interp[k-1][j] x d[n - j], with
  // interp[k-1][j] = 4 h[4j + k]; sub-sample 0 is interp_centre x d[n - 16].
  std::array<std::array<simd::f32x4, kClipperPhaseTaps>, 3> interp;
  simd::f32x4 interp_centre;
  // Base frame n from the sub-samples c_k of the 32 frames before it: decim_centre x
  // c_0[n - 16] plus the sum over k = 1 .. 3 and q of decim[k-1][q] x c_k[n - 32 + q],
  // with decim[k-1][q] = h[128 - 4q - k].
  std::array<std::array<simd::f32x4, kClipperPhaseTaps>, 3> decim;
  simd::f32x4 decim_centre;
};

ClipperTapSets clipper_tap_sets();

}  // namespace brovane
