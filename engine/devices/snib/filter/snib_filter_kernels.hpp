#pragma once
// The slicer filter's per-frame coefficient: the wobble's raised cosine, the cutoff moved
// by it in octaves and the prewarped gain g = tan(pi fc / rate), all in one vector pass
// over a chunk (polynomials, so the vector lanes and the scalar twin agree to the bit).
#include <cstddef>

namespace brovane::snib {

struct SnibCutoffShape {
  float depth = 0.0f;   // octaves of the full LFO swing (5 x wobble)
  float centre = 0.0f;  // octaves subtracted (2.5 x wobble)
  float cutoff = 8000.0f;
  float lowest = 30.0f;
  float highest = 21600.0f;  // 0.45 x rate
  float pi_over_rate = 0.0f;
  bool wobble = false;  // without it the LFO reads 0
};

// g[i] for the wobble phases phase[i] in [0, 1).
void snib_cutoff_gains(const float* phase, std::size_t n, const SnibCutoffShape& shape, float* g);
void snib_cutoff_gains_scalar(const float* phase, std::size_t n, const SnibCutoffShape& shape, float* g);

// The state-variable filter's per-frame coefficients from g (n of them, k the damping):
// a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2. g and a3 may be the same array.
void snib_filter_coefficients(const float* g, std::size_t n, float k, float* a1, float* a2, float* a3);
void snib_filter_coefficients_scalar(const float* g, std::size_t n, float k, float* a1, float* a2, float* a3);

}  // namespace brovane::snib
