#pragma once
// The lane passes of the voice noise (noise_lanes.cpp) and what they share with the
// frame-by-frame passes of noise.cpp.
#include <cstddef>

#include "engine/devices/zarv/voice/noise.hpp"
#include "engine/devices/zarv/voice/pan_gains.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"

namespace brovane::zarv::noise_passes {

inline constexpr std::size_t kToneGroup = 16;  // four blocks of four frames

// The tone filter colour c takes: 0 none, -1 low-pass, +1 high-pass.
inline int tone_of(float c) { return c < -0.01f ? -1 : (c > 0.01f ? 1 : 0); }

// Pink's three one-poles b = keep b + take r, taken four frames at a time from the state
// q before the four, so the chain through b runs once a quad: with A = keep take r0 +
// take r1, frame 1 is keep^2 q + A, frame 2 keep b1 + take r2 and frame 3 keep^4 q +
// (keep^2 A + (keep take r2 + take r3)). Quads start at each chunk's first frame.
inline constexpr float kPinkKeep[3] = {0.99765f, 0.963f, 0.57f};
inline constexpr float kPinkTakeR[3] = {0.099046f, 0.2965164f, 1.0526913f};
inline constexpr float kPinkKeep2[3] = {kPinkKeep[0] * kPinkKeep[0], kPinkKeep[1] * kPinkKeep[1],
                                 kPinkKeep[2] * kPinkKeep[2]};
inline constexpr float kPinkKeep4[3] = {kPinkKeep2[0] * kPinkKeep2[0], kPinkKeep2[1] * kPinkKeep2[1],
                                 kPinkKeep2[2] * kPinkKeep2[2]};
inline constexpr float kPinkKeepTake[3] = {kPinkKeep[0] * kPinkTakeR[0], kPinkKeep[1] * kPinkTakeR[1],
                                    kPinkKeep[2] * kPinkTakeR[2]};

// White in four lanes a channel: the baseline build's pass and a narrowed width's.
void white_quads(ZarvNoiseState& st, int tone, float* left, float* right, std::size_t n);
// Pink before its tone filter and gains, for a narrowed width (AVX2 build).
BROVANE_TARGET_AVX2 void noise_pink_lanes(ZarvNoiseState& st, float* left, float* right, std::size_t n);
// White or pink at full width with its tone filter, pan and level (AVX2 build).
BROVANE_TARGET_AVX2 void noise_white_lanes(ZarvNoiseState& st, const ZarvNoiseSettings& s, bool fresh, float* left,
                                           float* right, std::size_t n);

}  // namespace brovane::zarv::noise_passes
