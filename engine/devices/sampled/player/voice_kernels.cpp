#include "engine/devices/sampled/player/voice_kernels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "engine/assets/pcm/pcm_read8.hpp"
#include "engine/devices/sampled/player/voice_read8.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::sampled {
namespace {

using simd::f32x8;
using f32x4 = simd::f32x4;

// One channel at eight frames from their samples; the frames whose taps cross a gain
// block are read again as pcm_read_cubic reads them.
[[gnu::always_inline]] inline f32x8 voice_read8(const PcmBuffer& b, std::size_t c, simd::i32x8 first,
                                                const PcmPairs8& samples, const PcmWeights8& w, const double* pos,
                                                bool crosses, bool rising) {
  f32x8 out = pcm_read8_pairs(b, c, first, samples, w, rising);
  if (crosses) {
    float fixed[8];
    std::memcpy(fixed, &out, sizeof fixed);
    for (int k = 0; k < 8; ++k) {
      if (static_cast<std::size_t>(first[k]) % kPcmBlock > kPcmBlock - 4) fixed[k] = pcm_read_cubic(b, c, pos[k]);
    }
    std::memcpy(&out, fixed, sizeof out);
  }
  return out;
}

// Channel c's samples for eight reads: from two vector loads when `near` (the AVX2 build
// only: the baseline has no lane permute), else lane by lane.
template <bool kPermutes>
[[gnu::always_inline]] inline PcmPairs8 voice_pairs8(const PcmBuffer& b, std::size_t c, simd::i32x8 first, bool near,
                                                     const PcmNear8& at) {
  const std::int16_t* p = b.samples.data() + c * b.frames;
  if constexpr (kPermutes) {
    if (near) return pcm_near_pairs8(p + first[0], at);
  }
  return pcm_pairs8(p, first);
}

// The eight frames at pos[0 .. 8), also given in p0 and p1, into l and r; `rising` when
// the positions ascend.
template <bool kPermutes>
[[gnu::always_inline]] inline void voice_read_octet(const PcmBuffer& b, const double* pos, f64x4 p0, f64x4 p1,
                                                    std::size_t limit, float* l, float* r, bool rising) {
  const u64x4 lim = {limit, limit, limit, limit};
  const VoiceFrames8 frames = voice_frames8(p0, p1);
  const u64x4 f0 = frames.f0, f1 = frames.f1;
  const auto out_of_range = (f0 >= lim) | (f1 >= lim);
  if (out_of_range[0] | out_of_range[1] | out_of_range[2] | out_of_range[3]) {
    voice_read_run_scalar(b, pos, 8, l, r);
    return;
  }
  // first < limit < 2^31 here, so it fits 32-bit lanes.
  const simd::i32x8 first = voice_narrow8(f0, f1);
  const PcmWeights8 w = pcm_cubic_weights8(voice_fractions8(frames, p0, p1));
  // Frames whose taps reach into the next gain block.
  const u64x4 edge = {kPcmBlock - 4, kPcmBlock - 4, kPcmBlock - 4, kPcmBlock - 4};
  const u64x4 block = {kPcmBlock - 1, kPcmBlock - 1, kPcmBlock - 1, kPcmBlock - 1};
  const auto cross = ((f0 & block) > edge) | ((f1 & block) > edge);
  const bool crosses = (cross[0] | cross[1] | cross[2] | cross[3]) != 0;
  // The 17 samples from the lowest first frame, which rising positions make the first.
  const std::int32_t base = first[0];
  const bool near = kPermutes && static_cast<std::size_t>(base) + 17 <= b.frames &&
                    (rising ? first[7] - base <= kPcmNearSpan : pcm_near8_fits(first, base));
  const PcmNear8 at = pcm_near8(first, base);
  const f32x8 left = voice_read8(b, 0, first, voice_pairs8<kPermutes>(b, 0, first, near, at), w, pos, crosses, rising);
  simd::store8(l, left);
  simd::store8(r, b.channels > 1 ? voice_read8(b, 1, first, voice_pairs8<kPermutes>(b, 1, first, near, at), w, pos,
                                               crosses, rising)
                                 : left);
}

// voice_read_octet for ascending positions, which their lowest and highest first frames
// bound: the checks are made on those two. When the reads lie within kPcmNearSpan frames
// (the step at most about 1.7), the samples come from two vector loads per channel and a
// read passing into the next gain block is weighed in lanes.
template <bool kPermutes>
[[gnu::always_inline]] inline void voice_read_rising_octet(const PcmBuffer& b, const double* pos, f64x4 p0,
                                                           f64x4 p1, std::size_t limit, float* l, float* r) {
  const VoiceFrames8 frames = voice_frames8(p0, p1);
  const u64x4 f0 = frames.f0, f1 = frames.f1;
  const std::uint64_t lowest = f0[0], highest = f1[3];
  if (!kPermutes || lowest >= limit || highest >= limit || highest - lowest > kPcmNearSpan ||
      lowest + 17 > b.frames) {
    voice_read_octet<false>(b, pos, p0, p1, limit, l, r, true);
    return;
  }
  const simd::i32x8 first = voice_narrow8(f0, f1);
  const PcmWeights8 w = pcm_cubic_weights8(voice_fractions8(frames, p0, p1));
  const auto base = static_cast<std::int32_t>(lowest);
  const PcmNear8 at = pcm_near8(first, base);
  // The lowest read's block, and whether any read reaches the next one: then that block
  // is inside the buffer, as frame highest + 3 is.
  const std::size_t block = lowest / kPcmBlock;
  const bool next = (highest + 3) / kPcmBlock != block;
  const simd::i32x8 j = first & simd::splat8_i(kPcmBlock - 1);
  const simd::i32x8 across = j > simd::splat8_i(kPcmBlock - 4);
  const simd::i32x8 later = first >= simd::splat8_i(static_cast<std::int32_t>((block + 1) * kPcmBlock));
  const f32x8 left = voice_near_channel8(b, 0, base, at, w, block, next, j, across, later);
  simd::store8(l, left);
  simd::store8(r, b.channels > 1 ? voice_near_channel8(b, 1, base, at, w, block, next, j, across, later) : left);
}

// The highest index a read's first frame may take and still be read in lanes.
inline std::size_t voice_read_limit(const PcmBuffer& b) { return std::max(b.frames, std::size_t{3}) - 3; }

template <bool kPermutes>
[[gnu::always_inline]] inline void voice_read_vector_body(const PcmBuffer& b, const double* pos, std::size_t n, float* l,
                                                          float* r, bool rising) {
  // The lanes hold frame indices in 32 bits.
  if (b.frames >= (std::size_t{1} << 31)) {
    voice_read_run_scalar(b, pos, n, l, r);
    return;
  }
  const std::size_t limit = voice_read_limit(b);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // Each half loaded on its own: one 64-byte copy goes through the stack in pieces and
    // stalls the loads that follow.
    f64x4 p0, p1;
    std::memcpy(&p0, pos + i, sizeof p0);
    std::memcpy(&p1, pos + i + 4, sizeof p1);
    if (rising) {
      voice_read_rising_octet<kPermutes>(b, pos + i, p0, p1, limit, l + i, r + i);
    } else {
      voice_read_octet<kPermutes>(b, pos + i, p0, p1, limit, l + i, r + i, false);
    }
  }
  if (i < n) voice_read_run_scalar(b, pos + i, n - i, l + i, r + i);
}

