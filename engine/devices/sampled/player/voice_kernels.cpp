#include "engine/devices/sampled/player/voice_kernels.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::sampled {
namespace {

using simd::f32x8;
using f32x4 = simd::f32x4;
using f64x4 = double __attribute__((vector_size(32)));
using u64x4 = std::uint64_t __attribute__((vector_size(32)));

// One channel at eight frames, from their first frames and weights; the frames whose taps
// cross a gain block are read again as pcm_read_cubic reads them.
[[gnu::always_inline]] inline f32x8 voice_read8(const PcmBuffer& b, std::size_t c, const std::size_t* first,
                                                const f32x8 w[4], const double* pos, bool crosses) {
  const std::int16_t* s = b.samples.data() + c * b.frames;
  // Each frame's four taps as one row, then the rows of four frames turned into columns.
  f32x4 row[8];
  for (int k = 0; k < 8; ++k) row[k] = pcm_load4_shifted(s + first[k]);
  f32x4 col[2][4];
  for (int h = 0; h < 2; ++h) {
    const f32x4 a = row[4 * h], bq = row[4 * h + 1], cq = row[4 * h + 2], d = row[4 * h + 3];
    const f32x4 ab_lo = __builtin_shufflevector(a, bq, 0, 4, 1, 5), ab_hi = __builtin_shufflevector(a, bq, 2, 6, 3, 7);
    const f32x4 cd_lo = __builtin_shufflevector(cq, d, 0, 4, 1, 5), cd_hi = __builtin_shufflevector(cq, d, 2, 6, 3, 7);
    col[h][0] = __builtin_shufflevector(ab_lo, cd_lo, 0, 1, 4, 5);
    col[h][1] = __builtin_shufflevector(ab_lo, cd_lo, 2, 3, 6, 7);
    col[h][2] = __builtin_shufflevector(ab_hi, cd_hi, 0, 1, 4, 5);
    col[h][3] = __builtin_shufflevector(ab_hi, cd_hi, 2, 3, 6, 7);
  }
  f32x8 y[4];
  for (int k = 0; k < 4; ++k) y[k] = __builtin_shufflevector(col[0][k], col[1][k], 0, 1, 2, 3, 4, 5, 6, 7);
  const f32x8 p0 = w[0] * y[0];
  const f32x8 p1 = w[1] * y[1];
  const f32x8 p2 = w[2] * y[2];
  const f32x8 p3 = w[3] * y[3];
  const float* gains = b.gains.data() + c * b.blocks;
  const f32x8 g = {gains[first[0] / kPcmBlock], gains[first[1] / kPcmBlock], gains[first[2] / kPcmBlock],
                   gains[first[3] / kPcmBlock], gains[first[4] / kPcmBlock], gains[first[5] / kPcmBlock],
                   gains[first[6] / kPcmBlock], gains[first[7] / kPcmBlock]};
  f32x8 out = ((p0 + p2) + (p1 + p3)) * g;
  if (crosses) {
    float fixed[8];
    std::memcpy(fixed, &out, sizeof fixed);
    for (int k = 0; k < 8; ++k) {
      if (first[k] % kPcmBlock > kPcmBlock - 4) fixed[k] = pcm_read_cubic(b, c, pos[k]);
    }
    std::memcpy(&out, fixed, sizeof out);
  }
  return out;
}

[[gnu::always_inline]] inline void voice_read_vector_body(const PcmBuffer& b, const double* pos, std::size_t n, float* l,
                                                       float* r) {
  const std::size_t limit = std::max(b.frames, std::size_t{3}) - 3;
  const bool stereo = b.channels > 1;
  std::size_t i = 0;
  // The first frame and fraction of eight positions as pcm_read_cubic finds them.
  const f64x4 bias = {0x1p52 - 0.5, 0x1p52 - 0.5, 0x1p52 - 0.5, 0x1p52 - 0.5};
  const f64x4 two52 = {0x1p52, 0x1p52, 0x1p52, 0x1p52};
  const std::uint64_t k52 = std::bit_cast<std::uint64_t>(0x1p52) + 1;
  const u64x4 offset = {k52, k52, k52, k52};
  const u64x4 lim = {limit, limit, limit, limit};
  for (; i + 8 <= n; i += 8) {
    f64x4 p[2];
    std::memcpy(&p, pos + i, sizeof p);
    const f64x4 b0 = p[0] + bias, b1 = p[1] + bias;
    const u64x4 f0 = (u64x4)b0 - offset, f1 = (u64x4)b1 - offset;
    const auto out_of_range = (f0 >= lim) | (f1 >= lim);
    if (out_of_range[0] | out_of_range[1] | out_of_range[2] | out_of_range[3]) {
      voice_read_run_scalar(b, pos + i, 8, l + i, r + i);
      continue;
    }
    std::size_t first[8];
    std::memcpy(first, &f0, sizeof f0);
    std::memcpy(first + 4, &f1, sizeof f1);
    const f32x4 t0 = __builtin_convertvector(p[0] - (b0 - two52), f32x4);
    const f32x4 t1 = __builtin_convertvector(p[1] - (b1 - two52), f32x4);
    const f32x8 t = __builtin_shufflevector(t0, t1, 0, 1, 2, 3, 4, 5, 6, 7);
    // pcm_cubic_weights for scale 2^-16, lane by lane.
    const float sc = 0x1p-16f;
    f32x8 w[4];
    const float a[4] = {-0.5f * sc, 1.5f * sc, -1.5f * sc, 0.5f * sc};
    const float bb[4] = {1.0f * sc, -2.5f * sc, 2.0f * sc, -0.5f * sc};
    const float cc[4] = {-0.5f * sc, 0.0f, 0.5f * sc, 0.0f};
    const float dd[4] = {0.0f, 1.0f * sc, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
      w[k] = ((simd::splat8(a[k]) * t + simd::splat8(bb[k])) * t + simd::splat8(cc[k])) * t + simd::splat8(dd[k]);
    }
    // Frames whose taps reach into the next gain block.
    const u64x4 edge = {kPcmBlock - 4, kPcmBlock - 4, kPcmBlock - 4, kPcmBlock - 4};
    const u64x4 block = {kPcmBlock - 1, kPcmBlock - 1, kPcmBlock - 1, kPcmBlock - 1};
    const auto cross = ((f0 & block) > edge) | ((f1 & block) > edge);
    const bool crosses = (cross[0] | cross[1] | cross[2] | cross[3]) != 0;
    const f32x8 left = voice_read8(b, 0, first, w, pos + i, crosses);
    simd::store8(l + i, left);
    simd::store8(r + i, stereo ? voice_read8(b, 1, first, w, pos + i, crosses) : left);
  }
  if (i < n) voice_read_run_scalar(b, pos + i, n - i, l + i, r + i);
}

}  // namespace

void voice_read_run_scalar(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r) {
  for (std::size_t i = 0; i < n; ++i) {
    l[i] = pcm_read_interpolated(b, 0, pos[i]);
    r[i] = b.channels > 1 ? pcm_read_interpolated(b, 1, pos[i]) : l[i];
  }
}

namespace {
BROVANE_AVX2_DISPATCH(void, voice_read_vector, (const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r),
                      (b, pos, n, l, r))
}  // namespace

void voice_read_run(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r) {
  if (simd_path() == SimdPath::Scalar) {
    voice_read_run_scalar(b, pos, n, l, r);
  } else {
    voice_read_vector(b, pos, n, l, r);
  }
}

}  // namespace brovane::sampled
