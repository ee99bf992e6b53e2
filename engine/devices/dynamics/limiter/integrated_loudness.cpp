/*
 * Measures a whole recording by feeding a LoudnessMeter one block at a time, collecting the mean
 * power of each run of four blocks, then averaging those powers twice, the second time over a
 * floor set by the first. A tail shorter than a block is left out.
 */
#include "engine/devices/dynamics/limiter/integrated_loudness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/devices/dynamics/limiter/loudness_meter.hpp"

namespace brovane {

double integrated_loudness(std::span<const float> left, std::span<const float> right, float sample_rate) {
  LoudnessMeter meter;
  loudness_prepare(meter, sample_rate);
  const std::size_t frames = std::min(left.size(), right.size());
  const std::size_t hop = meter.block_length;
  // The momentary reading after each finished 100 ms block is the mean power of the
  // newest 400 ms: the gating blocks, overlapping by three quarters.
  std::vector<double> powers;
  for (std::size_t at = 0; at + hop <= frames; at += hop) {
    loudness_process(meter, left.data() + at, right.data() + at, hop);
    if (meter.ring_filled < 4) continue;
    double sum = 0.0;
    // Adding kLoudnessBlocks before subtracting j keeps the unsigned index from wrapping below
    // zero when ring_pos is under 4.
    for (std::uint64_t j = 1; j <= 4; ++j) sum += meter.block_power[(meter.ring_pos + kLoudnessBlocks - j) % kLoudnessBlocks];
    powers.push_back(sum / 4.0);
  }
  const auto gated_mean = [&powers](double floor_lufs) {
    double sum = 0.0;
    std::size_t count = 0;
    for (double p : powers) {
      if (lufs_of_power(p) > floor_lufs) sum += p, ++count;
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
  };
  const double absolute = gated_mean(-70.0);
  if (absolute <= 0.0) return kSilentLufs;
  // A first mean of -20 LUFS puts the second floor at -30.
  return lufs_of_power(gated_mean(lufs_of_power(absolute) - 10.0));
}

}  // namespace brovane
