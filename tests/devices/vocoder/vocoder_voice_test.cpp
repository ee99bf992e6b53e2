// The voice side: the gate, freeze, the consonant detector and the dry mix.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/devices/vocoder/vocoder_fixture.hpp"

namespace brovane {
namespace {

using namespace vocoder_test;

// A held C major triad on C3 from a plain saw: partials at whole multiples of its notes.
const ParamMap kHeldChord = {{"notes", 1.0}, {"chord", 3.0}, {"root", 48.0}, {"wave", 0.0},
                             {"detune", 0.0}};

TEST(VocoderVoice, SilenceClosesTheGateWhileTheChordIsHeld) {
  auto v = settled_vocoder(kHeldChord);
  const std::vector<float> voice = concat({resonant_noise(ms(300), 800.0, 31), std::vector<float>(ms(600), 0.0f)});
  std::vector<std::pair<std::size_t, float>> gate;
  const Stereo out = run(*v, voice, 16, nullptr, [&](std::size_t done) {
    gate.emplace_back(done, v->meter.tap->level(7));
  });
  // The gate starts to close once the voice's power falls under the threshold, then
  // closes with an 80 ms time constant.
  std::size_t closing = 0;
  for (const auto& [at, g] : gate) {
    if (at > ms(300) && g < 0.999f) {
      closing = at;
      break;
    }
  }
  ASSERT_GT(closing, 0u);
  const auto later = std::find_if(gate.begin(), gate.end(),
                                  [&](const auto& p) { return p.first == closing + ms(80); });
  ASSERT_NE(later, gate.end());
  EXPECT_NEAR(later->second, std::exp(-1.0), 0.05);
  EXPECT_LT(v->meter.tap->level(7), 0.01f);
  EXPECT_LT(rms(out.l, ms(800), ms(900)), 1e-3 * rms(out.l, ms(100), ms(300)));
  // The synthesizer keeps its notes: C, E and G.
  EXPECT_EQ(v->meter.tap->level(3), static_cast<float>(1 | 1 << 4 | 1 << 7));
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(v->voices.level[k], 1.0f, 1e-3f);
}

TEST(VocoderVoice, FreezeHoldsTheSungVowelAfterTheVoiceStops) {
  auto v = settled_vocoder(kHeldChord);
  const Stereo sung_part = run(*v, resonant_noise(ms(300), 800.0, 32));
  ParamMap frozen = kHeldChord;
  frozen["freeze"] = 1.0;
  vocoder_set_params(*v, frozen);
  const Stereo held = run(*v, std::vector<float>(ms(600), 0.0f));
  EXPECT_NEAR(v->meter.tap->level(7), 1.0f, 1e-4f);
  const std::vector<double> vowel = band_levels_db(*v, sung_part.l, ms(100), ms(300));
  const std::vector<double> after = band_levels_db(*v, held.l, ms(400), ms(600));
  EXPECT_GE(correlation(vowel, after), 0.9);
  EXPECT_GT(rms(held.l, ms(400), ms(600)), 0.3 * rms(sung_part.l, ms(100), ms(300)));

  // Without freeze the same voice leaves silence.
  auto plain = settled_vocoder(kHeldChord);
  run(*plain, resonant_noise(ms(300), 800.0, 32));
  const Stereo gone = run(*plain, std::vector<float>(ms(600), 0.0f));
  EXPECT_LT(rms(gone.l, ms(400), ms(600)), 1e-3 * rms(sung_part.l, ms(100), ms(300)));
}

TEST(VocoderVoice, HissTurnsMostOfTheCarrierIntoNoise) {
  // A 7 kHz tone as the carrier, in the hiss's bands, with fixed band gains: with
  // consonants on, the tone keeps 1 - k of its level and noise takes the rest.
  const ParamMap level = {{"carrier", 1.0}, {"clarity", 0.0}, {"noise", 0.0}};
  const std::vector<float> voice = hiss(ms(500), 33);
  const std::vector<float> tone = sine(ms(500), 0.5, 7000.0, kRate);
  auto tone_out = [&](double consonants, float* measure) {
    ParamMap p = level;
    p["consonants"] = consonants;
    auto v = settled_vocoder(p);
    const Stereo out = run(*v, voice, 256, &tone);
    *measure = v->meter.tap->level(4);
    return tone_amplitude(out.l, ms(300), ms(500), 7000.0, kRate);
  };
  float measure = 0.0f, unused = 0.0f;
  const double with = tone_out(1.0, &measure);
  const double without = tone_out(0.0, &unused);
  EXPECT_GT(measure, 0.9f);
  EXPECT_NEAR(1.0 - with / without, 0.7 * measure, 0.03);
  EXPECT_NEAR(1.0 - with / without, 0.7, 0.05);
}

TEST(VocoderVoice, MixZeroIsTheInputTimesTheOutputGain) {
  auto v = make_vocoder({{"mix", 0.0}, {"output_db", 6.0}});
  const std::vector<float> in = resonant_noise(ms(300), 800.0, 34);
  const Stereo out = run(*v, in);
  const double gain = db_to_gain(6.0);
  for (std::size_t i = ms(200); i < ms(300); ++i) {
    ASSERT_NEAR(out.l[i], in[i] * gain, 1e-5 * std::max(1.0, std::fabs(in[i] * gain))) << i;
  }
  // Not before the smoothing has run.
  EXPECT_GT(std::fabs(out.l[ms(2)] - in[ms(2)] * gain), 1e-3 * std::fabs(in[ms(2)]));
}

}  // namespace
}  // namespace brovane
