// Smoothed parameters: the first target is taken at once, later ones are glided to, and
// a run of steps gives exactly what single steps give.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/devices/modulation/smoothed_param.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane {
namespace {

TEST(SmoothedParam, FirstTargetSetsTheValueLaterOnesGlide) {
  SmoothedParam p;
  EXPECT_FALSE(p.initialised);
  EXPECT_EQ(p.coeff, 0.002f);
  p.coeff = smoothing_coeff(0.02f, 48000.0f);
  EXPECT_FLOAT_EQ(p.coeff, 1.0f - std::exp(-1.0f / 960.0f));
  p.set_target(0.7f);
  EXPECT_EQ(p.value, 0.7f);
  p.set_target(0.1f);
  EXPECT_EQ(p.value, 0.7f);
  EXPECT_EQ(p.step(), 0.7f + (0.1f - 0.7f) * p.coeff);
  // One time constant moves 1 - 1/e of the way.
  for (int i = 1; i < 960; ++i) p.step();
  EXPECT_NEAR((0.7f - p.value) / 0.6f, 1.0 - std::exp(-1.0), 1e-4);
  p.snap();
  EXPECT_EQ(p.value, 0.1f);
}

TEST(SmoothedParam, TargetsThatAreNotFiniteAreIgnored) {
  SmoothedParam p;
  p.set_target(0.5f);
  p.set_target(std::numeric_limits<float>::infinity());
  p.set_target(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(p.target, 0.5f);
  p.value = std::numeric_limits<float>::quiet_NaN();
  p.set_target(0.25f);
  EXPECT_EQ(p.value, 0.25f);
}

// Runs against single steps, including the glide to 0 that lands on 0 instead of
// ending in the denormal range, and glides that would stall an ulp short of their target.
TEST(SmoothedParam, RunsMatchSingleSteps) {
  const float cases[][3] = {{1.0f, 0.0f, 1.0f - std::exp(-1.0f / 1200.0f)},
                            {0.3f, 0.7f, 0.05f},
                            {-0.9f, 0.9f, 0.5f},
                            {4000.0f, 100.0f, 1.0f - std::exp(-1.0f / 960.0f)}};
  for (const auto& c : cases) {
    SmoothedParam a, b;
    a.set_target(c[0]);
    a.set_target(c[1]);
    a.coeff = c[2];
    b = a;
    std::vector<float> run(200000);
    for (std::size_t pos = 0; pos < run.size(); pos += 64) {
      smoothed_run(a, run.data() + pos, std::min<std::size_t>(64, run.size() - pos));
    }
    for (std::size_t i = 0; i < run.size(); ++i) ASSERT_EQ(run[i], b.step()) << c[0] << " " << i;
    EXPECT_EQ(a.value, c[1]);  // every glide ends on its target
    EXPECT_FALSE(device_test::any_subnormal(run));
  }
}

}  // namespace
}  // namespace brovane