// Eight positions from `pos` added one by one into q, p0 and p1 (built in registers: read
// back from q they would wait on eight stores); false (pos kept) when the last is above
// `top` or the one after it reaches `wrap`. With step > 0 the positions rise, so the
// last one stands for all eight.
[[gnu::always_inline]] inline bool voice_next8(double& pos, double step, double top, double wrap, f64x4& p0,
                                               f64x4& p1) {
  const double x0 = pos, x1 = x0 + step, x2 = x1 + step, x3 = x2 + step, x4 = x3 + step, x5 = x4 + step,
               x6 = x5 + step, x7 = x6 + step, x8 = x7 + step;
  if (!(x7 <= top && x8 < wrap)) return false;
  p0 = f64x4{x0, x1, x2, x3};
  p1 = f64x4{x4, x5, x6, x7};
  pos = x8;
  return true;
}

[[gnu::always_inline]] inline bool voice_place8(double& pos, double step, double top, double wrap, double* q, f64x4& p0,
                                                f64x4& p1) {
  if (!voice_next8(pos, step, top, wrap, p0, p1)) return false;
  std::memcpy(q, &p0, sizeof p0);
  std::memcpy(q + 4, &p1, sizeof p1);
  return true;
}

template <bool kPermutes>
[[gnu::always_inline]] inline std::size_t voice_step_read_vector_body(const PcmBuffer& b, double& pos, double step,
                                                                      double top, double wrap, std::size_t n,
                                                                      double* at, float* l, float* r) {
  if (!(step > 0.0)) return 0;
  const bool lanes = b.frames < (std::size_t{1} << 31);
  const std::size_t limit = voice_read_limit(b);
  // The position stays in a register: stored through `pos` it would be reloaded after
  // every octet's stores, lengthening the chain of additions.
  double x = pos;
  std::size_t i = 0;
  f64x4 p0 = {}, p1 = {};
  for (; i + 8 <= n && voice_place8(x, step, top, wrap, at + i, p0, p1); i += 8) {
    if (lanes) {
      voice_read_rising_octet<kPermutes>(b, at + i, p0, p1, limit, l + i, r + i);
    } else {
      voice_read_run_scalar(b, at + i, 8, l + i, r + i);
    }
  }
  pos = x;
  return i;
}

