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

// The per-frame values side by side (left, right) for m frames: the phases (the right
// at frac(phase + spread)), the depths and centres twice, and the inputs.
struct PhaserPairs {
  float* phase2;
  float* depth2;
  float* center2;
  float* input2;
};
void phaser_interleave(const float* phase, const float* spread, const float* depth,
                       const float* center, const float* left, const float* right,
                       const PhaserPairs& out, std::size_t m);
void phaser_interleave_scalar(const float* phase, const float* spread, const float* depth,
                              const float* center, const float* left, const float* right,
                              const PhaserPairs& out, std::size_t m);

// left[i] = wet2[2i] mix[i] + left[i] (1 - mix[i]), and the right from wet2[2i + 1].
void phaser_mix(const float* wet2, const float* mix, float* left, float* right, std::size_t m);
void phaser_mix_scalar(const float* wet2, const float* mix, float* left, float* right,
                       std::size_t m);

}  // namespace brovane::kernels
