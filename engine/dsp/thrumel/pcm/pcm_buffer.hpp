#pragma once
// Decoded audio kept compact for the sample players: 16-bit samples with one gain per
// 256-frame block of each channel, each block scaled to its own peak.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brovane {

inline constexpr std::size_t kPcmBlock = 256;

struct PcmBuffer {
  std::vector<std::int16_t> samples;  // planar: channel c at [c x frames, (c + 1) x frames)
  std::vector<float> gains;           // block k of channel c at [c x blocks + k]
  std::size_t frames = 0;
  std::size_t channels = 1;
  std::size_t blocks = 1;
  float sample_rate = 0.0f;
  bool multichannel_source = false;  // two or more channels given, folded or not

  // Frame i of channel c (both in range).
  float value(std::size_t c, std::size_t i) const {
    return static_cast<float>(samples[c * frames + i]) * gains[c * blocks + i / kPcmBlock];
  }
};

// Two channels equal within 1e-7 everywhere fold to one; channels shorter than the first
// read zeros past their end; NaN samples store 0 and infinities count like them, so
// every block gain is finite.
PcmBuffer pcm_from_channels(const std::vector<std::vector<float>>& channels, float sample_rate);

// Catmull-Rom interpolation at a fractional frame position: frames outside the buffer
// read 0, the channel is clamped to the last one, a non-finite position reads 0.
float pcm_read_cubic(const PcmBuffer& buffer, std::size_t channel, double position);
inline float pcm_read_interpolated(const PcmBuffer& buffer, std::size_t channel, double position) {
  return pcm_read_cubic(buffer, channel, position);
}

}  // namespace brovane
