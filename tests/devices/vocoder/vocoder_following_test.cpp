// The carrier speaks the voice: the output's band levels follow the modulator's, band for
// band, and clarity decides whether the carrier keeps its own tone.
#include <gtest/gtest.h>

#include "tests/devices/vocoder/vocoder_fixture.hpp"

namespace brovane {
namespace {

using namespace vocoder_test;

const ParamMap kFollowing = {{"carrier", 1.0}, {"clarity", 1.0}, {"consonants", 0.0},
                             {"noise", 0.0}, {"width", 0.0}};

struct Levels {
  std::vector<double> voice, out;
};

Levels render_levels(const ParamMap& params, double peak_hz, const std::vector<float>& carrier) {
  const std::size_t n = ms(500);
  auto v = settled_vocoder(params);
  const std::vector<float> voice = resonant_noise(n, peak_hz, 21);
  const Stereo out = run(*v, voice, 256, &carrier);
  return {band_levels_db(*v, voice, ms(200), n), band_levels_db(*v, out.l, ms(200), n)};
}

TEST(VocoderFollowing, OutputBandsFollowTheModulatorAndItsChange) {
  const std::vector<float> carrier = noise(ms(500), 0.3, 22);
  const Levels low = render_levels(kFollowing, 500.0, carrier);
  const Levels high = render_levels(kFollowing, 3000.0, carrier);
  EXPECT_GE(correlation(low.voice, low.out), 0.9);
  EXPECT_GE(correlation(high.voice, high.out), 0.9);
  EXPECT_EQ(loudest(low.out), loudest(low.voice));
  EXPECT_EQ(loudest(high.out), loudest(high.voice));
  EXPECT_GT(loudest(high.out), loudest(low.out) + 4);
  EXPECT_GE(correlation(minus(high.out, low.out), minus(high.voice, low.voice)), 0.9);
}

TEST(VocoderFollowing, ClarityZeroKeepsTheCarriersOwnTilt) {
  // A carrier falling by 6 dB per octave above 1 kHz.
  std::vector<float> carrier = noise(ms(500), 0.3, 23);
  const float a = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 1000.0f / kRate);
  float y = 0.0f;
  for (float& s : carrier) s = y += a * (s - y);
  ParamMap keep = kFollowing;
  keep["clarity"] = 0.0;
  const Levels kept = render_levels(keep, 1000.0, carrier);
  const Levels levelled = render_levels(kFollowing, 1000.0, carrier);
  auto v = settled_vocoder(kFollowing);
  const std::vector<double> carrier_levels = band_levels_db(*v, carrier, ms(200), ms(500));
  // Levelled, the carrier's slope is gone; kept, the output differs by that slope.
  EXPECT_GE(correlation(minus(kept.out, levelled.out), carrier_levels), 0.8);
  EXPECT_GE(correlation(levelled.voice, levelled.out), 0.9);

  // At clarity 0 every band has the fixed gain 27.5 x tilt x norm.
  auto fixed = settled_vocoder({{"clarity", 0.0}, {"tilt_db", 6.0}, {"carrier", 1.0}});
  run(*fixed, noise(ms(50), 0.3, 24), 256, &carrier);
  for (std::uint32_t b = 0; b < fixed->bands_in_use; ++b) {
    EXPECT_NEAR(fixed->bank.gain[b], 27.5f * fixed->bank.tilt[b] * fixed->norm,
                1e-5f * fixed->bank.gain[b])
        << b;
  }
}

}  // namespace
}  // namespace brovane
