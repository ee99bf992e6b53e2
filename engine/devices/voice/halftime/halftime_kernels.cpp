/*
 * Block passes that run four floats at a time, first zeroing non-finite input for the history,
 * then blending the heads' output into the signal in place. The vector and scalar forms keep the
 * same order of arithmetic, which equal bits depend on.
 */
#include "engine/devices/voice/halftime/halftime_kernels.hpp"

#include <cstdint>
#include <limits>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

using namespace simd;

namespace {
constexpr float kLargest = std::numeric_limits<float>::max();
}  // namespace

void finite_or_zero_block(const float* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 x = load_at(in, i, n);
    const i32x4 finite = vabs(x) <= splat(kLargest);  // false for NaN and infinities
    // Each lane's mask is all ones or all zeros, so the AND keeps a sample's bits or leaves +0.0.
    store_at(out, i, n, (f32x4)((i32x4)x & finite));
  }
}

void finite_or_zero_block_scalar(const float* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = sabs(in[i]) <= kLargest ? in[i] : 0.0f;
}

void wet_blend_block(float* io, const float* wet, const float* level, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 x = load_at(io, i, n);
    // Dry 0.5, wet 1.0 and level 0.25 give 0.625.
    store_at(io, i, n, x + (load_at(wet, i, n) - x) * load_at(level, i, n));
  }
}

void wet_blend_block_scalar(float* io, const float* wet, const float* level, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) io[i] = io[i] + (wet[i] - io[i]) * level[i];
}

}  // namespace brovane::kernels
