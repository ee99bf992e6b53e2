#pragma once
// Vector passes of the voice devices, each with a scalar twin that gives the same bits:
// the correlation and energy sums of the pitch detector and the mark search, and the
// eight-tap interpolated read of a grain.
#include <cstddef>

namespace brovane::kernels {

// sum a[i] b[i] over n values: eight running sums (one per lane, over i = 8j + lane),
// added in lane order, then the tail of fewer than eight products one by one.
float dot_product(const float* a, const float* b, std::size_t n);
float dot_product_scalar(const float* a, const float* b, std::size_t n);

// sum taps[k] x[k] over eight values, the products added in order k = 0..7.
float dot8(const float* taps, const float* x);
float dot8_scalar(const float* taps, const float* x);

}  // namespace brovane::kernels
