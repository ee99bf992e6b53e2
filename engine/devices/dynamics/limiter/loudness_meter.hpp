#pragma once
// Momentary and short-term loudness of a stereo signal: K-weighting, mean power over
// 100 ms blocks, and the means of the newest 4 blocks (400 ms) and of up to 30 (3 s),
// in LUFS, without gating.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/dsp/biquad.hpp"

namespace brovane {

inline constexpr std::size_t kLoudnessBlocks = 30;
inline constexpr float kSilentLufs = -120.0f;

struct LoudnessMeter {
  // shelf left, shelf right, high-pass left, high-pass right; pass-through until prepared
  std::array<BiquadSection, 4> k_weighting{};
  std::array<double, kLoudnessBlocks> block_power{};
  double power_sum = 0.0;
  std::uint64_t ring_pos = 0;
  std::uint64_t ring_filled = 0;  // at most kLoudnessBlocks
  std::uint32_t block_count = 0;
  std::uint32_t block_length = 4800;  // frames per block
  float momentary_lufs = kSilentLufs;
  float short_term_lufs = kSilentLufs;
};

// Designs the K-weighting at the rate, sets 100 ms blocks and clears the measurement.
void loudness_prepare(LoudnessMeter& m, float sample_rate);

// Clears the filter states, the blocks and both readings; filters and block length stay.
void loudness_reset(LoudnessMeter& m);

// Measures n frames.
void loudness_process(LoudnessMeter& m, const float* left, const float* right, std::size_t n);

// 10 log10(mean power) - 0.691, or kSilentLufs at or below a power of 1e-12.
float lufs_of_power(double mean_power);

}  // namespace brovane
