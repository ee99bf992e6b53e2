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

// The four samples of eight reads from their first frames: frames first, first + 1 in
// the low and high halves of `lo`, first + 2, first + 3 in `hi`.
struct PcmPairs8 {
  simd::i32x8 lo, hi;
};

[[gnu::always_inline]] inline PcmPairs8 pcm_pairs8(const std::int16_t* p, simd::i32x8 first) {
  return {pcm_load_pairs8(p, first), pcm_load_pairs8(p + 2, first)};
}

// Eight first frames at most kPcmNearSpan past the lowest one, `base`: their pairs lie in
// the 17 samples from base and come from two vector loads and lane permutes (on AVX2 one
// instruction each) instead of sixteen loads.
inline constexpr std::int32_t kPcmNearSpan = 12;

struct PcmNear8 {
  simd::i32x8 index;  // (first - base) / 2, the pair's 32-bit lane in the loads
  simd::i32x8 odd;    // all ones where first - base is odd: the load from base + 1 holds it
};

[[gnu::always_inline]] inline PcmNear8 pcm_near8(simd::i32x8 first, std::int32_t base) {
  const simd::i32x8 d = first - simd::splat8_i(base);
  return {d >> 1, (d & 1) != 0};
}

// True when every first frame lies in base .. base + kPcmNearSpan.
[[gnu::always_inline]] inline bool pcm_near8_fits(simd::i32x8 first, std::int32_t base) {
  using u32x8 = std::uint32_t __attribute__((vector_size(32)));
  const auto far = (u32x8)(first - simd::splat8_i(base)) > kPcmNearSpan;
  std::int64_t any[4];
  std::memcpy(any, &far, sizeof any);
  return (any[0] | any[1] | any[2] | any[3]) == 0;
}

// Lane idx[k] mod 8 of v in lane k. Clang (the fuzz build) has no __builtin_shuffle; its
// form gives the same lanes.
[[gnu::always_inline]] inline simd::i32x8 pcm_permute8(simd::i32x8 v, simd::i32x8 idx) {
#if defined(__clang__)
  return simd::i32x8{v[idx[0] & 7], v[idx[1] & 7], v[idx[2] & 7], v[idx[3] & 7],
                     v[idx[4] & 7], v[idx[5] & 7], v[idx[6] & 7], v[idx[7] & 7]};
#else
  return __builtin_shuffle(v, idx);
#endif
}

// pcm_pairs8 for reads placed by pcm_near8, p at `base` of a channel with at least 17
// samples from there.
[[gnu::always_inline]] inline PcmPairs8 pcm_near_pairs8(const std::int16_t* p, const PcmNear8& at) {
  simd::i32x8 even, odd;
  std::memcpy(&even, p, sizeof even);
  std::memcpy(&odd, p + 1, sizeof odd);
  const simd::i32x8 next = at.index + simd::splat8_i(1);
  return {at.odd ? pcm_permute8(odd, at.index) : pcm_permute8(even, at.index),
          at.odd ? pcm_permute8(odd, next) : pcm_permute8(even, next)};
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

// The four weighted frames of eight reads, frame r - 1 + k in p[k], as pcm_read_cubic
// weighs them: samples times 65536 (each in the high half of a lane) times the weights.
struct PcmProducts8 {
  simd::f32x8 p[4];
};

[[gnu::always_inline]] inline PcmProducts8 pcm_products8(const PcmPairs8& s, const PcmWeights8& w) {
  const simd::i32x8 high = simd::splat8_i(static_cast<std::int32_t>(0xFFFF0000u));
  return {{w.w[0] * simd::to_float8(s.lo << 16), w.w[1] * simd::to_float8(s.lo & high),
           w.w[2] * simd::to_float8(s.hi << 16), w.w[3] * simd::to_float8(s.hi & high)}};
}

// The reads whose four frames share one block gain.
[[gnu::always_inline]] inline simd::f32x8 pcm_sum8(const PcmProducts8& q, simd::f32x8 gain) {
  return ((q.p[0] + q.p[2]) + (q.p[1] + q.p[3])) * gain;
}

// The reads whose frames r + 1 or r + 2 pass into the next block, `j` the first frames'
// places in their block (above kPcmBlock - 4), g0 and g1 the two blocks' gains.
[[gnu::always_inline]] inline simd::f32x8 pcm_sum8_across(const PcmProducts8& q, simd::i32x8 j, simd::f32x8 g0,
                                                          simd::f32x8 g1) {
  const simd::f32x8 at1 = j + 1 < static_cast<std::int32_t>(kPcmBlock) ? g0 : g1;
  const simd::f32x8 at2 = j + 2 < static_cast<std::int32_t>(kPcmBlock) ? g0 : g1;
  return (q.p[0] * g0 + q.p[2] * at2) + (q.p[1] * at1 + q.p[3] * g1);
}

// Channel c read at eight positions given as their first frames (the frame before each
// read, pcm_read_cubic's `first`), their samples and weights; every lane's four frames in
// one block of the buffer's gains (first % kPcmBlock <= kPcmBlock - 4) and inside it.
// `rising` as for pcm_block_gains8.
[[gnu::always_inline]] inline simd::f32x8 pcm_read8_pairs(const PcmBuffer& b, std::size_t c, simd::i32x8 first,
                                                          const PcmPairs8& s, const PcmWeights8& w,
                                                          bool rising = false) {
  return pcm_sum8(pcm_products8(s, w), pcm_block_gains8(b, c, first, rising));
}

// pcm_read8_pairs with the samples loaded lane by lane.
[[gnu::always_inline]] inline simd::f32x8 pcm_read8(const PcmBuffer& b, std::size_t c, simd::i32x8 first,
                                                    const PcmWeights8& w, bool rising = false) {
  return pcm_read8_pairs(b, c, first, pcm_pairs8(b.samples.data() + c * b.frames, first), w, rising);
}

}  // namespace brovane
