/*
 * Turns a run of the mono low band and its envelope into the harmonics signal, four frames at a
 * time or one by one. Every frame stands alone with no state carried over, and each group is read
 * before it is stored, which is what lets the output overwrite either input.
 */
#include "engine/devices/colour/bassenh/bassenh_kernels.hpp"

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

void bass_harmonics_block(const float* m, const float* e, float* h, std::size_t n) {
  using namespace simd;
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 env = load_at(e, i, n);
    const f32x4 x = vmin(vmax(load_at(m, i, n) / vmax(env, splat(1e-6f)), splat(-1.0f)), splat(1.0f));
    const f32x4 x2 = x * x;
    const f32x4 t2 = splat(2.0f) * x2 - splat(1.0f);
    const f32x4 t3 = splat(4.0f) * x2 * x - splat(3.0f) * x;
    const f32x4 t4 = splat(8.0f) * x2 * x2 - splat(8.0f) * x2 + splat(1.0f);
    const f32x4 v =
        (splat(0.9f) * t2 + splat(0.55f) * t3 + splat(0.25f) * t4) * env + splat(1e-20f);
    // The shape scales with the envelope: m = e = 0.5 gives x = 1, all three polynomials 1, and
    // 1.7 x 0.5 = 0.85.
    store_at(h, i, n, env > splat(1e-5f) ? v : splat(1e-20f));
  }
}

void bass_harmonics_block_scalar(const float* m, const float* e, float* h, std::size_t n) {
  using namespace simd;
  for (std::size_t i = 0; i < n; ++i) {
    const float env = e[i];
    const float x = smin(smax(m[i] / smax(env, 1e-6f), -1.0f), 1.0f);
    const float x2 = x * x;
    const float t2 = 2.0f * x2 - 1.0f;
    const float t3 = 4.0f * x2 * x - 3.0f * x;
    const float t4 = 8.0f * x2 * x2 - 8.0f * x2 + 1.0f;
    h[i] = env > 1e-5f ? (0.9f * t2 + 0.55f * t3 + 0.25f * t4) * env + 1e-20f : 1e-20f;
  }
}

}  // namespace brovane::kernels
