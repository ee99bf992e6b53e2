/*
 * Packs float channels into the planar 16-bit layout that PcmBuffer reads back. Each block is
 * walked twice: once for its peak, which fixes the gain, and once to divide its samples by that
 * gain.
 */
#include "engine/assets/pcm/pcm_buffer.hpp"

#include <cmath>

#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Infinities are treated like NaN: ignored for the peak, stored as 0.
float usable(float x) { return std::isfinite(x) ? x : 0.0f; }

bool channels_equal(const std::vector<float>& a, const std::vector<float>& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!(std::fabs(a[i] - b[i]) <= 1e-7f)) return false;  // a NaN difference differs
  }
  return true;
}

}  // namespace

PcmBuffer pcm_from_channels(const std::vector<std::vector<float>>& channels, float sample_rate) {
  PcmBuffer b;
  b.frames = channels.empty() ? 0 : channels[0].size();
  b.multichannel_source = channels.size() >= 2;
  std::size_t kept = channels.size();
  // Folding keeps only the first channel, so any channels after the second are dropped too.
  if (kept >= 2 && channels_equal(channels[0], channels[1])) kept = 1;
  // At least one channel and one block exist even for empty input, as pcm_read_cubic subtracts 1
  // from the channel count. The block count rounds up: 257 frames take 2.
  b.channels = kept == 0 ? 1 : kept;
  b.blocks = b.frames == 0 ? 1 : (b.frames + kPcmBlock - 1) / kPcmBlock;
  b.sample_rate = sample_rate;
  b.samples.assign(b.channels * b.frames, 0);
  b.gains.assign(b.channels * b.blocks, 0.0f);
  for (std::size_t c = 0; c < kept; ++c) {
    const std::vector<float>& src = channels[c];
    auto at = [&](std::size_t i) { return i < src.size() ? usable(src[i]) : 0.0f; };
    for (std::size_t k = 0; k < b.blocks; ++k) {
      const std::size_t start = k * kPcmBlock;
      const std::size_t stop = start + kPcmBlock < b.frames ? start + kPcmBlock : b.frames;
      float peak = 0.0f;
      for (std::size_t i = start; i < stop; ++i) peak = std::fmax(peak, std::fabs(at(i)));
      const float gain = peak / 32767.0f;
      b.gains[c * b.blocks + k] = gain;
      // The samples are already 0, and dividing by a zero gain would give infinity.
      if (gain == 0.0f) continue;
      const float inv = 1.0f / gain;
      for (std::size_t i = start; i < stop; ++i) {
        const double q = round_half_away(static_cast<double>(at(i) * inv));
        // Rounding in inv may push the peak slightly past 32767, so the value is limited before it
        // is narrowed.
        b.samples[c * b.frames + i] = static_cast<std::int16_t>(q < -32767.0 ? -32767.0 : q > 32767.0 ? 32767.0 : q);
      }
    }
  }
  return b;
}

}  // namespace brovane
