#pragma once
// Eight rising reads of both channels of a 16-bit block-scaled buffer held in registers,
// for the voice loops that place their own positions: each lane gives pcm_read_cubic's
// bits. The AVX2 pieces are built by GCC only: clang refuses calls that pass eight-lane
// vectors across target builds, so its callers take their run paths (the same bits).
#include <bit>
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "engine/assets/pcm/pcm_read8.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::sampled {

using f64x4 = double __attribute__((vector_size(32)));
using u64x4 = std::uint64_t __attribute__((vector_size(32)));

// Eight positions' first frames f0, f1 (64-bit, below 2^31) in 32-bit lanes.
[[gnu::always_inline]] inline simd::i32x8 voice_narrow8(u64x4 f0, u64x4 f1) {
  return __builtin_shufflevector((simd::i32x8)f0, (simd::i32x8)f1, 0, 2, 4, 6, 8, 10, 12, 14);
}

// The first frames and fractions of eight positions p0, p1 as pcm_read_cubic finds them:
// adding 2^52 - 1/2 rounds each to 2^52 + its frame; a position outside the buffer gives a
// first frame that wraps past any limit.
struct VoiceFrames8 {
  f64x4 b0, b1;  // the biased positions
  u64x4 f0, f1;  // the first frames
};

[[gnu::always_inline]] inline VoiceFrames8 voice_frames8(f64x4 p0, f64x4 p1) {
  const f64x4 bias = {0x1p52 - 0.5, 0x1p52 - 0.5, 0x1p52 - 0.5, 0x1p52 - 0.5};
  const std::uint64_t k52 = std::bit_cast<std::uint64_t>(0x1p52) + 1;
  const u64x4 offset = {k52, k52, k52, k52};
  const f64x4 b0 = p0 + bias, b1 = p1 + bias;
  return {b0, b1, (u64x4)b0 - offset, (u64x4)b1 - offset};
}

[[gnu::always_inline]] inline simd::f32x8 voice_fractions8(const VoiceFrames8& f, f64x4 p0, f64x4 p1) {
  const f64x4 two52 = {0x1p52, 0x1p52, 0x1p52, 0x1p52};
  const simd::f32x4 t0 = __builtin_convertvector(p0 - (f.b0 - two52), simd::f32x4);
  const simd::f32x4 t1 = __builtin_convertvector(p1 - (f.b1 - two52), simd::f32x4);
  return __builtin_shufflevector(t0, t1, 0, 1, 2, 3, 4, 5, 6, 7);
}

// Channel c of eight reads placed by pcm_near8 from `base`, in `block` and, with `next`,
// the one after it: `later` marks the reads in that one, `across` those passing into it.
[[gnu::always_inline]] inline simd::f32x8 voice_near_channel8(const PcmBuffer& b, std::size_t c, std::int32_t base,
                                                              const PcmNear8& at, const PcmWeights8& w,
                                                              std::size_t block, bool next, simd::i32x8 j,
                                                              simd::i32x8 across, simd::i32x8 later) {
  const PcmProducts8 q = pcm_products8(pcm_near_pairs8(b.samples.data() + c * b.frames + base, at), w);
  const float* gains = b.gains.data() + c * b.blocks + block;
  const simd::f32x8 g0 = simd::splat8(gains[0]);
  if (!next) return pcm_sum8(q, g0);
  const simd::f32x8 g1 = simd::splat8(gains[1]);
  return across ? pcm_sum8_across(q, j, g0, g1) : pcm_sum8(q, later ? g1 : g0);
}

#if !defined(__clang__)
// pcm_cubic_weights8 less its additions of zero. They only turn the weights of frames
// r - 1 and r + 2 from -0 to +0 at t = 0, where the weight of frame r + 1 is +0 and that of
// frame r is 2^-16: a same-block sum ((p0 + p2) + (p1 + p3)) is then p1 + p3 when that is
// not zero and +0 when it is, either way, so the reads keep their bits.
[[gnu::always_inline]] BROVANE_TARGET_AVX2 inline PcmWeights8 voice_cubic_weights8(simd::f32x8 t) {
  using simd::splat8;
  constexpr float s = 0x1p-16f;
  return {{((splat8(-0.5f * s) * t + splat8(1.0f * s)) * t + splat8(-0.5f * s)) * t,
           ((splat8(1.5f * s) * t + splat8(-2.5f * s)) * t) * t + splat8(1.0f * s),
           ((splat8(-1.5f * s) * t + splat8(2.0f * s)) * t + splat8(0.5f * s)) * t,
           ((splat8(0.5f * s) * t + splat8(-0.5f * s)) * t) * t}};
}

