/*
 * Packs float channels into 16-bit samples with a gain per block, and reads them back between
 * frames with a cubic curve. pcm_from_channels first settles the layout, then takes each block's
 * peak, derives the gain from it and quantizes. A read multiplies each stored sample by the gain
 * of its own block before interpolating.
 */
#include "engine/dsp/thrumel/pcm/pcm_buffer.hpp"

#include <cmath>

#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Infinities are treated like NaN: ignored for the peak, stored as 0.
float usable(float x) { return std::isfinite(x) ? x : 0.0f; }

bool channels_equal(const std::vector<float>& a, const std::vector<float>& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Two infinities of the same sign also differ here, as their difference is NaN.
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
  if (kept >= 2 && channels_equal(channels[0], channels[1])) kept = 1;
  b.channels = kept == 0 ? 1 : kept;
  // Rounds up, so 600 frames take 3 blocks. Empty input still gets one channel and one block with
  // gain 0, which keeps channels - 1 valid as a clamp.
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
      // A silent block keeps the zeros assigned above; going on would divide by zero.
      if (gain == 0.0f) continue;
      const float inv = 1.0f / gain;
      for (std::size_t i = start; i < stop; ++i) {
        // The block's peak maps to about 32767. With a peak of 0.5, a sample of -0.1 becomes
        // -6553.4 and is stored as -6553. The clamp keeps the range symmetric, so -32768 is not
        // used.
        const double q = round_half_away(static_cast<double>(at(i) * inv));
        b.samples[c * b.frames + i] = static_cast<std::int16_t>(q < -32767.0 ? -32767.0 : q > 32767.0 ? 32767.0 : q);
      }
    }
  }
  return b;
}

namespace {

// The curve passes through y0 at t = 0 and y1 at t = 1, while ym and y2 only shape the slopes. It
// can overshoot: 0, 1, 1, 0 at t = 0.5 gives 1.125.
float catmull_rom(float ym, float y0, float y1, float y2, float t) {
  const float c1 = 0.5f * (y1 - ym);
  const float c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
  const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym);
  return ((c3 * t + c2) * t + c1) * t + y0;
}

}  // namespace

float pcm_read_cubic(const PcmBuffer& buffer, std::size_t channel, double position) {
  const std::size_t c = channel < buffer.channels ? channel : buffer.channels - 1;
  // Inside the buffer with all four neighbours present (a NaN fails the test): no bounds
  // to check, floor is truncation.
  if (position >= 1.0 && position < static_cast<double>(buffer.frames) - 2.0) {
    const auto i = static_cast<std::size_t>(static_cast<std::int64_t>(position));
    const auto t = static_cast<float>(position - static_cast<double>(i));
    // The pointer starts at the frame before the read. Each neighbour looks up its own gain
    // because the four may straddle two blocks: at position 255.5, frames 254 and 255 use block 0,
    // and 256 and 257 use block 1.
    const std::int16_t* s = buffer.samples.data() + c * buffer.frames + (i - 1);
    const float* g = buffer.gains.data() + c * buffer.blocks;
    return catmull_rom(static_cast<float>(s[0]) * g[(i - 1) / kPcmBlock], static_cast<float>(s[1]) * g[i / kPcmBlock],
                       static_cast<float>(s[2]) * g[(i + 1) / kPcmBlock],
                       static_cast<float>(s[3]) * g[(i + 2) / kPcmBlock], t);
  }
  if (!std::isfinite(position)) return 0.0f;
  // Floor, not truncation, keeps t in range below zero: -0.5 gives i = -1 and t = 0.5.
  const auto i = saturating_cast<std::int64_t>(std::floor(position));
  const auto t = static_cast<float>(position - static_cast<double>(i));
  const auto frames = static_cast<std::int64_t>(buffer.frames);
  // Four zero neighbours (also every saturated index, whose t would be meaningless).
  if (i < -2 || i > frames) return 0.0f;
  auto v = [&](std::int64_t k) {
    return k >= 0 && k < frames ? buffer.value(c, static_cast<std::size_t>(k)) : 0.0f;
  };
  return catmull_rom(v(i - 1), v(i), v(i + 1), v(i + 2), t);
}

}  // namespace brovane
