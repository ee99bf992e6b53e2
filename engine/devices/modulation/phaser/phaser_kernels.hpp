#pragma once
// The phaser's block passes, vector forms and their `_scalar` twins (same bits).
#include <cstddef>

namespace brovane::kernels {

// For each of n values: the break frequency f = center x 2^(2.5 depth sin(2 pi phase -
// pi/2)) held to 20 .. 0.45 x sample rate, and the first-order all-pass coefficient
// (t - 1) / (t + 1), t = tan(pi f / rate), taken as (sin - cos) / (sin + cos) of the
// same angle.
void phaser_coefficients(const float* phase, const float* depth, const float* center,
                         float sample_rate, float* freq, float* coeff, std::size_t n);
void phaser_coefficients_scalar(const float* phase, const float* depth, const float* center,
                                float sample_rate, float* freq, float* coeff, std::size_t n);

}  // namespace brovane::kernels
