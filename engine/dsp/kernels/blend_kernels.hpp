#pragma once
// Frame-by-frame products and means of runs: vector forms and their one-float-at-a-time
// `_scalar` twins, which give the same bits.
#include <cstddef>

namespace brovane::kernels {

// out[i] = a[i] x b[i]. Nothing outside out[0..n) is written; out may be either input.
void multiply_block(const float* a, const float* b, float* out, std::size_t n);
void multiply_block_scalar(const float* a, const float* b, float* out, std::size_t n);

// out[i] = (left[i] + right[i]) x 0.5, the mid signal. Nothing outside out[0..n) is
// written; out may be either input.
void mid_block(const float* left, const float* right, float* out, std::size_t n);
void mid_block_scalar(const float* left, const float* right, float* out, std::size_t n);

}  // namespace brovane::kernels
