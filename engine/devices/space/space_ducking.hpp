#pragma once
// Ducking of a wet signal by the dry one, shared by the echo and the reverb: a peak
// envelope of the dry input (0.5 ms attack, 40 ms release) asks for a reduction of up
// to 24 dB x duck (none below -45 dBFS, the full depth from -25 dBFS, linear in dB
// between), which follows with 8 ms attack and 250 ms release.
#include <cstddef>

#include "engine/dsp/kernels/state_guard.hpp"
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

// space_duck_run in parts, for callers that run its two recursions beside other work.
// kOff: the run clears the envelope and the reduction, every gain 1. kOn: every frame
// ducks; the same bits as space_duck_run come from envelope steps over the detector,
// kernels::duck_target_block over the envelopes, reduction steps over those targets with
// gain = 0 - reduction, then kernels::gain_from_db_block over the gains. kMixed: only
// space_duck_run.
enum class DuckRun { kOff, kOn, kMixed };
DuckRun space_duck_kind(const SpaceDucker& d, const float* duck, std::size_t m);

// A one-pole follower, its level in every lane: the rise coefficient when the goal is
// above the level, else the fall one. Both candidate steps are computed and one is picked
// by a mask in vector registers (noise would defeat a branch's prediction); the flush is a
// branch that a moving level almost never takes, off the chain from frame to frame. The
// lanes always agree, so lane 0's bits decide it.
struct DuckFollower {
  simd::f32x4 level, rise, fall;

  [[gnu::always_inline]] float step(float goal) {
    const simd::f32x4 g = simd::splat(goal);
    const simd::f32x4 diff = level - g;
    const simd::f32x4 rising = g + diff * rise;
    const simd::f32x4 falling = g + diff * fall;
    level = g > level ? rising : falling;
    if (!kernels::usable_scalar(level[0])) [[unlikely]] level = simd::splat(0.0f);
    return level[0];
  }
};

// The envelope's and the reduction's followers at their present levels.
inline DuckFollower space_duck_envelope(const SpaceDucker& d) {
  return {simd::splat(d.envelope), simd::splat(d.detect_attack), simd::splat(d.detect_release)};
}
inline DuckFollower space_duck_reduction(const SpaceDucker& d) {
  return {simd::splat(d.reduction), simd::splat(d.reduce_attack), simd::splat(d.reduce_release)};
}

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
