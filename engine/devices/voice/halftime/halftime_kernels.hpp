#pragma once
// The half-time effect's block passes, each with a `_scalar` twin that gives the same
// bits. Nothing outside out[0..n) is written.
#include <cstddef>

namespace brovane::kernels {

// out[i] = in[i] when finite, else 0: what the history keeps of the input.
void finite_or_zero_block(const float* in, float* out, std::size_t n);
void finite_or_zero_block_scalar(const float* in, float* out, std::size_t n);

// io[i] = io[i] + (wet[i] - io[i]) x level[i]: the dry signal moved toward the wet one.
void wet_blend_block(float* io, const float* wet, const float* level, std::size_t n);
void wet_blend_block_scalar(float* io, const float* wet, const float* level, std::size_t n);

}  // namespace brovane::kernels
