#pragma once
// A parameter that glides to its target one sample at a time: value += (target - value)
// x coefficient, taking the target once within 1e-7 of it. A settled glide (value equal
// to its target) is a constant, so block passes may skip it.
#include <algorithm>
#include <cmath>
#include <cstddef>

namespace brovane {

struct ParamGlide {
  float value = 0.0f;
  float target = 0.0f;
  float coeff = 0.001f;

  bool settled() const { return value == target; }

  float step() {
    if (std::fabs(target - value) < 1e-7f) {
      value = target;
    } else {
      value += (target - value) * coeff;
    }
    return value;
  }

  // The values of the next n samples into out.
  void run(float* out, std::size_t n) {
    if (settled()) {
      std::fill(out, out + n, value);
      return;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = step();
  }
};

// The glide coefficient for a time constant of `seconds`: 1 - exp(-1 / (t x rate)).
inline float glide_coeff(float seconds, float sample_rate) {
  return 1.0f - std::exp(-1.0f / (seconds * sample_rate));
}

}  // namespace brovane
