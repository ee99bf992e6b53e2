/*
 * Mixes a run of one voice's cubic reads into the two mix channels and tracks the loudest one. The
 * entry point picks the scalar or the eight-lane path; the eight-lane body hands its last frames
 * to the scalar loop, which carries the peak on. Both expect each frame's four neighbours to lie
 * in one block, since a single block gain scales all four.
 */
#include "engine/devices/snib/voice/snib_read_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/assets/pcm/pcm_read8.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::snib {
namespace {

using simd::f32x8;
using simd::i32x8;

[[gnu::always_inline]] inline float snib_mix_reads_vector_body(const PcmBuffer& rec, const SnibReadRun& run,
                                                               std::size_t n, float* left, float* right, float peak) {
  const bool stereo = rec.channels >= 2;
  const f32x8 pan_l = simd::splat8(run.pan_left), pan_r = simd::splat8(run.pan_right);
  f32x8 peaks = simd::splat8(peak);
  std::size_t i = 0;
  // Whole groups of eight only: with n = 21 two passes cover 16 frames and the scalar loop takes
  // the last 5.
  for (; i + 8 <= n; i += 8) {
    i32x8 at;
    std::memcpy(&at, run.first + i, sizeof at);
    const f32x8 t = simd::load8(run.fraction + i);
    const PcmWeights8 w = pcm_cubic_weights8(t);
    const f32x8 l = pcm_read8(rec, 0, at, w);
    // A one-channel buffer reuses the first read, so both sides differ only by their pan.
    const f32x8 r = stereo ? pcm_read8(rec, 1, at, w) : l;
    const f32x8 level = simd::load8(run.level + i);
    simd::store8(left + i, simd::load8(left + i) + level * l * pan_l);
    simd::store8(right + i, simd::load8(right + i) + level * r * pan_r);
    const f32x8 a = simd::vabs8(l), b = simd::vabs8(r);
    // The peak is taken before panning, from the louder channel of each lane, as in the scalar
    // loop.
    peaks = simd::vmax8(level * (a < b ? b : a), peaks);
  }
  for (int k = 0; k < 8; ++k) peak = std::max(peak, peaks[k]);
  // The pointers move on by the frames already mixed, while the pans are copied unchanged.
  SnibReadRun rest = run;
  rest.first += i;
  rest.fraction += i;
  rest.level += i;
  return snib_mix_reads_scalar(rec, rest, n - i, left + i, right + i, peak);
}

// Needs first to be at least 0 and first + 3 inside the buffer; nothing here checks it.
float read_one(const PcmBuffer& rec, std::size_t c, std::int32_t first, float t) {
  const simd::f32x4 p =
      pcm_cubic_weights(t, 0x1p-16f) * pcm_load4_shifted(rec.samples.data() + c * rec.frames + first);
  // Gains are stored channel after channel, one per block, so the block of the first neighbour
  // decides the gain.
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
  // Tested once per run, not per frame.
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
