#pragma once
// The one-pole smoothing coefficient of the dynamics devices.
#include <algorithm>
#include <cmath>

namespace brovane {

// exp(-1 / (t x rate)) for a time of `ms` milliseconds, at least 0.01 ms.
inline float one_pole_coeff(float ms, float sample_rate) {
  const float t = std::max(ms, 0.01f) * 0.001f;
  return std::exp(-1.0f / (t * sample_rate));
}

}  // namespace brovane
