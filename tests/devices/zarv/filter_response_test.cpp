// The synthesizer filter's response as the panels draw it: the worked values at the
// cutoff for every type family, the mix on magnitudes, and the limits on the settings.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/zarv/voice/filter_response.hpp"

namespace brovane::zarv {
namespace {

float at(std::uint64_t type, float cutoff, float res, float mix, float f, float morph = 0.0f, float rate = 48000.0f) {
  return zarv_filter_response(ZarvFilterSettings{type, cutoff, res, 0.0f, morph, mix}, rate, f);
}

TEST(ZarvFilterResponse, WorkedValuesOfEachType) {
  // k = 1 / 0.707 at res 0, so at the cutoff E = k^2 = 2.0006 and P = 0.499849.
  const float half_power = static_cast<float>(10.0 * std::log10(0.707 * 0.707));
  struct Case {
    const char* what;
    std::uint64_t type;
    float res;
    float f;
    float want_db;
    float tol;
  } cases[] = {
      {"lp12 at its cutoff", kLp12, 0.0f, 1000.0f, half_power, 1e-4f},
      {"lp12 far below: flat", kLp12, 0.0f, 20.0f, 0.0f, 0.01f},
      {"lp12 two octaves up: 12 dB per octave", kLp12, 0.0f, 4000.0f, -24.4f, 0.5f},
      {"lp24 at its cutoff: the second section adds 3 dB", kLp24, 0.0f, 1000.0f, half_power - 3.0103f, 1e-3f},
      {"hp12 at its cutoff", kHp12, 0.0f, 1000.0f, half_power, 1e-4f},
      {"hp12 far below", kHp12, 0.0f, 50.0f, -52.0f, 1.0f},
      {"band-pass: unity at the centre", kBandPass, 0.0f, 1000.0f, 0.0f, 1e-4f},
      {"band-pass: unity at any resonance", kBandPass, 1.0f, 1000.0f, 0.0f, 1e-4f},
      {"peak at res 0: +3 dB at the centre", kPeak, 0.0f, 1000.0f, half_power + 6.0206f, 1e-3f},
      {"ladder at res 0: flat in the pass band", kLadder, 0.0f, 10.0f, 0.0f, 0.01f},
      {"ladder: four poles, -12 dB at the cutoff", kLadder, 0.0f, 1000.0f, -12.04f, 0.02f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(at(c.type, 1000.0f, c.res, 1.0f, c.f), c.want_db, c.tol) << c.what;
  }
  // A deep notch floors the magnitude at 1e-9 with mix 1; with mix 0.5 the dry half
  // holds it near 20 log10(0.5).
  EXPECT_LT(at(kNotch, 1000.0f, 0.0f, 1.0f, 1000.0f), -120.0f);
  EXPECT_NEAR(at(kNotch, 1000.0f, 0.0f, 0.5f, 1000.0f), -6.0206f, 0.01f);
  EXPECT_EQ(at(kNotch, 1000.0f, 0.0f, 0.0f, 1000.0f), 0.0f);
}

TEST(ZarvFilterResponse, CombAndFormant) {
  // Comb at 100 Hz (480 samples), res 1, no damping: at its pitch every echo adds in
  // phase, (1 - 0.4925) / (1 - 0.985); half way between two teeth they cancel.
  EXPECT_NEAR(at(kComb, 100.0f, 1.0f, 1.0f, 100.0f), 20.0f * std::log10(0.5075f / 0.015f), 0.01f);
  EXPECT_NEAR(at(kComb, 100.0f, 1.0f, 1.0f, 150.0f), 20.0f * std::log10(0.5075f / 1.985f), 0.01f);
  // Damping lowers the upper teeth.
  EXPECT_LT(at(kComb, 100.0f, 1.0f, 1.0f, 5000.0f, 1.0f), at(kComb, 100.0f, 1.0f, 1.0f, 5000.0f, 0.0f) - 6.0f);
  // Formant at the natural vowel "a": its first formant stands above the valley after it.
  const float f1 = at(kFormant, 1000.0f, 0.5f, 1.0f, 730.0f);
  EXPECT_GT(f1, at(kFormant, 1000.0f, 0.5f, 1.0f, 1500.0f) + 6.0f);
  EXPECT_GT(f1, at(kFormant, 1000.0f, 0.5f, 1.0f, 300.0f) + 6.0f);
  // Types above 9 are the formant filter.
  EXPECT_EQ(at(42, 1000.0f, 0.5f, 1.0f, 730.0f), f1);
}

TEST(ZarvFilterResponse, SettingsAreLimitedAsTheFilterLimitsThem) {
  for (float f : {20.0f, 100.0f, 3000.0f}) {
    EXPECT_EQ(at(kLp12, 5.0f, 0.3f, 1.0f, f), at(kLp12, 16.0f, 0.3f, 1.0f, f)) << f;
    EXPECT_EQ(at(kHp24, 30000.0f, 0.3f, 1.0f, f), at(kHp24, 22080.0f, 0.3f, 1.0f, f)) << f;
    EXPECT_EQ(at(kPeak, 1000.0f, 7.0f, 1.0f, f), at(kPeak, 1000.0f, 1.0f, 1.0f, f)) << f;
    EXPECT_EQ(at(kLp12, 1000.0f, 0.3f, 2.0f, f), at(kLp12, 1000.0f, 0.3f, 1.0f, f)) << f;
  }
  // The frequency: 0.499 x rate at most, 1 Hz at least.
  EXPECT_EQ(at(kLp12, 1000.0f, 0.0f, 1.0f, 30000.0f), at(kLp12, 1000.0f, 0.0f, 1.0f, 23952.0f));
  EXPECT_EQ(at(kHp12, 1000.0f, 0.0f, 1.0f, 0.0f), at(kHp12, 1000.0f, 0.0f, 1.0f, 1.0f));
  // Not-a-number settings stay finite.
  EXPECT_TRUE(std::isfinite(at(kLp12, std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""))));
  EXPECT_TRUE(std::isfinite(at(kComb, 100.0f, 1.0f, 1.0f, 440.0f, 0.5f, 0.0f)));
}

}  // namespace
}  // namespace brovane::zarv