// The four frames of eight reads, each in the high half of a 32-bit lane as pcm_pairs8's
// halves hold them, when each half-octet's reads lie in the eight samples from its lowest
// first frame: lanes 0-3 from `lo`, 4-7 from `hi`, `d` the reads' first frames past those.
// One byte shuffle a frame, in place of the lane permutes and blends.
struct VoiceTaps8 {
  __m256i t0, t1, t2, t3;
};

[[gnu::always_inline]] BROVANE_TARGET_AVX2 inline VoiceTaps8 voice_tap_controls8(simd::i32x8 d) {
  // Bytes 0x80, 0x80, 2k, 2k + 1 take sample k (k = d + tap) into the lane's high half.
  // The constants as whole vectors: loaded with the adds rather than broadcast each time.
  const simd::i32x8 k = (d << 17) + (d << 25);
  constexpr std::int32_t kTap = 0x02020000, c0 = 0x01008080, c1 = c0 + kTap, c2 = c0 + 2 * kTap, c3 = c0 + 3 * kTap;
  return {(__m256i)(k + simd::i32x8{c0, c0, c0, c0, c0, c0, c0, c0}),
          (__m256i)(k + simd::i32x8{c1, c1, c1, c1, c1, c1, c1, c1}),
          (__m256i)(k + simd::i32x8{c2, c2, c2, c2, c2, c2, c2, c2}),
          (__m256i)(k + simd::i32x8{c3, c3, c3, c3, c3, c3, c3, c3})};
}

[[gnu::always_inline]] BROVANE_TARGET_AVX2 inline simd::f32x8 voice_tap_sum8(const std::int16_t* p, std::int32_t lo,
                                                                             std::int32_t hi, const VoiceTaps8& c,
                                                                             const PcmWeights8& w, simd::f32x8 gain) {
  const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + hi),
                                        reinterpret_cast<const __m128i*>(p + lo));
  const simd::f32x8 q0 = w.w[0] * simd::to_float8((simd::i32x8)_mm256_shuffle_epi8(v, c.t0));
  const simd::f32x8 q1 = w.w[1] * simd::to_float8((simd::i32x8)_mm256_shuffle_epi8(v, c.t1));
  const simd::f32x8 q2 = w.w[2] * simd::to_float8((simd::i32x8)_mm256_shuffle_epi8(v, c.t2));
  const simd::f32x8 q3 = w.w[3] * simd::to_float8((simd::i32x8)_mm256_shuffle_epi8(v, c.t3));
  return ((q0 + q2) + (q1 + q3)) * gain;
}

// A buffer as the near reads take it: both channels' samples and gains (a one-channel
// buffer's twice), and the highest first frames the reads may start from.
struct VoiceNearBuffer {
  const PcmBuffer* b;
  const std::int16_t *s0, *s1;
  const float *g0, *g1;
  std::uint64_t near_top;     // whose 17 samples lie in the channel
  std::uint64_t shuffle_top;  // whose octet's second half's eight samples do
  bool stereo;
};

// For a buffer of at least 20 and below 2^31 frames.
inline VoiceNearBuffer voice_near_buffer(const PcmBuffer& b) {
  const bool stereo = b.channels > 1;
  const std::int16_t* s0 = b.samples.data();
  const float* g0 = b.gains.data();
  return {&b, s0, stereo ? s0 + b.frames : s0, g0, stereo ? g0 + b.blocks : g0, b.frames - 17, b.frames - 20, stereo};
}

// The lowest first frame of eight reads whose first frames run a frame apart (a step near
// 1), all in one gain block and with the shuffle's samples inside the buffer; false for
// any other octet. The first frames are compared in their biased form, where they differ
// as the frames do.
[[gnu::always_inline]] BROVANE_TARGET_AVX2 inline bool voice_steps8(const VoiceNearBuffer& nb, const VoiceFrames8& f,
                                                                    std::uint64_t& lowest) {
  const u64x4 lo = __builtin_shufflevector((u64x4)f.b0, (u64x4)f.b0, 0, 0, 0, 0);
  lowest = lo[0] - (std::bit_cast<std::uint64_t>(0x1p52) + 1);
  if (!(lowest <= nb.shuffle_top && lowest % kPcmBlock <= kPcmBlock - 11)) return false;
  const __m256i apart =
      (__m256i)((((u64x4)f.b0 - lo) == u64x4{0, 1, 2, 3}) & (((u64x4)f.b1 - lo) == u64x4{4, 5, 6, 7}));
  return _mm256_testc_si256(apart, _mm256_set1_epi32(-1));
}

// `n` samples of a channel from `s` as the tap reads take them (each in the high half of a
// 32-bit lane), as floats: a window the reads of a stretch share.
[[gnu::always_inline]] BROVANE_TARGET_AVX2 inline void voice_window8(const std::int16_t* s, std::size_t n, float* x) {
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j)));
    simd::store8(x + j, simd::to_float8((simd::i32x8)_mm256_slli_epi32(v, 16)));
  }
  for (; j < n; ++j) x[j] = static_cast<float>(static_cast<std::int32_t>(s[j]) * 65536);
}

