/*
 * Adds a square and a cube term to each sample in place and hands back the largest sum added. Both
 * forms use the same arithmetic per sample, so a change to one belongs in the other.
 */
#include "engine/devices/colour/tubeeq/tubeeq_kernels.hpp"

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

float tube_stage_block(float* y, const float* drive, std::size_t n) {
  using namespace simd;
  f32x4 peak = splat(0.0f);
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 v = load_at(y, i, n);
    const f32x4 d = load_at(drive, i, n);
    const f32x4 audible = vabs(v) >= splat(1e-10f) ? v : splat(0.0f);
    const f32x4 m = vmin(vmax(audible, splat(-1.5f)), splat(1.5f));
    const f32x4 m2 = m * m;
    // With d = 1, a sample of 1 gains 0.22 - 0.05 = 0.17, and a sample of 3, held to 1.5, gains
    // about 0.326.
    const f32x4 h = splat(0.22f) * d * m2 - splat(0.05f) * d * (m2 * m);
    store_at(y, i, n, v + h);
    peak = vmax(vabs(h), peak);
  }
  return smax(smax(peak[0], peak[1]), smax(peak[2], peak[3]));
}

float tube_stage_block_scalar(float* y, const float* drive, std::size_t n) {
  using namespace simd;
  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float v = y[i];
    const float d = drive[i];
    const float m = smin(smax(sabs(v) >= 1e-10f ? v : 0.0f, -1.5f), 1.5f);
    const float m2 = m * m;
    const float h = 0.22f * d * m2 - 0.05f * d * (m2 * m);
    y[i] = v + h;
    peak = smax(sabs(h), peak);
  }
  return peak;
}

}  // namespace brovane::kernels
