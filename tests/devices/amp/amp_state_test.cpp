// The amp's running state: exact silence for silent input, silence after noise that ends
// in zeros (never in denormals), and recovery from NaN and infinite input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/devices/amp/amp_fixture.hpp"

namespace brovane {
namespace {

using namespace amp_test;

const ParamMap kModels[] = {
    {{"model", 0.0}, {"cab", 0.0}},
    {{"model", 0.0}, {"gain_db", 0.0}},
    {{"model", 1.0}},
    {{"model", 1.0}, {"gain_db", 48.0}, {"cab", 0.0}},
    {{"model", 2.0}, {"gain_db", 48.0}, {"level_db", 12.0}},
    {{"model", 2.0}, {"gain_db", 0.0}, {"treble", 12.0}},
};

TEST(AmpState, SilenceStaysExactlySilentInEveryModel) {
  for (const ParamMap& params : kModels) {
    AmpSim a = make_amp(params);
    Stereo s(std::vector<float>(4800, 0.0f));
    run(a, s, 100);
    for (std::size_t i = 0; i < s.size(); ++i) {
      ASSERT_EQ(s.l[i], 0.0f) << i;
      ASSERT_EQ(s.r[i], 0.0f) << i;
    }
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(a.meter.tap->level(k), 0.0f);
  }
}

TEST(AmpState, SilenceAfterNoiseEndsInZerosNotDenormals) {
  for (const ParamMap& params : kModels) {
    AmpSim a = make_amp(params);
    Stereo loud(noise(48000, 0.5, 7), noise(48000, 0.5, 8));
    run(a, loud);
    // 60 s of silence, checked as it goes.
    std::size_t subnormal = 0;
    Stereo silence(std::vector<float>(48000, 0.0f));
    for (int second = 0; second < 60; ++second) {
      std::fill(silence.l.begin(), silence.l.end(), 0.0f);
      std::fill(silence.r.begin(), silence.r.end(), 0.0f);
      run(a, silence);
      for (std::size_t i = 0; i < silence.size(); ++i) {
        subnormal += std::fpclassify(silence.l[i]) == FP_SUBNORMAL;
        subnormal += std::fpclassify(silence.r[i]) == FP_SUBNORMAL;
      }
    }
    EXPECT_EQ(subnormal, 0u);
    EXPECT_EQ(silence.l.back(), 0.0f);
    EXPECT_EQ(silence.r.back(), 0.0f);
    for (float v : section_states(a)) ASSERT_EQ(v, 0.0f);
  }
}

// After a block holding a NaN or an infinity the states are cleared as a reset clears
// them: what follows plays exactly as on a fresh amp.
TEST(AmpState, NonFiniteInputDoesNotStay) {
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    for (const ParamMap& params : kModels) {
      AmpSim a = make_amp(params);
      Stereo first(noise(256, 0.5, 3), noise(256, 0.5, 4));
      first.l[100] = bad;
      run(a, first);
      for (float v : section_states(a)) ASSERT_EQ(v, 0.0f);
      Stereo after(sine(4800, 0.3, 220.0, 48000.0));
      Stereo fresh = after;
      run(a, after);
      AmpSim b = make_amp(params);
      run(b, fresh);
      EXPECT_EQ(after.l, fresh.l);
      EXPECT_EQ(after.r, fresh.r);
    }
  }
}

TEST(AmpState, ResetClearsTheStates) {
  AmpSim a = make_amp({{"model", 2.0}});
  Stereo loud(noise(1000, 0.5, 5));
  run(a, loud);
  amp_reset(a);
  for (float v : section_states(a)) EXPECT_EQ(v, 0.0f);
  Stereo silence(std::vector<float>(64, 0.0f));
  run(a, silence);
  for (float v : silence.l) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace brovane
