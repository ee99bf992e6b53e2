// Envelopes stepped as the voice renderer steps them: the curve's worked values, the
// stage walk with surplus time carried across stages, and releases from the level reached.
#include <gtest/gtest.h>

#include "engine/devices/zarv/voice/envelope.hpp"

namespace brovane::zarv {
namespace envelope_test {

ZarvEnvelope started() {
  ZarvEnvelope e;
  envelope_gate_on(e, true);
  return e;
}

// Steps in equal chunks and returns the value reached.
float run(ZarvEnvelope& e, const ZarvEnvelopeSettings& s, float chunk_ms, int chunks) {
  float v = e.value;
  for (int i = 0; i < chunks; ++i) v = advance_envelope(e, chunk_ms, s);
  return v;
}

TEST(ZarvEnvelope, CurveValues) {
  struct Case {
    float t, c, want;
  } cases[] = {
      {0.5f, 0.5f, 0.81757f},  {0.5f, -0.5f, 0.18243f}, {0.3f, 0.0f, 0.3f},  {0.3f, 0.0009f, 0.3f},
      {0.3f, -0.0009f, 0.3f},  {1.0f, 1.0f, 1.0f},      {0.0f, -1.0f, 0.0f}, {0.25f, 1.0f, 0.77880f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(envelope_curve(c.t, c.c), c.want, 2e-5f) << "t " << c.t << " c " << c.c;
  }
}

TEST(ZarvEnvelope, CurvedDecayAndReleaseStandWhereTheCurveSays) {
  ZarvEnvelopeSettings s{10.0f, 0.0f, 300.0f, 0.5f, 120.0f, 0.0f, 0.5f, 0.5f};
  ZarvEnvelope e = started();
  EXPECT_FLOAT_EQ(run(e, s, 10.0f, 1), 1.0f);  // the attack ends exactly where the decay starts
  EXPECT_EQ(e.stage, EnvStage::Decay);
  EXPECT_NEAR(run(e, s, 10.0f, 15), 0.5912f, 2e-4f);
  EXPECT_NEAR(run(e, s, 10.0f, 15), 0.5f, 1e-6f);
  EXPECT_EQ(e.stage, EnvStage::Sustain);

  s.sustain = 1.0f;
  EXPECT_FLOAT_EQ(run(e, s, 10.0f, 1), 1.0f);  // sustain is read anew each chunk
  envelope_gate_off(e);
  EXPECT_NEAR(run(e, s, 10.0f, 6), 0.1824f, 2e-4f);
  EXPECT_EQ(e.stage, EnvStage::Release);
  EXPECT_EQ(run(e, s, 10.0f, 7), 0.0f);
  EXPECT_EQ(e.stage, EnvStage::Idle);
  envelope_gate_off(e);  // an idle envelope stays idle
  EXPECT_EQ(e.stage, EnvStage::Idle);
}

TEST(ZarvEnvelope, SurplusTimeCarriesAcrossStages) {
  const float chunk = 16.0f / 48.0f;  // one 16-frame chunk at 48 kHz
  struct Case {
    const char* what;
    ZarvEnvelopeSettings s;
    float dt;
    EnvStage stage;
    float phase;
    float value;
  } cases[] = {
      // A = 0.01 ms: the surplus 0.32333 ms of the first chunk already runs the decay.
      {"attack 0, hold 0", {0.0f, 0.0f, 100.0f, 0.2f, 50.0f, 0, 0, 0}, chunk, EnvStage::Decay, 0.0032333f,
       1.0f - 0.8f * 0.0032333f},
      {"hold at 0.01 ms is skipped", {0.0f, 0.01f, 100.0f, 0.2f, 50.0f, 0, 0, 0}, chunk, EnvStage::Decay,
       0.0032333f, 1.0f - 0.8f * 0.0032333f},
      {"hold just above 0.01 ms is kept", {0.0f, 0.5f, 100.0f, 0.2f, 50.0f, 0, 0, 0}, 0.2f, EnvStage::Hold,
       0.38f, 1.0f},
      {"attack into hold into decay in one step", {1.0f, 1.0f, 2.0f, 0.0f, 50.0f, 0, 0, 0}, 2.5f,
       EnvStage::Decay, 0.25f, 0.75f},
      {"a decay completed in the step ends in sustain", {1.0f, 1.0f, 2.0f, 0.3f, 50.0f, 0, 0, 0}, 10.0f,
       EnvStage::Sustain, 0.0f, 0.3f},
      {"sustain 1 holds the decay at 1", {1.0f, 0.0f, 2.0f, 1.0f, 50.0f, 0, 0.7f, 0}, 2.0f, EnvStage::Decay,
       0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    ZarvEnvelope e = started();
    EXPECT_NEAR(advance_envelope(e, c.dt, c.s), c.value, 1e-5f) << c.what;
    EXPECT_EQ(e.stage, c.stage) << c.what;
    if (c.stage != EnvStage::Sustain) {
      EXPECT_NEAR(e.phase, c.phase, 1e-5f) << c.what;
    }
  }
}

TEST(ZarvEnvelope, ReleaseAndRetriggerStartFromTheLevelReached) {
  const ZarvEnvelopeSettings s{100.0f, 0.0f, 100.0f, 0.5f, 100.0f, 0.0f, 0.0f, 0.0f};
  ZarvEnvelope e = started();
  EXPECT_NEAR(run(e, s, 5.0f, 5), 0.25f, 1e-6f);
  envelope_gate_off(e);
  EXPECT_FLOAT_EQ(e.start_level, 0.25f);
  EXPECT_NEAR(run(e, s, 5.0f, 10), 0.125f, 1e-6f);  // half-way down from 0.25, not from 1

  envelope_gate_on(e, false);  // a mono retrigger rises from where it stands
  EXPECT_NEAR(run(e, s, 5.0f, 10), 0.125f + 0.875f * 0.5f, 1e-6f);
  envelope_gate_on(e, true);  // a new note starts from 0
  EXPECT_NEAR(run(e, s, 5.0f, 10), 0.5f, 1e-6f);
}

}  // namespace envelope_test
}  // namespace brovane::zarv
