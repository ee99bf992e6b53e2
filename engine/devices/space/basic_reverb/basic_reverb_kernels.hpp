#pragma once
// The basic reverb's passes over a run of frames shorter than every buffer, so that each
// buffer's reads in the run see only values written before it: vector forms and their
// one-frame-at-a-time `_scalar` twins, which give the same bits.
#include <array>
#include <cstddef>

#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

inline constexpr std::size_t kReverbCombLanes = 16;  // eight combs a channel

// sum[t] = 0 + rows[0][t] + rows[1][t] + ... (in row order), for `count` rows of n frames.
void comb_sum_block(const float* const* rows, std::size_t count, float* sum, std::size_t n);
// The scalar form reads rows from frame `offset` on.
void comb_sum_block_scalar(const float* const* rows, std::size_t count, float* sum,
                           std::size_t n, std::size_t offset = 0);

struct CombFeedback {
  float* const* rows;  // rows[c]: comb c's buffer at its position
  const float* x;      // the combs' input
  float feedback;
  float damp;
};

// The sixteen combs over n frames: each comb's n values are read (its outputs), its
// damping store moves as store = out x (1 - damp) + store x damp, and x[t] + store x
// feedback is written back (0 when tiny or a NaN). stores[k] lane j is comb 4k + j.
// In the same loop, so that the two recursions overlap, the low-cut filters wet_l and
// wet_r in place (lane 0 left, lane 1 right).
void comb_feedback_block(std::array<simd::f32x4, 4>& stores, const CombFeedback& combs,
                         BiquadLanes& low_cut, float* wet_l, float* wet_r, std::size_t n);
void comb_feedback_block_scalar(std::array<simd::f32x4, 4>& stores, const CombFeedback& combs,
                                BiquadLanes& low_cut, float* wet_l, float* wet_r,
                                std::size_t n);

// One all-pass over n frames of s in place: b = buffer[t]; buffer[t] = s + b x 0.5 (0 when
// tiny or a NaN); s = b - s.
void allpass_block(float* buffer, float* s, std::size_t n);
void allpass_block_scalar(float* buffer, float* s, std::size_t n);

struct ReverbMix {
  float wet1;  // 0.5 + width / 2
  float wet2;  // 0.5 - width / 2
  float mix;
};

// The width matrix and the dry/wet mix in place: m_l = wet_l x wet1 + wet_r x wet2, m_r =
// wet_r x wet1 + wet_l x wet2, left = left x (1 - mix) + m_l x mix x 3 (right alike);
// level[t] = max(|m_l|, |m_r|) x 3. Returns whether every output is finite.
bool reverb_mix_block(float* left, float* right, const float* wet_l, const float* wet_r,
                      const ReverbMix& m, float* level, std::size_t n);
bool reverb_mix_block_scalar(float* left, float* right, const float* wet_l, const float* wet_r,
                             const ReverbMix& m, float* level, std::size_t n);

}  // namespace brovane
