#pragma once
// The synthesizer's attack-hold-decay-sustain-release envelopes, stepped once per
// control chunk by the chunk's duration.
#include <cstdint>

namespace brovane::zarv {

enum class EnvStage : std::uint8_t { Idle = 0, Attack = 1, Hold = 2, Decay = 3, Sustain = 4, Release = 5 };

struct ZarvEnvelopeSettings {
  float attack_ms = 0.0f;
  float hold_ms = 0.0f;
  float decay_ms = 0.0f;
  float sustain = 1.0f;
  float release_ms = 0.0f;
  float attack_curve = 0.0f;
  float decay_curve = 0.0f;
  float release_curve = 0.0f;
};

struct ZarvEnvelope {
  float phase = 0.0f;        // progress within the stage, 0..1
  float value = 0.0f;        // output, 0..1
  float start_level = 0.0f;  // where the attack or release began
  EnvStage stage = EnvStage::Idle;
};

// Exponential segment shape: t for |c| < 0.001, else (1 - e^(-6ct)) / (1 - e^(-6c)).
float envelope_curve(float t, float c);

// Starts the attack from the present value (0 for a fresh note).
void envelope_gate_on(ZarvEnvelope& env, bool from_zero);
// Enters the release from the level reached, unless idle or already releasing.
void envelope_gate_off(ZarvEnvelope& env);

// Advances by dt milliseconds and returns the new value.
float advance_envelope(ZarvEnvelope& env, float dt_ms, const ZarvEnvelopeSettings& s);

}  // namespace brovane::zarv
