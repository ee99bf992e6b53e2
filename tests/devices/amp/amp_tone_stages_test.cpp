// The tone-stack stage list the panel plots: its order, its flat neutral setting, and that
// it describes what the amp does (the amp's measured change from its neutral tone equals
// the list's designed change).
#include "engine/devices/colour/amp/amp_tone_stages.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/devices/amp/amp_fixture.hpp"

namespace brovane {
namespace {

using namespace amp_test;

// Sections run in series, so their magnitudes multiply and their dB gains add. The 48 kHz design
// rate is the one sine_gain_db measures at, which lets the two be compared directly.
double stages_gain_db(const ToneStages& stages, double freq) {
  double db = 0.0;
  for (const ToneStage& s : stages)
    db += biquad_gain_db(design_tone_stage(s, 48000.0f), 48000.0, freq);
  return db;
}

TEST(AmpToneStages, ToneStackFirstThenTheCabinet) {
  struct Row {
    BiquadKind kind;
    float freq;
  };
  // The first four rows are the tone stack and the other six the cabinet. Rows are matched by
  // index, so a swap of two stages fails even when the set is the same.
  const Row rows[] = {
      {BiquadKind::LowShelf, 130.0f},   {BiquadKind::Peak, 650.0f},
      {BiquadKind::HighShelf, 3200.0f}, {BiquadKind::Peak, 4200.0f},
      {BiquadKind::HighPass, 85.0f},    {BiquadKind::Peak, 115.0f},
      {BiquadKind::Peak, 420.0f},       {BiquadKind::Peak, 2700.0f},
      {BiquadKind::LowPass, 5200.0f},   {BiquadKind::LowPass, 6000.0f},
  };
  // Four different gains tie each argument to its stage: a mix-up of bass and mid would show as 2
  // dB where 1 dB is expected.
  const ToneStages tone = amp_tone_stages(1.0f, 2.0f, 3.0f, 4.0f, false);
  const ToneStages cab = amp_tone_sections(1.0f, 2.0f, 3.0f, 4.0f, true);
  ASSERT_EQ(tone.size(), 4u);
  ASSERT_EQ(cab.size(), 10u);
  for (std::size_t i = 0; i < cab.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cab[i].kind, rows[i].kind);
    EXPECT_EQ(cab[i].freq_hz, rows[i].freq);
    // Row i carries i + 1 dB, so the shelf at i = 2 must have 3 dB. The bound also keeps the index
    // inside tone, which has four entries.
    if (i < 4) {
      EXPECT_EQ(cab[i].gain_db, static_cast<float>(i + 1));
      EXPECT_EQ(tone[i].kind, cab[i].kind);
      EXPECT_EQ(tone[i].q, cab[i].q);
    }
  }
}

TEST(AmpToneStages, NeutralToneStackIsFlat) {
  const ToneStages tone = amp_tone_stages(0.0f, 0.0f, 0.0f, 0.0f, false);
  for (double f = 20.0; f < 20000.0; f *= 1.1) EXPECT_NEAR(stages_gain_db(tone, f), 0.0, 1e-4) << f;
}

TEST(AmpToneStages, DescribeWhatTheAmpDoes) {
  struct Case {
    float bass, mid, treble, presence;
    bool cab;
  };
  const Case cases[] = {{6.0f, -4.0f, 9.0f, -12.0f, false}, {-12.0f, 5.0f, -3.0f, 8.0f, true}};
  const ParamMap neutral{{"model", 0.0}, {"gain_db", 0.0}, {"level_db", 0.0}, {"cab", 0.0}};
  const ToneStages flat = amp_tone_stages(0.0f, 0.0f, 0.0f, 0.0f, false);
  for (const Case& c : cases) {
    ParamMap turned = neutral;
    turned["bass"] = c.bass;
    turned["mid"] = c.mid;
    turned["treble"] = c.treble;
    turned["presence"] = c.presence;
    turned["cab"] = c.cab ? 1.0 : 0.0;
    const ToneStages stages = amp_tone_stages(c.bass, c.mid, c.treble, c.presence, c.cab);
    for (double f : {60.0, 200.0, 1000.0, 3000.0, 6000.0}) {
      SCOPED_TRACE(::testing::Message() << "cab " << c.cab << " at " << f << " Hz");
      // Subtracting the neutral run cancels what both runs share, such as the voicing. With cab
      // on, the cabinet's own response stays in both differences, since neutral and flat leave it
      // out.
      const double measured = sine_gain_db(turned, f) - sine_gain_db(neutral, f);
      EXPECT_NEAR(measured, stages_gain_db(stages, f) - stages_gain_db(flat, f), 0.01);
    }
  }
}

}  // namespace
}  // namespace brovane
