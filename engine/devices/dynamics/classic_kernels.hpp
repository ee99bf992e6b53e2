#pragma once
// Element-wise pieces shared by the classic dynamics devices (FET and opto compressors),
// four lanes at a time with `_scalar` twins that give the same bits.
#include <cstddef>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::classic_kernels {

// Four frames of a run of m frames at frame i: whole vectors when the run is known to hold
// whole groups (kWhole), else load_at / store_at.
template <bool kWhole>
[[gnu::always_inline]] inline simd::f32x4 group_load(const float* p, std::size_t i, std::size_t m) {
  if constexpr (kWhole) {
    return simd::load4(p + i);
  } else {
    return simd::load_at(p, i, m);
  }
}
template <bool kWhole>
[[gnu::always_inline]] inline void group_store(float* p, std::size_t i, std::size_t m,
                                               simd::f32x4 v) {
  if constexpr (kWhole) {
    simd::store4(p + i, v);
  } else {
    simd::store_at(p, i, m, v);
  }
}

// A gliding value's four frames at frame i of a run of m: from its run, or, when every
// glide of the chunk has settled (kSettled), its constant, held in a register and no run
// written.
template <bool kSettled, bool kWhole>
struct Glide {
  const float* run;
  simd::f32x4 value;
  [[gnu::always_inline]] simd::f32x4 at(std::size_t i, std::size_t m) const {
    if constexpr (kSettled) {
      return value;
    } else {
      return group_load<kWhole>(run, i, m);
    }
  }
};

// Reduction in dB of a level `over` dB above the threshold: slope x over above the
// threshold, 0 below, and S (over + K/2)^2 / (2K) inside a knee of K > 0 dB around it.
[[gnu::always_inline]] inline simd::f32x4 soft_knee4(simd::f32x4 over, simd::f32x4 slope,
                                                     simd::f32x4 knee) {
  using namespace simd;
  const f32x4 t = over + knee * splat(0.5f);
  const f32x4 soft = (slope * (t * t)) / (splat(2.0f) * knee);
  const f32x4 hard = slope * vmax(over, splat(0.0f));
  return (knee > splat(0.0f)) & (splat(2.0f) * vabs(over) <= knee) ? soft : hard;
}

inline float soft_knee_scalar(float over, float slope, float knee) {
  const float t = over + knee * 0.5f;
  const float soft = (slope * (t * t)) / (2.0f * knee);
  const float hard = slope * simd::smax(over, 0.0f);
  return knee > 0.0f && 2.0f * simd::sabs(over) <= knee ? soft : hard;
}

// The larger magnitude of a stereo frame, the left one when the right is not a number.
[[gnu::always_inline]] inline simd::f32x4 stereo_level4(simd::f32x4 l, simd::f32x4 r) {
  return simd::vmax(simd::vabs(r), simd::vabs(l));
}
inline float stereo_level_scalar(float l, float r) {
  return simd::smax(simd::sabs(r), simd::sabs(l));
}

// Dry/wet: x + (gain x wet - x) x mix.
[[gnu::always_inline]] inline simd::f32x4 wet_mix4(simd::f32x4 x, simd::f32x4 wet, simd::f32x4 gain,
                                                   simd::f32x4 mix) {
  return x + (gain * wet - x) * mix;
}
inline float wet_mix_scalar(float x, float wet, float gain, float mix) {
  return x + (gain * wet - x) * mix;
}

// Dry/wet over m frames in place on left and right, with the frames' stereo output peak:
// gain may be null (unity).
inline void wet_mix_block(float* left, float* right, const float* wet_l, const float* wet_r,
                          const float* gain, const float* mix, float* level, std::size_t m) {
  using namespace simd;
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 g = gain != nullptr ? load_at(gain, i, m) : splat(1.0f);
    const f32x4 w = load_at(mix, i, m);
    const f32x4 ol = wet_mix4(load_at(left, i, m), load_at(wet_l, i, m), g, w);
    const f32x4 orr = wet_mix4(load_at(right, i, m), load_at(wet_r, i, m), g, w);
    store_at(left, i, m, ol);
    store_at(right, i, m, orr);
    store_at(level, i, m, vmax(vabs(ol), vabs(orr)));
  }
}

inline void wet_mix_block_scalar(float* left, float* right, const float* wet_l, const float* wet_r,
                                 const float* gain, const float* mix, float* level, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float g = gain != nullptr ? gain[i] : 1.0f;
    left[i] = wet_mix_scalar(left[i], wet_l[i], g, mix[i]);
    right[i] = wet_mix_scalar(right[i], wet_r[i], g, mix[i]);
    level[i] = simd::smax(simd::sabs(left[i]), simd::sabs(right[i]));
  }
}

// Coefficient sources of follow_run: one per frame, or one for the whole run.
struct PerFrame {
  const float* values;
  float operator[](std::size_t i) const { return values[i]; }
};
struct Fixed {
  float value;
  float operator[](std::size_t) const { return value; }
};

// One step of a one-pole follower toward target t (every lane the same): state =
// t + (state - t) c, with c the attack coefficient while below the target and the release
// one otherwise; below `floor` (or not a number) the state is 0. The coefficient is picked
// by a mask in vector registers, beside the subtraction, so that the compiler cannot turn
// the unpredictable choice into a branch.
[[gnu::always_inline]] inline simd::f32x4 follow_step4(simd::f32x4 state, simd::f32x4 t,
                                                       simd::f32x4 attack, simd::f32x4 release,
                                                       float floor) {
  const simd::f32x4 diff = state - t;
  const simd::f32x4 c = t > state ? attack : release;
  simd::f32x4 next = t + diff * c;
  if (!(next[0] >= floor)) [[unlikely]]
    next = simd::splat(0.0f);
  return next;
}

// follow_step4 over m frames from `state` toward target[i]: writes the state after each
// frame and returns the last.
template <class Attack, class Release>
float follow_run(float state, const float* target, Attack attack, Release release, float floor,
                 float* out, std::size_t m) {
  using namespace simd;
  f32x4 e = splat(state);
  for (std::size_t i = 0; i < m; ++i) {
    e = follow_step4(e, splat(target[i]), splat(attack[i]), splat(release[i]), floor);
    out[i] = e[0];
  }
  return e[0];
}

}  // namespace brovane::classic_kernels
