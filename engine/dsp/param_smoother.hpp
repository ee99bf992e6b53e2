#pragma once
// A parameter glide: each step moves the value by `coefficient` of the way to its target.
// The first target set is taken at once (nothing was playing before it). A glide takes
// its target as soon as a step no longer changes the value or the value comes within
// 1e-20 of it: in single precision the recursion would otherwise stop short (a value
// gliding toward 0 would sit in the denormals for good, one gliding toward 1 at 0.99998).
//
// Glide4 runs four smoothers in the lanes of one vector with the same arithmetic, lane by
// lane: the same bits as four ParamSmoother steps.
#include <cstddef>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

inline constexpr float kGlideSnap = 1e-20f;

struct ParamSmoother {
  float value = 0.0f;
  float target = 0.0f;
  float coefficient = 0.001f;
  bool primed = false;
};

// One step from `value` toward `target`.
inline float glide_step(float value, float target, float coefficient) {
  const float next = value + (target - value) * coefficient;
  return next == value || simd::sabs(target - next) <= kGlideSnap ? target : next;
}

inline simd::f32x4 glide_step4(simd::f32x4 value, simd::f32x4 target, simd::f32x4 coefficient) {
  using namespace simd;
  const f32x4 next = value + (target - value) * coefficient;
  return (next == value) | (vabs(target - next) <= splat(kGlideSnap)) ? target : next;
}

inline void smoother_set(ParamSmoother& s, float target) {
  s.target = target;
  if (!s.primed) {
    s.value = target;
    s.primed = true;
  }
}

inline float smoother_step(ParamSmoother& s) {
  s.value = glide_step(s.value, s.target, s.coefficient);
  return s.value;
}

// Whether the value rests on its target (a step would not move it).
inline bool smoother_settled(const ParamSmoother& s) { return s.value == s.target; }

// Up to four smoothers side by side, lanes 0 .. count-1 (the others rest at 0).
struct Glide4 {
  simd::f32x4 value{};
  simd::f32x4 target{};
  simd::f32x4 coefficient{};

  void load(const ParamSmoother* s, std::size_t count = 4) {
    for (std::size_t k = 0; k < count; ++k) {
      value[k] = s[k].value;
      target[k] = s[k].target;
      coefficient[k] = s[k].coefficient;
    }
  }
  void save(ParamSmoother* s, std::size_t count = 4) const {
    for (std::size_t k = 0; k < count; ++k) s[k].value = value[k];
  }
  bool settled() const { return simd::all_lanes(value == target); }
  simd::f32x4 step() {
    value = glide_step4(value, target, coefficient);
    return value;
  }
};

}  // namespace brovane
