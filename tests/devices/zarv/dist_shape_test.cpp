// The drive unit's transfer function: silence stays silent for every type and drive,
// the level compensation, the triangle fold, the bit steps and the asymmetric offset.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/zarv/fx/dist_shape.hpp"
#include "engine/devices/zarv/voice/rational_tanh.hpp"

namespace brovane::zarv {
namespace {

// Runs past type 9 to cover the numbers that fall back to the asymmetric curve. That curve is
// shifted by an offset, which has to be subtracted again or silence would come out as a constant
// level.
TEST(DistShape, EveryTypeMapsZeroToZero) {
  for (std::uint64_t type = 0; type <= 12; ++type) {
    for (float drive : {0.0f, 12.0f, 36.0f}) {
      EXPECT_EQ(dist_shape_value(type, 0.0f, drive), 0.0f) << type << " at " << drive;
    }
  }
}

TEST(DistShape, CurvesOfTheTypes) {
  const float g12 = std::pow(10.0f, 0.6f);  // 12 dB
  // The gain is about 3.98, so the compensation is about 0.50: a small signal driven by 12 dB
  // comes out only about twice as loud.
  const float c12 = 1.0f / std::sqrt(g12);
  // The wanted values include the compensation. Hard clip: 0.9 x 3.98 = 3.58 clips to 1, leaving
  // c12. Fold at 36 dB: the input times 63.0957 lands on the peak of 1, and 1 / sqrt(63.0957) =
  // 0.126 is raised to 0.35. Bitcrush at 36 dB: 0.3 x 5.657 = 1.70 rounds to 2, giving 0.354.
  struct Case {
    const char* what;
    std::uint64_t type;
    float x;
    float drive;
    float want;
  } cases[] = {
      {"soft is tanh at 0 dB", 0, 0.5f, 0.0f, std::tanh(0.5f)},
      {"soft levelled by 1 / sqrt(g)", 0, 0.5f, 12.0f, std::tanh(0.5f * g12) * c12},
      {"hard clip holds at the compensation", 2, 0.9f, 12.0f, c12},
      {"fold: the peak at q = 1", 4, 1.0f, 0.0f, 1.0f},
      {"fold: q = 2 folds back to 0", 4, 2.0f, 0.0f, 0.0f},
      {"fold: q = 3 is the trough", 4, 3.0f, 0.0f, -1.0f},
      {"fold: negative side", 4, -1.0f, 0.0f, -1.0f},
      {"fold: compensation never below 0.35", 4, 1.0f / 63.0957f, 36.0f, 0.35f},
      {"bitcrush at 0 dB: 4096 steps", 5, 0.3f, 0.0f, std::round(0.3f * 4096.0f) / 4096.0f},
      {"bitcrush at 36 dB: 2^2.5 steps", 5, 0.3f, 36.0f, std::round(0.3f * 5.656854f) / 5.656854f},
      {"bitcrush rounds half away from zero", 5, -0.5f / 4096.0f, 0.0f, -1.0f / 4096.0f},
      {"diode above 0", 6, 0.5f, 0.0f, 1.0f - std::exp(-0.8f)},
      {"diode below 0", 6, -0.5f, 0.0f, rational_tanh(-0.25f) * 1.2f},
      {"sine fold", 7, 0.5f, 0.0f, std::sin(0.25f * 3.14159265f)},
      {"downsample passes the input", 8, 0.37f, 36.0f, 0.37f},
      {"asymmetric", 9, 0.5f, 0.0f, (rational_tanh(1.0f) - rational_tanh(0.5f)) * 1.2f},
      {"above 9: asymmetric", 200, 0.5f, 0.0f, (rational_tanh(1.0f) - rational_tanh(0.5f)) * 1.2f},
  };
  // The tolerance is absolute because one fold case wants exactly 0.
  for (const Case& c : cases) EXPECT_NEAR(dist_shape_value(c.type, c.x, c.drive), c.want, 1e-5f) << c.what;
  EXPECT_EQ(shape_transfer(3, 0.2f, 6.0f), dist_shape_value(3, 0.2f, 6.0f));
}

// The value at 0.5 equals x(27 + x^2) / (27 + 9x^2), while tanh gives 0.46212. That fraction is
// exactly 1 at 3 and keeps growing beyond, so -50 checks the limit.
TEST(DistShape, RationalTanhReachesOneAtThree) {
  EXPECT_EQ(rational_tanh(3.0f), 1.0f);
  EXPECT_EQ(rational_tanh(-50.0f), -1.0f);
  EXPECT_NEAR(rational_tanh(0.5f), 0.46581197f, 1e-7f);
}

}  // namespace
}  // namespace brovane::zarv
