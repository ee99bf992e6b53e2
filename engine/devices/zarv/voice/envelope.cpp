/*
 * Turns gate events and elapsed milliseconds into a level. The gate functions set the stage and
 * remember the level it starts from; advance_envelope then moves the phase, the elapsed fraction
 * of the stage, and stores the new value. Settings are passed at every step, so a change takes
 * effect within a running stage.
 */
#include "engine/devices/zarv/voice/envelope.hpp"

#include <algorithm>
#include <cmath>

namespace brovane::zarv {

// Maps 0 to 0 and 1 to 1. With c = 0.5, k is -3 and t = 0.5 gives about 0.82, so a positive c
// moves early. Near c = 0 the formula tends to 0 / 0, hence the straight line.
float envelope_curve(float t, float c) {
  if (std::fabs(c) < 0.001f) return t;
  const float k = -6.0f * c;
  return (1.0f - std::exp(k * t)) / (1.0f - std::exp(k));
}

void envelope_gate_on(ZarvEnvelope& env, bool from_zero) {
  if (from_zero) env.value = 0.0f;
  env.stage = EnvStage::Attack;
  env.phase = 0.0f;
  // Without from_zero a retrigger climbs from the current level, which avoids a jump.
  env.start_level = env.value;
}

void envelope_gate_off(ZarvEnvelope& env) {
  // A second gate-off must not restart a release under way.
  if (env.stage == EnvStage::Idle || env.stage == EnvStage::Release) return;
  env.stage = EnvStage::Release;
  env.phase = 0.0f;
  env.start_level = env.value;
}

namespace {

void envelope_decay_step(ZarvEnvelope& env, const ZarvEnvelopeSettings& s) {
  if (env.phase < 1.0f) {
    env.value = 1.0f - (1.0f - s.sustain) * envelope_curve(env.phase, s.decay_curve);
  } else {
    env.value = s.sustain;
    env.stage = EnvStage::Sustain;
  }
}

void envelope_enter_decay(ZarvEnvelope& env, float surplus_ms, float d, const ZarvEnvelopeSettings& s) {
  env.stage = EnvStage::Decay;
  env.phase = surplus_ms / d;
  envelope_decay_step(env, s);
}

void envelope_enter_hold(ZarvEnvelope& env, float surplus_ms, float h, float d, const ZarvEnvelopeSettings& s) {
  env.stage = EnvStage::Hold;
  env.phase = surplus_ms / h;
  env.value = 1.0f;
  // Time beyond the stage is carried on: a 10 ms attack stepped by 15 ms reaches phase 1.5 and
  // hands 5 ms to the next stage.
  if (env.phase >= 1.0f) envelope_enter_decay(env, (env.phase - 1.0f) * h, d, s);
}

}  // namespace

float advance_envelope(ZarvEnvelope& env, float dt_ms, const ZarvEnvelopeSettings& s) {
  const float a = std::max(s.attack_ms, 0.01f);
  const float h = std::max(s.hold_ms, 0.01f);
  const float d = std::max(s.decay_ms, 0.01f);
  const float r = std::max(s.release_ms, 0.01f);
  switch (env.stage) {
    case EnvStage::Attack:
      env.phase += dt_ms / a;
      if (env.phase < 1.0f) {
        env.value = env.start_level + (1.0f - env.start_level) * envelope_curve(env.phase, s.attack_curve);
      } else {
        const float left = (env.phase - 1.0f) * a;
        if (s.hold_ms > 0.01f) {
          envelope_enter_hold(env, left, h, d, s);
        } else {
          envelope_enter_decay(env, left, d, s);
        }
      }
      break;
    case EnvStage::Hold:
      env.phase += dt_ms / h;
      env.value = 1.0f;
      if (env.phase >= 1.0f) envelope_enter_decay(env, (env.phase - 1.0f) * h, d, s);
      break;
    case EnvStage::Decay:
      env.phase += dt_ms / d;
      envelope_decay_step(env, s);
      break;
    case EnvStage::Sustain:
      env.value = s.sustain;
      break;
    case EnvStage::Release:
      env.phase += dt_ms / r;
      if (env.phase < 1.0f) {
        env.value = env.start_level * (1.0f - envelope_curve(env.phase, s.release_curve));
      } else {
        env.value = 0.0f;
        env.stage = EnvStage::Idle;
      }
      break;
    default:
      env.value = 0.0f;
      break;
  }
  return env.value;
}

}  // namespace brovane::zarv
