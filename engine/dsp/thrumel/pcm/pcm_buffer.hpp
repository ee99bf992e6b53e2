#pragma once
// Decoded audio kept compact for the sample players: 16-bit samples with one gain per
// 256-frame block of each channel, each block scaled to its own peak.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f64x2.hpp"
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

// Truncation toward zero; a NaN or a position outside the int64 range gives INT64_MIN.
inline std::int64_t pcm_truncate_position(double position) {
#if defined(__SSE2__)
  return _mm_cvttsd_si64(_mm_set_sd(position));
#else
  return position > -9.2e18 && position < 9.2e18 ? static_cast<std::int64_t>(position) : INT64_MIN;
#endif
}

// Catmull-Rom at t in [0, 1] as weights of the frames before, at, after and two after
// the read, in double: lanes (w-1, w0) and (w1, w2). At t = 0 they are exactly 0, 1, 0, 0.
struct PcmCubicWeights {
  simd::f64x2 lo, hi;
};
inline PcmCubicWeights pcm_cubic_weights(double t) {
  using simd::f64x2;
  const f64x2 x = {t, t};
  return {((f64x2{-0.5, 1.5} * x + f64x2{1.0, -2.5}) * x + f64x2{-0.5, 0.0}) * x + f64x2{0.0, 1.0},
          ((f64x2{-1.5, 0.5} * x + f64x2{2.0, -0.5}) * x + f64x2{0.5, 0.0}) * x};
}

// The weighted sum of four frames, in double, rounded once.
inline float pcm_cubic_sum(const PcmCubicWeights& w, simd::f32x4 y) {
#if defined(__SSE2__)
  const simd::f64x2 lo = _mm_cvtps_pd(y), hi = _mm_cvtps_pd(_mm_movehl_ps(y, y));
#else
  const simd::f64x2 lo = {y[0], y[1]}, hi = {y[2], y[3]};
#endif
  const simd::f64x2 s = lo * w.lo + hi * w.hi;
  return static_cast<float>(s[0] + s[1]);
}

// The reads pcm_read_cubic leaves the common path for: a neighbour outside the buffer or
// in another block, or a position that is not finite. Defined here so that the caller's
// registers survive the call (the compiler sees what it uses).
[[gnu::noinline]] inline float pcm_read_cubic_rest(const PcmBuffer& buffer, std::size_t c, double position) {
  // Inside the buffer across a block boundary: a gain for each neighbour.
  if (position >= 1.0 && position < static_cast<double>(buffer.frames) - 2.0) {
    const auto first = static_cast<std::size_t>(static_cast<std::int64_t>(position)) - 1;
    auto v = [&](std::size_t k) { return buffer.value(c, first + k); };
    return pcm_cubic_sum(pcm_cubic_weights(position - static_cast<double>(first + 1)),
                         simd::f32x4{v(0), v(1), v(2), v(3)});
  }
  if (!std::isfinite(position)) return 0.0f;
  const auto i = saturating_cast<std::int64_t>(std::floor(position));
  const auto frames = static_cast<std::int64_t>(buffer.frames);
  // Four zero neighbours (also every saturated index, whose t would be meaningless).
  if (i < -2 || i > frames) return 0.0f;
  auto v = [&](std::int64_t k) {
    return k >= 0 && k < frames ? buffer.value(c, static_cast<std::size_t>(k)) : 0.0f;
  };
  return pcm_cubic_sum(pcm_cubic_weights(position - static_cast<double>(i)),
                       simd::f32x4{v(i - 1), v(i), v(i + 1), v(i + 2)});
}

// Catmull-Rom interpolation at a fractional frame position: frames outside the buffer
// read 0, the channel is clamped to the last one, a non-finite position reads 0.
inline float pcm_read_cubic(const PcmBuffer& buffer, std::size_t channel, double position) {
  // The channel clamped to the last one (a buffer has at least one).
  const std::size_t c = std::min(channel, buffer.channels - 1);
  // Frames i - 1 .. i + 2 inside one block of the buffer: floor is truncation, one gain
  // scales all four.
  const std::int64_t i = pcm_truncate_position(position);
  const std::size_t first = static_cast<std::size_t>(i) - 1;
  if (i < 1 || i + 2 >= static_cast<std::int64_t>(buffer.frames) || first % kPcmBlock > kPcmBlock - 4) [[unlikely]] {
    return pcm_read_cubic_rest(buffer, c, position);
  }
  // The weights depend on the position only, so they overlap with the loads.
  const PcmCubicWeights w = pcm_cubic_weights(position - static_cast<double>(i));
  const simd::f32x4 y = simd::load4_i16(buffer.samples.data() + c * buffer.frames + first) *
                        simd::splat(buffer.gains[c * buffer.blocks + first / kPcmBlock]);
  return pcm_cubic_sum(w, y);
}

inline float pcm_read_interpolated(const PcmBuffer& buffer, std::size_t channel, double position) {
  return pcm_read_cubic(buffer, channel, position);
}

}  // namespace brovane
