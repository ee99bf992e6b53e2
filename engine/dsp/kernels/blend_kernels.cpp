/*
 * Combines two runs into one, four frames per step in the vector forms and one in the scalar
 * twins.
 */
#include "engine/dsp/kernels/blend_kernels.hpp"

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

using namespace simd;

void multiply_block(const float* a, const float* b, float* out, std::size_t n) {
  // With n = 6 the groups start at 0 and 4, and the second has two frames left, so each load and
  // store needs n.
  for (std::size_t i = 0; i < n; i += 4) store_at(out, i, n, load_at(a, i, n) * load_at(b, i, n));
}

void multiply_block_scalar(const float* a, const float* b, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = a[i] * b[i];
}

void mid_block(const float* left, const float* right, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    // Adds before halving, as the scalar twin does; another order could round differently.
    store_at(out, i, n, (load_at(left, i, n) + load_at(right, i, n)) * splat(0.5f));
  }
}

void mid_block_scalar(const float* left, const float* right, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = (left[i] + right[i]) * 0.5f;
}

}  // namespace brovane::kernels