// The held-voice lanes call AVX2 helpers with eight-lane vectors; clang (the fuzz tree)
// refuses those calls across target builds, so there the held mix always takes the run
// path, which gives the same bits.
#if !defined(__clang__)
// One octet of a held lone read into the outputs: (x scale) steady added, |left| kept.
// kUnit when scale is 1, whose product is x itself.
template <bool kUnit>
[[gnu::always_inline]] inline void voice_mix8(f32x8 l, f32x8 r, f32x8 scale, f32x8 steady, float* left, float* right,
                                              f32x8& peak) {
  const f32x8 a = (kUnit ? l : l * scale) * steady;
  simd::store8(left, simd::load8(left) + a);
  simd::store8(right, simd::load8(right) + (kUnit ? r : r * scale) * steady);
  peak = simd::vmax8(peak, simd::vabs8(a));
}

// voice_held_mix_run for AVX2: octets whose reads lie within kPcmNearSpan frames of the
// lowest, read from two vector loads per channel as voice_read_rising_octet reads them
// (from byte shuffles of the half-octets' samples while those hold them). It stops at the
// first octet that is not near (the caller's run reads that one), so the loop calls
// nothing and its values stay in registers; positions are never stored.
template <bool kUnit>
BROVANE_TARGET_AVX2 std::size_t voice_held_mix_lanes(const PcmBuffer& b, double& pos, double step, double top,
                                                     double wrap, std::size_t n, float scale, float steady,
                                                     float* left, float* right, VoicePeak& peak) {
  const VoiceNearBuffer nb = voice_near_buffer(b);
  const f32x8 k8 = simd::splat8(scale), v8 = simd::splat8(steady);
  f32x8 top_peak = simd::splat8(0.0f);
  double x = pos;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    double next = x;
    f64x4 p0, p1;
    if (!voice_next8(next, step, top, wrap, p0, p1)) break;
    f32x8 l, r;
    if (!voice_read_near8(nb, p0, p1, l, r)) break;
    x = next;
    voice_mix8<kUnit>(l, r, k8, v8, left + i, right + i, top_peak);
  }
  pos = x;
  peak.lo = simd::vmax(peak.lo, __builtin_shufflevector(top_peak, top_peak, 0, 1, 2, 3));
  peak.hi = simd::vmax(peak.hi, __builtin_shufflevector(top_peak, top_peak, 4, 5, 6, 7));
  return i;
}

BROVANE_TARGET_AVX2 std::size_t voice_held_mix_avx2(const PcmBuffer& b, double& pos, double step, double top,
                                                    double wrap, std::size_t n, float scale, float steady,
                                                    float* left, float* right, VoicePeak& peak) {
  if (!(step > 0.0) || b.frames >= (std::size_t{1} << 31) || b.frames < 20) return 0;
  return scale == 1.0f ? voice_held_mix_lanes<true>(b, pos, step, top, wrap, n, scale, steady, left, right, peak)
                       : voice_held_mix_lanes<false>(b, pos, step, top, wrap, n, scale, steady, left, right, peak);
}
#else
std::size_t voice_held_mix_avx2(const PcmBuffer&, double&, double, double, double, std::size_t, float, float, float*,
                                float*, VoicePeak&) {
  return 0;
}
#endif

}  // namespace

