#pragma once
// The multiband compressor's crossovers. A crossover pair is four sections per channel
// (low-pass 1, low-pass 2, high-pass 1, high-pass 2) at one frequency; its low output is
// the two low-passes in series, its high output the two high-passes (fourth-order
// Linkwitz-Riley: their sum is an all-pass). Both channels of a pair sit in the lanes of
// two BiquadLanes: {left low-pass, right low-pass, left high-pass, right high-pass} for the
// first and the second sections.
//
// The input tree splits each channel at the low frequency, splits the part above it at
// the high frequency, and runs the low band through a pair at the high frequency whose
// two outputs are added back (an all-pass that keeps the low band in phase with the
// others). The key tree splits the sidechain key by the same two frequencies.
//
// Every kCrossoverCheckPeriod frames of the running count the section states are settled:
// states below the denormal guard or not finite are cleared, so silence ends in zeros and
// a NaN does not stay. The checks follow the frame count, not the blocks.
#include <cstddef>
#include <cstdint>

#include "engine/dsp/biquad.hpp"
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

inline constexpr std::uint32_t kCrossoverCheckPeriod = 32;

struct CrossoverPair {
  BiquadLanes first;
  BiquadLanes second;
};

struct InputTree {
  CrossoverPair split_low;    // at the low frequency, on the input
  CrossoverPair split_high;   // at the high frequency, on the input above the low frequency
  CrossoverPair low_allpass;  // at the high frequency, on the low band
};

struct KeyTree {
  CrossoverPair split_low;   // at the low frequency, on the key
  CrossoverPair split_high;  // at the high frequency, on the key above the low frequency
};

// Both channels of a pair designed at `frequency` (Q 0.7071); states stay.
void design_crossover(CrossoverPair& pair, float sample_rate, float frequency);
void clear_crossover(CrossoverPair& pair);

// One vector per frame from the input tree: low_parts {low all-pass low output left,
// right, its high output left, right} (the low band is the sum of the two halves) and
// mid_high {mid left, mid right, high left, high right}.
struct InputFrames {
  simd::f32x4* low_parts;
  simd::f32x4* mid_high;
};

// One vector per frame from the key tree: low_rest {low left, low right, above the low
// frequency left, right} and mid_high {mid left, mid right, high left, high right}.
struct KeyFrames {
  simd::f32x4* low_rest;
  simd::f32x4* mid_high;
};

// Frames [0, n) of the input (and, with a key tree, of the key) through the trees.
// `phase` counts the frames since the last check and is carried from block to block.
// The sections run as a four-stage pipeline, each stage on a different frame.
void split_frames(InputTree& input, std::uint32_t& phase, const float* left, const float* right,
                  const InputFrames& out, std::size_t n);
void split_frames(InputTree& input, KeyTree& key, std::uint32_t& phase, const float* left,
                  const float* right, const float* key_left, const float* key_right,
                  const InputFrames& out, const KeyFrames& key_out, std::size_t n);

// The same, section by section through BiquadSection::process, frame by frame; key may be
// null (then its arguments are not read).
void split_frames_scalar(InputTree& input, KeyTree* key, std::uint32_t& phase, const float* left,
                         const float* right, const float* key_left, const float* key_right,
                         const InputFrames& out, const KeyFrames& key_out, std::size_t n);

}  // namespace brovane
