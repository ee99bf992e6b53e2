// Glorn's values as its rows read a parameter map, and the smoothers' targets from them.
#include <algorithm>
#include <cmath>

#include "engine/devices/glorn/glorn_rows.hpp"
#include "engine/devices/glorn/glorn_synth.hpp"

namespace brovane {

std::optional<float> glorn_stored_value(std::size_t row, double value) {
  // This must come before the clamp, which would let a NaN through. The row itself is not checked,
  // so the caller must keep it below kGlornParamCount.
  if (!std::isfinite(value)) return std::nullopt;
  const ParamSpec& spec = GLORN_PARAMS[row];
  float v = static_cast<float>(std::clamp(value, spec.min, spec.max));
  if (glorn_param_is_stepped(row)) v = std::round(v);
  return v;
}

GlornValues glorn_read_values(const ParamMap& params) {
  GlornValues out{};
  for (std::size_t row = 0; row < kGlornParamCount; ++row) {
    const ParamSpec& spec = GLORN_PARAMS[row];
    const std::optional<float> v = glorn_stored_value(row, param_or(params, spec.id, spec.default_value));
    // The fallback is dereferenced without a test, so a row's default must be finite.
    out[row] = v ? *v : *glorn_stored_value(row, spec.default_value);
  }
  return out;
}

void glorn_smoother_targets(GlornSynth& s) {
  namespace R = glorn_row;
  const GlornValues& v = s.values;
  std::array<float, kGlornSmoothed>& t = s.smoothers.target;
  // Octaves from 261.6256 Hz, so 523.2512 Hz becomes 1; the floor of 10 Hz keeps the logarithm
  // finite at 0.
  t[kSmCutoff] = std::log2(std::max(v[R::cutoff], 10.0f) / 261.6256f);
  t[kSmResonance] = v[R::resonance];
  t[kSmMix1] = v[R::mix_osc1];
  t[kSmMix2] = v[R::mix_osc2];
  t[kSmMix3] = v[R::mix_osc3];
  t[kSmMixSub] = v[R::mix_sub];
  t[kSmMixNoise] = v[R::mix_noise];
  t[kSmFeedback] = v[R::feedback];
  t[kSmDrive] = v[R::drive];
  t[kSmOutDrive] = v[R::out_drive];
  // osc_shape is an offset from an oscillator's wave row, so the three groups need the same
  // layout.
  t[kSmShape1] = v[R::osc1_wave + R::osc_shape];
  t[kSmShape2] = v[R::osc2_wave + R::osc_shape];
  t[kSmShape3] = v[R::osc3_wave + R::osc_shape];
  t[kSmGain] = std::pow(10.0f, v[R::level_db] / 20.0f);
  t[kSmEnvAmount] = v[R::env_amount];
  // Switching an effect off moves its mix target to 0, so the smoothers fade it instead of cutting
  // it.
  t[kSmDelayMix] = v[R::delay_on] > 0.5f ? v[R::delay_mix] : 0.0f;
  t[kSmDelayFeedback] = v[R::delay_feedback];
  t[kSmSpringMix] = v[R::spring_on] > 0.5f ? v[R::spring_mix] : 0.0f;
  t[kSmBassComp] = v[R::bass_comp];
}

}  // namespace brovane
