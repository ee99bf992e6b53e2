#pragma once
// Decoded audio kept compact for the sample players: 16-bit samples with one gain per
// 256-frame block of each channel, each block scaled to its own peak.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/lane_shuffles.hpp"
#include "engine/numeric.hpp"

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

// Catmull-Rom at t in [0, 1] as weights of the frames before, at, after and two after
// the read, times scale (a power of two, so exactly): one Horner step per power of t over
// the four lanes. At t = 0 they are exactly 0, scale, 0, 0 and at t = 1 0, 0, scale, 0.
inline simd::f32x4 pcm_cubic_weights(float t, float scale = 1.0f) {
  using simd::f32x4;
  const float s = scale;
  const f32x4 x = simd::splat(t);
  return ((f32x4{-0.5f * s, 1.5f * s, -1.5f * s, 0.5f * s} * x + f32x4{1.0f * s, -2.5f * s, 2.0f * s, -0.5f * s}) * x +
          f32x4{-0.5f * s, 0.0f, 0.5f * s, 0.0f}) * x +
         f32x4{0.0f, 1.0f * s, 0.0f, 0.0f};
}

// Four 16-bit samples from p times 65536 as floats (exact): each in the high half of a
// 32-bit lane.
inline simd::f32x4 pcm_load4_shifted(const std::int16_t* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_setzero_si128(), v));
#else
  return simd::load4_i16(p) * simd::splat(65536.0f);
#endif
}

// The sum of four lanes: (p0 + p2) + (p1 + p3).
inline float pcm_lane_sum(simd::f32x4 p) {
  const simd::f32x4 h = p + lanes::swizzle<2, 3, 2, 3>(p);
  return h[0] + h[1];
}

// The weighted sum of four frames.
inline float pcm_cubic_sum(simd::f32x4 w, simd::f32x4 y) { return pcm_lane_sum(w * y); }

// The reads pcm_read_cubic leaves the common path for: a neighbour outside the buffer, or
// a position that is not finite.
[[gnu::noinline]] inline float pcm_read_cubic_rest(const PcmBuffer& buffer, std::size_t c, double position) {
  if (!std::isfinite(position)) return 0.0f;
  const auto i = saturating_cast<std::int64_t>(std::floor(position));
  const auto frames = static_cast<std::int64_t>(buffer.frames);
  // Four zero neighbours (also every saturated index, whose t would be meaningless).
  if (i < -2 || i > frames) return 0.0f;
  auto v = [&](std::int64_t k) {
    return k >= 0 && k < frames ? buffer.value(c, static_cast<std::size_t>(k)) : 0.0f;
  };
  return pcm_cubic_sum(pcm_cubic_weights(static_cast<float>(position - static_cast<double>(i))),
                       simd::f32x4{v(i - 1), v(i), v(i + 1), v(i + 2)});
}

// Catmull-Rom interpolation at a fractional frame position: frames outside the buffer
// read 0, the channel is clamped to the last one, a non-finite position reads 0.
inline float pcm_read_cubic(const PcmBuffer& buffer, std::size_t channel, double position) {
  // The channel clamped to the last one (a buffer has at least one).
  const std::size_t c = std::min(channel, buffer.channels - 1);
  // Adding 2^52 - 1/2 rounds (to nearest, the default mode) to 2^52 + r, r the integer
  // nearest position - 1/2, whose bits less those of 2^52 are r. r is the floor, or at an
  // exact integer n possibly n - 1, read at t = 1 where the weights are exactly 0, 0, 1, 0.
  // Any other position (negative, tiny, huge or not finite) gives a sum outside
  // [2^52, 2^53) and no frame: first wraps past the limit.
  const double biased = position + (0x1p52 - 0.5);
  const std::size_t first = std::bit_cast<std::uint64_t>(biased) - (std::bit_cast<std::uint64_t>(0x1p52) + 1);
  const std::size_t limit = std::max(buffer.frames, std::size_t{3}) - 3;
  if (first >= limit) [[unlikely]] return pcm_read_cubic_rest(buffer, c, position);
  // Frames r - 1 .. r + 2 as 16-bit samples times 65536, the weights times 2^-16. The
  // weights depend on the position only, so they overlap with the loads.
  const simd::f32x4 w = pcm_cubic_weights(static_cast<float>(position - (biased - 0x1p52)), 0x1p-16f);
  const simd::f32x4 p = w * pcm_load4_shifted(buffer.samples.data() + c * buffer.frames + first);
  const float* gain = buffer.gains.data() + c * buffer.blocks + first / kPcmBlock;
  // All four in one block: one gain scales the sum.
  const std::size_t j = first % kPcmBlock;
  if (j <= kPcmBlock - 4) [[likely]] return pcm_lane_sum(p) * gain[0];
  // Across a block boundary: the frames past it take the next block's gain.
  const float g0 = gain[0], g1 = gain[1];
  return pcm_lane_sum(p * simd::f32x4{g0, j + 1 < kPcmBlock ? g0 : g1, j + 2 < kPcmBlock ? g0 : g1, g1});
}

inline float pcm_read_interpolated(const PcmBuffer& buffer, std::size_t channel, double position) {
  return pcm_read_cubic(buffer, channel, position);
}

}  // namespace brovane
