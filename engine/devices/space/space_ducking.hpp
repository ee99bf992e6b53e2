#pragma once
// Ducking of a wet signal by the dry one, shared by the echo and the reverb: a peak
// envelope of the dry input (0.5 ms attack, 40 ms release) asks for a reduction of up
// to 24 dB x duck (none below -45 dBFS, the full depth from -25 dBFS, linear in dB
// between), which follows with 8 ms attack and 250 ms release.
#include <cstddef>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

struct SpaceDucker {
  float envelope = 0.0f;   // linear
  float reduction = 0.0f;  // dB, 0 or positive
  float detect_attack = 0.0f;
  float detect_release = 0.0f;
  float reduce_attack = 0.0f;
  float reduce_release = 0.0f;
};

// The four one-pole coefficients at a sample rate.
void space_ducker_prepare(SpaceDucker& d, float sample_rate);

// The gains of m frames for the dry peaks `detector` and the duck amounts `duck`; `work`
// is scratch of m floats. A frame whose duck is at most 0.0001 while no reduction of
// 0.001 dB or more is releasing clears the envelope and the reduction and gets gain 1.
void space_duck_run(SpaceDucker& d, const float* detector, const float* duck, float* work,
                    float* gain, std::size_t m);

namespace kernels {

// The reduction in dB that an envelope asks for at a duck amount.
simd::f32x4 duck_target4(simd::f32x4 envelope, simd::f32x4 duck);
float duck_target_scalar(float envelope, float duck);
// out[i] = duck_target(envelope[i], duck[i]); out may be the envelope run.
void duck_target_block(const float* envelope, const float* duck, float* out, std::size_t n);
void duck_target_block_scalar(const float* envelope, const float* duck, float* out,
                              std::size_t n);
// 10^(-reduction / 20).
float duck_gain_scalar(float reduction_db);

}  // namespace kernels
}  // namespace brovane
