#pragma once
// pcm_read_cubic eight frames at a time, for vector passes over a run of reads: each lane
// performs the scalar read's operations in its order, so the bits are the same. The lanes'
// loads are built in registers (written one by one through memory they would stall the
// vector load that follows).
#include <cstdint>
#include <cstring>

#include "engine/assets/pcm/pcm_buffer.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane {

// pcm_cubic_weights(t, 2^-16) for eight fractions, weight k of each in w[k].
struct PcmWeights8 {
  simd::f32x8 w[4];
};

[[gnu::always_inline]] inline simd::f32x8 pcm_weight8(simd::f32x8 t, float a, float b, float c, float d) {
  using simd::splat8;
  return ((splat8(a) * t + splat8(b)) * t + splat8(c)) * t + splat8(d);
}

[[gnu::always_inline]] inline PcmWeights8 pcm_cubic_weights8(simd::f32x8 t) {
  constexpr float s = 0x1p-16f;
  return {{pcm_weight8(t, -0.5f * s, 1.0f * s, -0.5f * s, 0.0f), pcm_weight8(t, 1.5f * s, -2.5f * s, 0.0f, 1.0f * s),
           pcm_weight8(t, -1.5f * s, 2.0f * s, 0.5f * s, 0.0f), pcm_weight8(t, 0.5f * s, -0.5f * s, 0.0f, 0.0f)}};
}

// Eight 32-bit loads at p + at[k] (two samples each).
[[gnu::always_inline]] inline simd::i32x8 pcm_load_pairs8(const std::int16_t* p, simd::i32x8 at) {
  auto pair = [p](std::int32_t k) {
    std::int32_t v;
    std::memcpy(&v, p + k, sizeof v);
    return v;
  };
  return simd::i32x8{pair(at[0]), pair(at[1]), pair(at[2]), pair(at[3]),
                     pair(at[4]), pair(at[5]), pair(at[6]), pair(at[7])};
}

// The gains of channel c's blocks for eight first frames; with `rising` (first frames in
// ascending order, the last at most one block past the first) from two loads.
[[gnu::always_inline]] inline simd::f32x8 pcm_block_gains8(const PcmBuffer& b, std::size_t c, simd::i32x8 first,
                                                           bool rising) {
  const float* gains = b.gains.data() + c * b.blocks;
  static_assert(kPcmBlock == 256);
  const simd::i32x8 k = first >> 8;
  if (rising && k[7] - k[0] <= 1) {
    return k > simd::splat8_i(k[0]) ? simd::splat8(gains[k[7]]) : simd::splat8(gains[k[0]]);
  }
  return simd::f32x8{gains[k[0]], gains[k[1]], gains[k[2]], gains[k[3]],
                     gains[k[4]], gains[k[5]], gains[k[6]], gains[k[7]]};
}

// Channel c read at eight positions given as their first frames (the frame before each
// read, pcm_read_cubic's `first`) and weights; every lane's four frames in one block of
// the buffer's gains (first % kPcmBlock <= kPcmBlock - 4) and inside it. `rising` as for
// pcm_block_gains8.
[[gnu::always_inline]] inline simd::f32x8 pcm_read8(const PcmBuffer& b, std::size_t c, simd::i32x8 first,
                                                    const PcmWeights8& w, bool rising = false) {
  using simd::f32x8;
  const std::int16_t* p = b.samples.data() + c * b.frames;
  // Frames r - 1 .. r + 2 as samples times 65536: each sample in the high half of a lane.
  const simd::i32x8 high = simd::splat8_i(static_cast<std::int32_t>(0xFFFF0000u));
  const simd::i32x8 lo = pcm_load_pairs8(p, first), hi = pcm_load_pairs8(p + 2, first);
  const f32x8 p0 = w.w[0] * simd::to_float8(lo << 16), p1 = w.w[1] * simd::to_float8(lo & high);
  const f32x8 p2 = w.w[2] * simd::to_float8(hi << 16), p3 = w.w[3] * simd::to_float8(hi & high);
  return ((p0 + p2) + (p1 + p3)) * pcm_block_gains8(b, c, first, rising);
}

}  // namespace brovane