// The samples of a two-channel window from frame `from`, `count` of them in each channel.
struct VoiceWindow {
  const float *x0, *x1;
  std::uint64_t from, count;
};

// Both channels of an octet voice_steps8 takes whose samples lie in the window, read from
// it with voice_tap_sum8's operations on the same values; false, nothing read, for any
// other octet.
[[gnu::always_inline]] BROVANE_TARGET_AVX2 inline bool voice_read_window8(const VoiceNearBuffer& nb,
                                                                          const VoiceWindow& win, f64x4 p0, f64x4 p1,
                                                                          simd::f32x8& l, simd::f32x8& r) {
  const VoiceFrames8 f = voice_frames8(p0, p1);
  std::uint64_t lowest;
  if (!voice_steps8(nb, f, lowest) || lowest < win.from || lowest - win.from + 11 > win.count) return false;
  const PcmWeights8 w = voice_cubic_weights8(voice_fractions8(f, p0, p1));
  const std::size_t at = lowest - win.from, block = lowest / kPcmBlock;
  auto sum = [&](const float* x, float gain) __attribute__((always_inline)) {
    using simd::load8;
    const simd::f32x8 q0 = w.w[0] * load8(x + at), q1 = w.w[1] * load8(x + at + 1);
    const simd::f32x8 q2 = w.w[2] * load8(x + at + 2), q3 = w.w[3] * load8(x + at + 3);
    return ((q0 + q2) + (q1 + q3)) * simd::splat8(gain);
  };
  l = sum(win.x0, nb.g0[block]);
  r = nb.stereo ? sum(win.x1, nb.g1[block]) : l;
  return true;
}

// Both channels of eight reads at the rising positions p0, p1 (the same bits as
// pcm_read_cubic), when they lie within kPcmNearSpan frames of the lowest and its 17
// samples inside the buffer; false, nothing read, when they do not.
[[gnu::always_inline]] BROVANE_TARGET_AVX2 inline bool voice_read_near8(const VoiceNearBuffer& nb, f64x4 p0, f64x4 p1,
                                                                        simd::f32x8& l, simd::f32x8& r) {
  const VoiceFrames8 f = voice_frames8(p0, p1);
  const std::uint64_t lowest = f.f0[0], highest = f.f1[3];
  if (!(lowest <= nb.near_top && highest - lowest <= kPcmNearSpan)) return false;
  const simd::i32x8 first = voice_narrow8(f.f0, f.f1);
  const simd::f32x8 t = voice_fractions8(f, p0, p1);
  const auto base = static_cast<std::int32_t>(lowest);
  const std::size_t block = lowest / kPcmBlock;
  if ((highest + 3) / kPcmBlock == block) [[likely]] {
    const PcmWeights8 w = voice_cubic_weights8(t);
    const simd::f32x8 gl = simd::splat8(nb.g0[block]), gr = simd::splat8(nb.g1[block]);
    const simd::i32x8 d = first - __builtin_shufflevector(first, first, 0, 0, 0, 0, 4, 4, 4, 4);
    const __m256i far = (__m256i)(d > simd::splat8_i(4));
    if (lowest <= nb.shuffle_top && _mm256_testz_si256(far, far)) {
      const std::int32_t hi = first[4];
      const VoiceTaps8 c = voice_tap_controls8(d);
      l = voice_tap_sum8(nb.s0, base, hi, c, w, gl);
      r = nb.stereo ? voice_tap_sum8(nb.s1, base, hi, c, w, gr) : l;
    } else {
      const PcmNear8 at = pcm_near8(first, base);
      l = pcm_sum8(pcm_products8(pcm_near_pairs8(nb.s0 + base, at), w), gl);
      r = nb.stereo ? pcm_sum8(pcm_products8(pcm_near_pairs8(nb.s1 + base, at), w), gr) : l;
    }
    return true;
  }
  const PcmWeights8 w = pcm_cubic_weights8(t);
  const PcmNear8 at = pcm_near8(first, base);
  const simd::i32x8 j = first & simd::splat8_i(kPcmBlock - 1);
  const simd::i32x8 across = j > simd::splat8_i(kPcmBlock - 4);
  const simd::i32x8 later = first >= simd::splat8_i(static_cast<std::int32_t>((block + 1) * kPcmBlock));
  l = voice_near_channel8(*nb.b, 0, base, at, w, block, true, j, across, later);
  r = nb.stereo ? voice_near_channel8(*nb.b, 1, base, at, w, block, true, j, across, later) : l;
  return true;
}
#endif

}  // namespace brovane::sampled
