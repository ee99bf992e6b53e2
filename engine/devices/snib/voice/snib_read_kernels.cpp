#include "engine/devices/snib/voice/snib_read_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::snib {
namespace {

using simd::f32x8;
using simd::i32x8;

// pcm_cubic_weights(t, 2^-16) lane k, for eight fractions: the same steps per lane.
[[gnu::always_inline]] inline f32x8 read_weight(f32x8 t, float a, float b, float c, float d) {
  return ((simd::splat8(a) * t + simd::splat8(b)) * t + simd::splat8(c)) * t + simd::splat8(d);
}

// Eight 32-bit loads at base + 2 index bytes and eight gains, the lanes built in
// registers (written one by one through memory they would stall the vector load).
[[gnu::always_inline]] inline i32x8 load_pairs(const std::int16_t* base, i32x8 at) {
  auto pair = [base](std::int32_t k) {
    std::int32_t v;
    std::memcpy(&v, base + k, sizeof v);
    return v;
  };
  return i32x8{pair(at[0]), pair(at[1]), pair(at[2]), pair(at[3]), pair(at[4]), pair(at[5]), pair(at[6]), pair(at[7])};
}

[[gnu::always_inline]] inline f32x8 load_gains(const float* gains, i32x8 block) {
  return f32x8{gains[block[0]], gains[block[1]], gains[block[2]], gains[block[3]],
               gains[block[4]], gains[block[5]], gains[block[6]], gains[block[7]]};
}

struct ReadWeights {
  f32x8 w0, w1, w2, w3;
};

// Eight reads of one channel: frames r - 1 .. r + 2 as samples times 65536 (each sample in
// the high half of its lane), summed as (p0 + p2) + (p1 + p3), times the block's gain.
[[gnu::always_inline]] inline f32x8 read8(const std::int16_t* base, const float* gains, i32x8 at,
                                          const ReadWeights& w) {
  const i32x8 high = simd::splat8_i(static_cast<std::int32_t>(0xFFFF0000u));
  const i32x8 a = load_pairs(base, at);
  const i32x8 b = load_pairs(base + 2, at);
  const f32x8 p0 = w.w0 * simd::to_float8(a << 16), p1 = w.w1 * simd::to_float8(a & high);
  const f32x8 p2 = w.w2 * simd::to_float8(b << 16), p3 = w.w3 * simd::to_float8(b & high);
  return ((p0 + p2) + (p1 + p3)) * load_gains(gains, at >> 8);
}

[[gnu::always_inline]] inline float snib_mix_reads_vector_body(const PcmBuffer& rec, const SnibReadRun& run, std::size_t n,
                                                        float* left, float* right, float peak) {
  constexpr float s = 0x1p-16f;
  const bool stereo = rec.channels >= 2;
  const std::int16_t* base_l = rec.samples.data();
  const std::int16_t* base_r = stereo ? base_l + rec.frames : base_l;
  const float* gains_l = rec.gains.data();
  const float* gains_r = stereo ? gains_l + rec.blocks : gains_l;
  const f32x8 pan_l = simd::splat8(run.pan_left), pan_r = simd::splat8(run.pan_right);
  f32x8 peaks = simd::splat8(peak);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    i32x8 at;
    std::memcpy(&at, run.first + i, sizeof at);
    const f32x8 t = simd::load8(run.fraction + i);
    const ReadWeights w{read_weight(t, -0.5f * s, 1.0f * s, -0.5f * s, 0.0f),
                        read_weight(t, 1.5f * s, -2.5f * s, 0.0f, 1.0f * s),
                        read_weight(t, -1.5f * s, 2.0f * s, 0.5f * s, 0.0f),
                        read_weight(t, 0.5f * s, -0.5f * s, 0.0f, 0.0f)};
    const f32x8 l = read8(base_l, gains_l, at, w);
    const f32x8 r = stereo ? read8(base_r, gains_r, at, w) : l;
    const f32x8 level = simd::load8(run.level + i);
    simd::store8(left + i, simd::load8(left + i) + level * l * pan_l);
    simd::store8(right + i, simd::load8(right + i) + level * r * pan_r);
    const f32x8 a = simd::vabs8(l), b = simd::vabs8(r);
    peaks = simd::vmax8(level * (a < b ? b : a), peaks);
  }
  for (int k = 0; k < 8; ++k) peak = std::max(peak, peaks[k]);
  SnibReadRun rest = run;
  rest.first += i;
  rest.fraction += i;
  rest.level += i;
  return snib_mix_reads_scalar(rec, rest, n - i, left + i, right + i, peak);
}

float read_one(const PcmBuffer& rec, std::size_t c, std::int32_t first, float t) {
  const simd::f32x4 p =
      pcm_cubic_weights(t, 0x1p-16f) * pcm_load4_shifted(rec.samples.data() + c * rec.frames + first);
  return pcm_lane_sum(p) * rec.gains[c * rec.blocks + static_cast<std::size_t>(first) / kPcmBlock];
}

}  // namespace

float snib_mix_reads_vector(const PcmBuffer& rec, const SnibReadRun& run, std::size_t n, float* left, float* right,
                            float peak);
BROVANE_AVX2_DISPATCH(float, snib_mix_reads_vector,
                      (const PcmBuffer& rec, const SnibReadRun& run, std::size_t n, float* left, float* right,
                       float peak),
                      (rec, run, n, left, right, peak))

float snib_mix_reads(const PcmBuffer& rec, const SnibReadRun& run, std::size_t n, float* left, float* right,
                     float peak) {
  if (simd_path() == SimdPath::Scalar) return snib_mix_reads_scalar(rec, run, n, left, right, peak);
  return snib_mix_reads_vector(rec, run, n, left, right, peak);
}

float snib_mix_reads_scalar(const PcmBuffer& rec, const SnibReadRun& run, std::size_t n, float* left, float* right,
                            float peak) {
  const bool stereo = rec.channels >= 2;
  for (std::size_t i = 0; i < n; ++i) {
    const float l = read_one(rec, 0, run.first[i], run.fraction[i]);
    const float r = stereo ? read_one(rec, 1, run.first[i], run.fraction[i]) : l;
    const float level = run.level[i];
    left[i] += level * l * run.pan_left;
    right[i] += level * r * run.pan_right;
    peak = std::max(peak, level * std::max(std::fabs(l), std::fabs(r)));
  }
  return peak;
}

}  // namespace brovane::snib
