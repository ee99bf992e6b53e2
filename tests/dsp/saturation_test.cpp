// The nine saturation curves at a table of points, their limits and special inputs.
#include "engine/dsp/saturation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brovane {
namespace {

// Checks saturation_curve, which selects a formula by an 8-bit index, against reference points,
// limits and special inputs. kX holds the inputs, and kY[c][i] is the expected output of curve c
// at kX[i], so both tables must keep the same length and column order. The later tests reuse kX
// for the index fallback or sweep their own ranges. The function is called with nothing but an
// index and a value, so the tests need no setup.
constexpr float kX[] = {-20.0f, -3.0f, -1.0f, -0.5f, -0.1f, 0.0f,
                        0.1f,   0.5f,  1.0f,  2.0f,  5.0f,  50.0f};

// The curve formulas evaluated independently in double precision at kX.
constexpr float kY[9][12] = {
    {-1.0f, -0.995054754f, -0.761594156f, -0.462117157f, -0.0996679946f, 0.0f, 0.0996679946f,
     0.462117157f, 0.761594156f, 0.96402758f, 0.999909204f, 1.0f},
    {-1.42857027f, -1.25363369f, -0.719163856f, -0.421874159f, -0.0965802573f, 0.0f, 0.095162582f,
     0.39346934f, 0.632120559f, 0.864664717f, 0.993262053f, 1.0f},
    {-1.0f, -1.0f, -1.0f, -0.5f, -0.1f, 0.0f, 0.1f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f},
    {-1.0f, -0.999999982f, -0.997029911f, -0.941958631f, -0.477106749f, 0.0f, 0.477106749f,
     0.941958631f, 0.997029911f, 0.999992627f, 1.0f, 1.0f},
    {-1.41105916f, -1.40123271f, -0.978738992f, -0.534005132f, -0.102648305f, 0.0f, 0.096855833f,
     0.40728779f, 0.623306114f, 0.752656386f, 0.774351247f, 0.774405699f},
    {-0.949901124f, -0.930436153f, -0.73285828f, -0.458481429f, -0.0993787387f, 0.0f, 0.100368838f,
     0.47848143f, 0.78285828f, 0.97696285f, 1.04100982f, 1.04995732f},
    {-1.0f, -0.994291f, -0.744276868f, -0.449441352f, -0.098883722f, 0.0f, 0.100452143f,
     0.474606907f, 0.777888066f, 0.968281f, 0.999922151f, 1.0f},
    {-0.55555557f, -0.553046358f, -0.463722848f, -0.329683526f, -0.0915165494f, 0.0f, 0.0999975002f,
     0.492479061f, 0.840896415f, 0.984958121f, 0.9996004f, 0.99999996f},
    {-0.575000003f, -0.574999957f, -0.574546342f, -0.487389037f, -0.1f, 0.0f, 0.0999950746f,
     0.407630935f, 0.424863275f, 0.424999287f, 0.424999996f, 0.424999997f},
};

TEST(SaturationCurve, ValuesAtATableOfPoints) {
  for (int curve = 0; curve < 9; ++curve) {
    for (std::size_t i = 0; i < std::size(kX); ++i) {
      // The tolerance covers the gap between the float result and the double-precision reference.
      // In row 2, a plain clip, -3 gives -1 and 0.5 stays 0.5.
      EXPECT_NEAR(saturation_curve(static_cast<std::uint8_t>(curve), kX[i]), kY[curve][i], 4e-6f)
          << "curve " << curve << " at " << kX[i];
    }
  }
}

TEST(SaturationCurve, IndexesAboveSevenSelectCurveEight) {
  // 9 is the first index past the last curve and 255 the largest that fits the 8-bit parameter.
  for (int index : {9, 17, 200, 255}) {
    for (float x : kX) {
      // Exact equality is right here, because both calls must evaluate the same formula on the
      // same input.
      EXPECT_EQ(saturation_curve(static_cast<std::uint8_t>(index), x), saturation_curve(8, x))
          << index << " at " << x;
    }
  }
}

TEST(SaturationCurve, LandmarksAndLimits) {
  struct Case {
    int curve;
    float x;
    float want;
    float tol;
  };
  // The closed forms show where the clamp sits. For curve 4 at 1000, tanh(12.3) is almost 1, so
  // the expected value is 0.7086874 / 0.9151371 = 0.774406. For curve 6 the fraction is x^2 / (1 +
  // x^2) at x = -12, which is 144 / 145. Curve 2 has zero tolerance because clipping gives exactly
  // 1 or -1.
  const Case cases[] = {
      {4, 0.0f, 0.0f, 3e-8f},  // the tube bias is removed at rest
      {8, 0.0f, 0.0f, 3e-8f},  // so is curve 8's
      {2, 3.0f, 1.0f, 0.0f},
      {2, -3.0f, -1.0f, 0.0f},
      {1, -60.0f, -1.0f / 0.7f, 1e-6f},  // soft negative knee
      {7, -1000.0f, -1.0f / 1.8f, 1e-6f},
      {4, 1000.0f, (std::tanh(12.3f) - 0.2913126f) / 0.9151371f, 1e-6f},  // clamped at 12
      {6, -1000.0f, std::tanh(-12.0f + 0.08f * 144.0f / 145.0f), 1e-6f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(saturation_curve(static_cast<std::uint8_t>(c.curve), c.x), c.want, c.tol)
        << "curve " << c.curve << " at " << c.x;
  }
  // Curve 8 stays within about -0.575 .. 0.425 over a wide sweep.
  for (float x = -100.0f; x <= 100.0f; x += 0.01f) {
    const float y = saturation_curve(8, x);
    // The bounds leave 0.0001 beyond the limits -0.575 and 0.425 for float rounding.
    ASSERT_GE(y, -0.5751f) << x;
    ASSERT_LE(y, 0.4251f) << x;
  }
}

TEST(SaturationCurve, HugeInputsGiveTheCurveLimitAndNaNStaysNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  // Upper and lower limits per curve (curves 1 and 7 have exponential knees below zero).
  const float upper[9] = {1.0f,
                          1.0f,
                          1.0f,
                          1.0f,
                          (std::tanh(12.3f) - 0.2913126f) / 0.9151371f,
                          1.05f,
                          std::tanh(12.0f + 0.08f * 144.0f / 145.0f),
                          1.0f,
                          0.425f};
  // For the curves with a bias or an even term the lower limit is not the negated upper one: curve
  // 5 ends at 1.05 and -0.95.
  const float lower[9] = {-1.0f,
                          -1.0f / 0.7f,
                          -1.0f,
                          -1.0f,
                          (std::tanh(-11.7f) - 0.2913126f) / 0.9151371f,
                          -0.95f,
                          std::tanh(-12.0f + 0.08f * 144.0f / 145.0f),
                          -1.0f / 1.8f,
                          -0.575f};
  for (int curve = 0; curve < 9; ++curve) {
    const auto c = static_cast<std::uint8_t>(curve);
    // From 1e20 on, the square no longer fits a float (1e40 against about 3.4e38). A formula with
    // x^2 / (1 + x^2) would turn into infinity over infinity, a NaN, unless the input is clamped
    // first.
    for (float big : {1e6f, 1e12f, 1e20f, 1e30f, inf}) {
      EXPECT_NEAR(saturation_curve(c, big), upper[curve], 1e-5f)
          << "curve " << curve << " at " << big;
      EXPECT_NEAR(saturation_curve(c, -big), lower[curve], 1e-5f)
          << "curve " << curve << " at " << -big;
    }
    // Nothing is asserted about what curve 2 returns for NaN.
    if (curve != 2) {
      EXPECT_TRUE(std::isnan(saturation_curve(c, std::numeric_limits<float>::quiet_NaN())))
          << "curve " << curve;
    }
  }
}

TEST(SaturationCurve, MonotoneOverTheAudioRange) {
  for (int curve = 0; curve < 9; ++curve) {
    float prev = saturation_curve(static_cast<std::uint8_t>(curve), -8.0f);
    // About 16000 steps of 0.001 from -8 to 8, each compared with the one before it.
    for (float x = -8.0f + 1e-3f; x <= 8.0f; x += 1e-3f) {
      const float y = saturation_curve(static_cast<std::uint8_t>(curve), x);
      // Flat stretches, such as curve 2 beyond 1, must pass, and the 1e-6 slack lets the last bits
      // wobble there without counting as a fall.
      ASSERT_GE(y, prev - 1e-6f) << "curve " << curve << " at " << x;
      prev = y;
    }
  }
}

}  // namespace
}  // namespace brovane
