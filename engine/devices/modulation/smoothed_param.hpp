#pragma once
// A parameter on its way to its target: each step moves the value by (target - value)
// times the coefficient. The first target also sets the value; later ones only move the
// target.
#include <cstddef>

namespace brovane {

struct SmoothedParam {
  float value = 0.0f;
  float target = 0.0f;
  float coeff = 0.002f;
  bool initialised = false;

  // A target that is not finite is ignored; a value that is not finite (never reached
  // through finite targets) snaps to the target.
  void set_target(float t);
  void snap() { value = target; }
  // A value within 1e-20 of its target, or one that a step no longer moves (an ulp or
  // so short), lands on the target: a glide to 0 never ends in the denormal range, and
  // every glide ends exactly where it was sent.
  float step() {
    value = smoothed_next(value, target, coeff);
    return value;
  }

  static float smoothed_next(float v, float t, float c) {
    const float d = t - v;
    if (d < 1e-20f && d > -1e-20f) return t;
    const float next = v + d * c;
    return next == v ? t : next;
  }
};

// 1 - exp(-1 / (seconds x sample rate)), in 32-bit floats.
float smoothing_coeff(float seconds, float sample_rate);

// out[i] = the value after step i + 1, for m steps: the same values m calls of step give.
// Once the value sits on its target the rest of the run is filled.
void smoothed_run(SmoothedParam& p, float* out, std::size_t m);

}  // namespace brovane