std::size_t voice_held_mix_run_scalar(const PcmBuffer& b, double& pos, double step, double top, double wrap,
                                      std::size_t n, float scale, float steady, float* left, float* right,
                                      VoicePeak& peak) {
  if (!(step > 0.0)) return 0;
  std::size_t i = 0;
  f64x4 p0 = {}, p1 = {};
  double q[8];
  float l[8], r[8];
  while (i + 8 <= n && voice_place8(pos, step, top, wrap, q, p0, p1)) {
    voice_read_run_scalar(b, q, 8, l, r);
    for (std::size_t k = 0; k < 8; ++k) {
      const float a = (l[k] * scale) * steady;
      left[i + k] += a;
      right[i + k] += (r[k] * scale) * steady;
      peak.tail = std::max(peak.tail, std::fabs(a));
    }
    i += 8;
  }
  return i;
}

std::size_t voice_held_mix_run(const PcmBuffer& b, double& pos, double step, double top, double wrap, std::size_t n,
                               float scale, float steady, float* left, float* right, VoicePeak& peak) {
  if (simd_path() == SimdPath::Scalar) {
    return voice_held_mix_run_scalar(b, pos, step, top, wrap, n, scale, steady, left, right, peak);
  }
  if (simd_path() < SimdPath::Avx2) return 0;
  return voice_held_mix_avx2(b, pos, step, top, wrap, n, scale, steady, left, right, peak);
}

void voice_read_run_scalar(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r) {
  for (std::size_t i = 0; i < n; ++i) {
    l[i] = pcm_read_interpolated(b, 0, pos[i]);
    r[i] = b.channels > 1 ? pcm_read_interpolated(b, 1, pos[i]) : l[i];
  }
}

std::size_t voice_step_read_run_scalar(const PcmBuffer& b, double& pos, double step, double top, double wrap,
                                       std::size_t n, double* at, float* l, float* r) {
  if (!(step > 0.0)) return 0;
  std::size_t i = 0;
  f64x4 p0 = {}, p1 = {};
  while (i + 8 <= n && voice_place8(pos, step, top, wrap, at + i, p0, p1)) {
    voice_read_run_scalar(b, at + i, 8, l + i, r + i);
    i += 8;
  }
  return i;
}

namespace {
// Built for AVX2 with the permuted loads and for the baseline without them.
BROVANE_TARGET_AVX2 void voice_read_vector_avx2(const PcmBuffer& b, const double* pos, std::size_t n, float* l,
                                                float* r, bool rising) {
  voice_read_vector_body<true>(b, pos, n, l, r, rising);
}
void voice_read_vector_baseline(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r,
                                bool rising) {
  voice_read_vector_body<false>(b, pos, n, l, r, rising);
}

void voice_read_runs(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r, bool rising) {
  if (simd_path() == SimdPath::Scalar) {
    voice_read_run_scalar(b, pos, n, l, r);
  } else {
    (simd_path() >= SimdPath::Avx2 ? voice_read_vector_avx2 : voice_read_vector_baseline)(b, pos, n, l, r, rising);
  }
}
BROVANE_TARGET_AVX2 std::size_t voice_step_read_vector_avx2(const PcmBuffer& b, double& pos, double step, double top,
                                                            double wrap, std::size_t n, double* at, float* l,
                                                            float* r) {
  return voice_step_read_vector_body<true>(b, pos, step, top, wrap, n, at, l, r);
}
std::size_t voice_step_read_vector_baseline(const PcmBuffer& b, double& pos, double step, double top, double wrap,
                                            std::size_t n, double* at, float* l, float* r) {
  return voice_step_read_vector_body<false>(b, pos, step, top, wrap, n, at, l, r);
}
}  // namespace

void voice_read_run(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r) {
  voice_read_runs(b, pos, n, l, r, false);
}

void voice_read_rising_run(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r) {
  voice_read_runs(b, pos, n, l, r, true);
}

std::size_t voice_step_read_run(const PcmBuffer& b, double& pos, double step, double top, double wrap, std::size_t n,
                                double* at, float* l, float* r) {
  if (simd_path() == SimdPath::Scalar) return voice_step_read_run_scalar(b, pos, step, top, wrap, n, at, l, r);
  return (simd_path() >= SimdPath::Avx2 ? voice_step_read_vector_avx2 : voice_step_read_vector_baseline)(
      b, pos, step, top, wrap, n, at, l, r);
}

}  // namespace brovane::sampled
