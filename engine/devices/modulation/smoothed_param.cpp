/*
 * Moves a parameter toward its target frame by frame, so that a jump in a setting reaches the
 * audio as a glide.
 */
#include "engine/devices/modulation/smoothed_param.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

void SmoothedParam::set_target(float t) {
  if (std::isfinite(t)) target = t;
  // The first call jumps straight to the target, and so does recovery from a non-finite value.
  if (!initialised || !std::isfinite(value)) {
    value = target;
    initialised = true;
  }
}

float smoothing_coeff(float seconds, float sample_rate) {
  return 1.0f - std::exp(-1.0f / (seconds * sample_rate));
}

void smoothed_run(SmoothedParam& p, float* out, std::size_t m) {
  float v = p.value;
  const float t = p.target;
  const float c = p.coeff;
  std::size_t i = 0;
  // Once the value equals the target exactly, the remaining frames are a plain fill.
  for (; i < m && v != t; ++i) {
    v = SmoothedParam::smoothed_next(v, t, c);
    out[i] = v;
  }
  for (; i + 4 <= m; i += 4) simd::store4(out + i, simd::splat(v));
  std::fill(out + i, out + m, v);
  p.value = v;
}

}  // namespace brovane
