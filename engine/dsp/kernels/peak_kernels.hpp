#pragma once
// Peaks over runs of floats: vector forms and their one-float-at-a-time `_scalar` twins,
// which give the same bits.
#include <cstddef>

namespace brovane::kernels {

// Largest of `start` and v[0..n) by "take a value only when it is greater" (a NaN is
// never taken): the value a run of n single peak offers would hold.
float peak_fold(float start, const float* v, std::size_t n);
float peak_fold_scalar(float start, const float* v, std::size_t n);

// out[i] = the larger of |left[i]| and |right[i]| (a NaN in left gives |right[i]|; a NaN
// in right gives that NaN). Nothing outside out[0..n) is written; out may be either input.
void stereo_abs_max_block(const float* left, const float* right, float* out, std::size_t n);
void stereo_abs_max_block_scalar(const float* left, const float* right, float* out,
                                 std::size_t n);

}  // namespace brovane::kernels
