#include "engine/devices/sampled/player/voice_kernels.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/assets/pcm/pcm_read8.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::sampled {
namespace {

using simd::f32x8;
using f32x4 = simd::f32x4;
using f64x4 = double __attribute__((vector_size(32)));
using u64x4 = std::uint64_t __attribute__((vector_size(32)));

// One channel at eight frames; the frames whose taps cross a gain block are read again
// as pcm_read_cubic reads them.
[[gnu::always_inline]] inline f32x8 voice_read8(const PcmBuffer& b, std::size_t c, simd::i32x8 first,
                                                const PcmWeights8& w, const double* pos, bool crosses,
                                                bool rising) {
  f32x8 out = pcm_read8(b, c, first, w, rising);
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

// The eight frames at pos[0 .. 8), also given in p0 and p1, into l and r; `rising` when
// the positions ascend.
[[gnu::always_inline]] inline void voice_read_octet(const PcmBuffer& b, const double* pos, f64x4 p0, f64x4 p1,
                                                    std::size_t limit, float* l, float* r, bool rising) {
  // The first frame and fraction of eight positions as pcm_read_cubic finds them.
  const f64x4 bias = {0x1p52 - 0.5, 0x1p52 - 0.5, 0x1p52 - 0.5, 0x1p52 - 0.5};
  const f64x4 two52 = {0x1p52, 0x1p52, 0x1p52, 0x1p52};
  const std::uint64_t k52 = std::bit_cast<std::uint64_t>(0x1p52) + 1;
  const u64x4 offset = {k52, k52, k52, k52};
  const u64x4 lim = {limit, limit, limit, limit};
  const f64x4 p[2] = {p0, p1};
  const f64x4 b0 = p[0] + bias, b1 = p[1] + bias;
  const u64x4 f0 = (u64x4)b0 - offset, f1 = (u64x4)b1 - offset;
  const auto out_of_range = (f0 >= lim) | (f1 >= lim);
  if (out_of_range[0] | out_of_range[1] | out_of_range[2] | out_of_range[3]) {
    voice_read_run_scalar(b, pos, 8, l, r);
    return;
  }
  // first < limit < 2^31 here, so it fits 32-bit lanes.
  const simd::i32x8 first = __builtin_shufflevector(__builtin_convertvector(f0, simd::i32x4),
                                                    __builtin_convertvector(f1, simd::i32x4), 0, 1, 2, 3, 4, 5, 6, 7);
  const f32x4 t0 = __builtin_convertvector(p[0] - (b0 - two52), f32x4);
  const f32x4 t1 = __builtin_convertvector(p[1] - (b1 - two52), f32x4);
  const PcmWeights8 w = pcm_cubic_weights8(__builtin_shufflevector(t0, t1, 0, 1, 2, 3, 4, 5, 6, 7));
  // Frames whose taps reach into the next gain block.
  const u64x4 edge = {kPcmBlock - 4, kPcmBlock - 4, kPcmBlock - 4, kPcmBlock - 4};
  const u64x4 block = {kPcmBlock - 1, kPcmBlock - 1, kPcmBlock - 1, kPcmBlock - 1};
  const auto cross = ((f0 & block) > edge) | ((f1 & block) > edge);
  const bool crosses = (cross[0] | cross[1] | cross[2] | cross[3]) != 0;
  const f32x8 left = voice_read8(b, 0, first, w, pos, crosses, rising);
  simd::store8(l, left);
  simd::store8(r, b.channels > 1 ? voice_read8(b, 1, first, w, pos, crosses, rising) : left);
}

// The highest index a read's first frame may take and still be read in lanes.
inline std::size_t voice_read_limit(const PcmBuffer& b) { return std::max(b.frames, std::size_t{3}) - 3; }

[[gnu::always_inline]] inline void voice_read_vector_body(const PcmBuffer& b, const double* pos, std::size_t n, float* l,
                                                          float* r) {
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
    voice_read_octet(b, pos + i, p0, p1, limit, l + i, r + i, false);
  }
  if (i < n) voice_read_run_scalar(b, pos + i, n - i, l + i, r + i);
}

// Eight positions from `pos` added one by one into q, p0 and p1 (built in registers: read
// back from q they would wait on eight stores); false (pos kept) when the last is above
// `top` or the one after it reaches `wrap`. With step > 0 the positions rise, so the
// last one stands for all eight.
[[gnu::always_inline]] inline bool voice_place8(double& pos, double step, double top, double wrap, double* q, f64x4& p0,
                                                f64x4& p1) {
  const double x0 = pos, x1 = x0 + step, x2 = x1 + step, x3 = x2 + step, x4 = x3 + step, x5 = x4 + step,
               x6 = x5 + step, x7 = x6 + step, x8 = x7 + step;
  if (!(x7 <= top && x8 < wrap)) return false;
  p0 = f64x4{x0, x1, x2, x3};
  p1 = f64x4{x4, x5, x6, x7};
  std::memcpy(q, &p0, sizeof p0);
  std::memcpy(q + 4, &p1, sizeof p1);
  pos = x8;
  return true;
}

[[gnu::always_inline]] inline std::size_t voice_step_read_vector_body(const PcmBuffer& b, double& pos, double step,
                                                                      double top, double wrap, std::size_t n,
                                                                      double* at, float* l, float* r) {
  if (!(step > 0.0)) return 0;
  const bool lanes = b.frames < (std::size_t{1} << 31);
  const std::size_t limit = voice_read_limit(b);
  std::size_t i = 0;
  f64x4 p0 = {}, p1 = {};
  for (; i + 8 <= n && voice_place8(pos, step, top, wrap, at + i, p0, p1); i += 8) {
    if (lanes) {
      voice_read_octet(b, at + i, p0, p1, limit, l + i, r + i, true);
    } else {
      voice_read_run_scalar(b, at + i, 8, l + i, r + i);
    }
  }
  return i;
}

}  // namespace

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
BROVANE_AVX2_DISPATCH(void, voice_read_vector, (const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r),
                      (b, pos, n, l, r))
BROVANE_AVX2_DISPATCH(std::size_t, voice_step_read_vector,
                      (const PcmBuffer& b, double& pos, double step, double top, double wrap, std::size_t n, double* at,
                       float* l, float* r),
                      (b, pos, step, top, wrap, n, at, l, r))
}  // namespace

void voice_read_run(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r) {
  if (simd_path() == SimdPath::Scalar) {
    voice_read_run_scalar(b, pos, n, l, r);
  } else {
    voice_read_vector(b, pos, n, l, r);
  }
}

std::size_t voice_step_read_run(const PcmBuffer& b, double& pos, double step, double top, double wrap, std::size_t n,
                                double* at, float* l, float* r) {
  if (simd_path() == SimdPath::Scalar) return voice_step_read_run_scalar(b, pos, step, top, wrap, n, at, l, r);
  return voice_step_read_vector(b, pos, step, top, wrap, n, at, l, r);
}

}  // namespace brovane::sampled
