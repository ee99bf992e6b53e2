#pragma once
// A parameter on its way to its target, one step per sample. The first target a value
// receives is taken at once; later ones are approached by (target - value) x coeff.
#include <cstddef>

namespace brovane {

struct SmoothedValue {
  float value = 0.0f;
  float target = 0.0f;
  float coeff = 0.002f;
  bool initialised = false;

  void set_target(float t) {
    target = t;
    if (!initialised) {
      value = t;
      initialised = true;
    }
  }
  float step() {
    value += (target - value) * coeff;
    return value;
  }
  void snap() { value = target; }
};

// The next n values of a smoothed value (each after its step).
inline void smooth_run(SmoothedValue& s, float* out, std::size_t n) {
  if (s.value == s.target) {
    // A step from the target stays on it.
    const float v = s.value;
    for (std::size_t i = 0; i < n; ++i) out[i] = v;
    return;
  }
  float v = s.value;
  const float t = s.target;
  const float c = s.coeff;
  for (std::size_t i = 0; i < n; ++i) {
    v += (t - v) * c;
    out[i] = v;
  }
  s.value = v;
}

}  // namespace brovane
