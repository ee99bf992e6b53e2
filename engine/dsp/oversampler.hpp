#pragma once
// Runs a non-linear stage at up to four times the sample rate behind a 12th-order
// Butterworth anti-aliasing low-pass (six biquad sections each way).
//
// Per base-rate sample x, for each sub-sample j in 0 .. factor-1:
//   u = oversampler_up(os, x, j != 0); v = stage(u); d = oversampler_down(os, v);
// and the output is the d of j = 0. Below factor 2 everything passes through.
#include <array>
#include <cstddef>

#include "engine/dsp/biquad.hpp"

namespace brovane {

inline constexpr std::size_t kOversamplerSections = 6;
inline constexpr std::size_t kMaxOversampling = 4;

struct Oversampler {
  std::size_t factor = 0;  // 1..4 once set; passes samples through below 2
  std::array<BiquadSection, kOversamplerSections> up{};
  std::array<BiquadSection, kOversamplerSections> down{};
  float sample_rate = 0.0f;  // base rate it was last set for
};

// Section Qs of a 12th-order Butterworth: 1 / (2 sin((2k - 1) pi / 24)), k = 1..6.
inline constexpr float kButterworth12Q[kOversamplerSections] = {3.8306487f, 1.3065629f, 0.8213397f,
                                                                0.6302361f, 0.5411961f, 0.5043145f};

// Factor 0 means 1, above 4 means 4. Same factor and rate: nothing changes and the
// filter states are kept. Otherwise the sections are redesigned at
// min(0.45 x rate, 22 kHz) on the oversampled stream and every state is cleared.
void oversampler_set_rate(Oversampler& os, float sample_rate, std::size_t factor);

inline float oversampler_up(Oversampler& os, float x, bool inserted_zero) {
  if (os.factor < 2) return x;
  // The gain of `factor` makes up for the inserted zeros; 1e-20 keeps states off denormals.
  float v = (inserted_zero ? 0.0f : x * static_cast<float>(os.factor)) + 1e-20f;
  for (BiquadSection& s : os.up) v = s.process(v);
  return v;
}

inline float oversampler_down(Oversampler& os, float x) {
  if (os.factor < 2) return x;
  float v = x + 1e-20f;
  for (BiquadSection& s : os.down) v = s.process(v);
  return v;
}

// A stereo pair's two oversamplers side by side, left in one lane and right in another,
// each lane performing oversampler_up's and oversampler_down's operations in their order
// (the same bits) with the filter states held in registers. Both of the same factor, 2
// or more (else each runs its channel one sample at a time).
// up: for each of n frames, the factor up-sampled values of each channel, times gain.
void oversampler_up_pair(Oversampler& left, Oversampler& right, const float* xl, const float* xr, std::size_t n,
                         float gain, float* ul, float* ur);
// down: factor x n values of each channel in; out[i] the output of frame i's phase `keep`.
void oversampler_down_pair(Oversampler& left, Oversampler& right, const float* vl, const float* vr, std::size_t n,
                           std::size_t keep, float* out_l, float* out_r);

}  // namespace brovane
