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

// Envelopes over the peaks p[0, ne): for each frame fast, slow and sustain move toward p
// (attack when below it, release otherwise), and frames[i] = {fast, slow, sustain,
// sustain} after frame i. In the same loop, the gain smoothing over the targets
// g[0, ng): gain_db = t + (gain_db - t) x smoothing, g[i] = gain_db. The two recursions
// do not depend on each other; callers run the smoothing one group behind. States below
// the denormal guard or not finite become 0.
void envelope_and_smoothing(ShaperState& s, const ShaperCoeffs& k, const float* p,
                            simd::f32x4* frames, std::size_t ne, float* g, std::size_t ng);
void envelope_and_smoothing_scalar(ShaperState& s, const ShaperCoeffs& k, const float* p,
                                   simd::f32x4* frames, std::size_t ne, float* g, std::size_t ng);

// target[i] = a x attack_db + s x sustain_db with F, S, H the envelopes in dB (floored at
// 1e-9), a = clamp((F - S) / 9, 0, 1) and s = clamp((H - F) / 9, 0, 1).
void gain_target_block(const float* fast, const float* slow, const float* sustain, float* target,
                       std::size_t n, float attack_db, float sustain_db);
void gain_target_block_scalar(const float* fast, const float* slow, const float* sustain,
                              float* target, std::size_t n, float attack_db, float sustain_db);

// out[i] = 10^(gain_db[i] / 20); exactly 1 at 0 dB. out may be gain_db.
void gain_block(const float* gain_db, float* out, std::size_t n);
void gain_block_scalar(const float* gain_db, float* out, std::size_t n);

}  // namespace brovane::transient_kernels
