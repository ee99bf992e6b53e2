// The shaper's running state: reset, silence ending in exact zeros (no envelope, gain or
// output resting in denormals), and recovery from a NaN or an infinity in the input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/devices/transient/transient_fixture.hpp"

namespace brovane {
namespace {

using namespace transient_test;

std::vector<float> states(const TransientShaper& t) {
  return {t.fast_env, t.slow_env, t.sustain_env, t.gain_db};
}

const ParamMap kBoth{{"attack_db", 12.0}, {"sustain_db", -12.0}};

TEST(TransientState, ResetClearsAndKeepsTheSettings) {
  TransientShaper t = make_shaper(kBoth);
  Stereo s(noise(4800, 0.5, 1));
  run(t, s);
  ASSERT_NE(t.gain_db, 0.0f);
  transient_reset(t);
  for (float v : states(t)) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(t.attack_db, 12.0f);
  EXPECT_EQ(t.sustain_db, -12.0f);
}

TEST(TransientState, SilenceEndsInZerosNotDenormals) {
  TransientShaper t = make_shaper(kBoth);
  Stereo loud(concat({noise(4800, 0.8, 2), sine(4800, 0.5, 200.0, 48000.0)}));
  run(t, loud);
  // The 450 ms sustain envelope takes about 22 s from 0.5 to the guard.
  Stereo silence(std::vector<float>(25 * 48000, 0.0f));
  run(t, silence);
  for (float v : states(t)) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(t.meter.tap->level(0), 0.0f);
  for (float v : silence.l) ASSERT_EQ(v, 0.0f);
}

TEST(TransientState, NonFiniteInputDoesNotStay) {
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    TransientShaper clean = make_shaper(kBoth);
    Stereo t_in(concat({noise(2000, 0.3, 3), square(48000, 0.3)}));
    run(clean, t_in);
    TransientShaper t = make_shaper(kBoth);
    Stereo s(concat({noise(2000, 0.3, 3), square(48000, 0.3)}));
    s.r[1000] = bad;
    run(t, s);
    for (float v : states(t)) EXPECT_TRUE(std::isfinite(v));
    for (std::size_t i = 1001; i < s.size(); ++i) ASSERT_TRUE(std::isfinite(s.l[i])) << i;
    // After a second of steady level the shaper is back at unity, as a clean run is.
    EXPECT_NEAR(t.gain_db, clean.gain_db, 0.01);
  }
}

}  // namespace
}  // namespace brovane
