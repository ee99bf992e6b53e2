#pragma once
// The transient shaper's passes: vector forms and their one-float-at-a-time `_scalar`
// twins, which give the same bits. The three envelopes run side by side in the lanes of
// one vector (one frame per step), the levels, amounts and targets over runs of frames,
// the gain smoothing frame by frame, and the powers of ten over runs again.
#include <array>
#include <cstddef>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::transient_kernels {

// The five one-pole coefficients at one sample rate.
struct ShaperCoeffs {
  float fast_attack;     // 0.3 ms
  float slow_attack;     // 18 ms
  float release;         // 60 ms, the fast and slow envelopes
  float sustain_release; // 450 ms
  float smoothing;       // 2 ms, the gain in dB
};

ShaperCoeffs shaper_coeffs(float sample_rate);

// The running state: envelopes {fast, slow, sustain} (linear peak) and the gain in dB.
struct ShaperState {
  std::array<float, 3> env;
  float gain_db;
};

// One run of n frames of the whole detector, from the peaks p to the smoothed gain in dB
// g (n values). Per frame: fast, slow and sustain move toward p (attack while below it,
// release otherwise), envelopes[i] = {fast, slow, sustain, sustain} after frame i; the
// target gain follows from the envelopes (gain_target_block); gain_db = t + (gain_db - t)
// x smoothing, g[i] = gain_db. States below the denormal guard or not finite become 0.
// The vector form interleaves the two recursions and the target pass by groups of four
// frames (envelopes of one group, targets of the group before, smoothing of the one
// before that); the scalar twin runs them one after the other.
void shape_run(ShaperState& s, const ShaperCoeffs& k, float attack_db, float sustain_db,
               const float* p, simd::f32x4* envelopes, float* g, std::size_t n);
void shape_run_scalar(ShaperState& s, const ShaperCoeffs& k, float attack_db, float sustain_db,
                      const float* p, simd::f32x4* envelopes, float* g, std::size_t n);

// target[i] = a x attack_db + s x sustain_db with F, S, H the envelopes of
// envelopes[i] = {fast, slow, sustain, -} in dB (floored at 1e-9),
// a = clamp((F - S) / 9, 0, 1) and s = clamp((H - F) / 9, 0, 1).
void gain_target_block(const simd::f32x4* envelopes, float* target, std::size_t n,
                       float attack_db, float sustain_db);
void gain_target_block_scalar(const simd::f32x4* envelopes, float* target, std::size_t n,
                              float attack_db, float sustain_db);

// With gain = 10^(gain_db[i] / 20) (exactly 1 at 0 dB): left[i] and right[i] times gain in
// place, and out_peak[i] = peak[i] x gain.
void apply_gain_block(const float* gain_db, float* left, float* right, const float* peak,
                      float* out_peak, std::size_t n);
void apply_gain_block_scalar(const float* gain_db, float* left, float* right, const float* peak,
                             float* out_peak, std::size_t n);

}  // namespace brovane::transient_kernels
