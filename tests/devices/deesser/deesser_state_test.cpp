// The de-esser's running state: reset, decay on silence to exact zeros (never resting in
// denormals), and recovery from a NaN in the input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/devices/deesser/deesser_fixture.hpp"

namespace brovane {
namespace {

using namespace deesser_test;

std::vector<float> states(const DeEsser& d) {
  std::vector<float> v{d.envelope, d.reduction_db};
  for (const BiquadSection& s : d.sections) {
    v.push_back(s.z1);
    v.push_back(s.z2);
  }
  return v;
}

TEST(DeEsserState, ResetClearsAndReadsSilence) {
  DeEsser d = make_deesser({});
  Stereo loud(sine(4800, 0.5, 9000.0, 48000.0));
  run(d, loud);
  ASSERT_GT(d.reduction_db, 1.0f);
  deesser_reset(d);
  Stereo silence(std::vector<float>(64, 0.0f));
  run(d, silence);
  for (float v : states(d)) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(d.meter.tap->level(0), 0.0f);
  EXPECT_EQ(d.meter.tap->level(1), -180.0f);
  // An empty block still writes the level slots.
  Stereo loud_again(sine(480, 0.5, 9000.0, 48000.0));
  run(d, loud_again);
  float none = 0.0f;
  deesser_process(d, {&none, 0}, {&none, 0});
  EXPECT_EQ(d.meter.tap->level(0), d.reduction_db);
}

TEST(DeEsserState, SilenceEndsInZerosNotDenormals) {
  DeEsser d = make_deesser({});
  Stereo loud(concat({sine(4800, 0.5, 9000.0, 48000.0), noise(4800, 0.3, 5)}));
  run(d, loud);
  // The 40 ms release and the 0.995 glide take a few seconds to fall below the guard.
  Stereo silence(std::vector<float>(5 * 48000, 0.0f));
  run(d, silence);
  for (float v : states(d)) EXPECT_EQ(v, 0.0f);
  for (float v : silence.l) {
    ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
  }
  EXPECT_EQ(silence.l.back(), 0.0f);
}

TEST(DeEsserState, NanInTheInputDoesNotStay) {
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    DeEsser d = make_deesser({});
    Stereo s(concat({sine(1000, 0.5, 9000.0, 48000.0), sine(4000, 0.5, 9000.0, 48000.0)}));
    s.l[500] = bad;
    run(d, s);
    for (float v : states(d)) EXPECT_TRUE(std::isfinite(v));
    for (std::size_t i = 600; i < s.size(); ++i) ASSERT_TRUE(std::isfinite(s.l[i])) << i;
    EXPECT_NEAR(d.reduction_db, 8.0f, 1e-3);
  }
}

}  // namespace
}  // namespace brovane
