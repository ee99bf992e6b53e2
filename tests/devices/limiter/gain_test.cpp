// The gain: it has fallen when a peak leaves the delay, it settles where the output's
// peak meets the ceiling, and it comes back with the release time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/devices/limiter/limiter_fixture.hpp"

namespace brovane {
namespace {

using namespace limiter_test;

TEST(LimiterGain, SpikeIsMetByAGainAlreadyDown) {
  auto l = make_limiter({});
  std::vector<float> x(2000, 0.01f);
  x[1000] = 1.0f;
  Stereo s(x);
  run(*l, s, 1);
  const std::size_t out = 1000 + l->lookahead;
  EXPECT_LE(s.l[out], l->ceiling_gain);
  EXPECT_NEAR(s.l[out], l->ceiling_gain, 1e-6);
  // The quiet frames right before and after the spike are reduced with it.
  EXPECT_NEAR(s.l[out - 1], 0.01f * l->ceiling_gain, 1e-5);
  EXPECT_LT(s.l[out + 1], 0.01f);
}

TEST(LimiterGain, SineDrivenTwelveDecibelsSettlesAtTheCeiling) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    auto l = make_limiter({{"gain_db", 12.0}}, rate);
    Stereo s(sine(static_cast<std::size_t>(rate), db_to_gain(-6.0), 1000.0, rate));
    run(*l, s);
    const std::size_t half = s.size() / 2;
    EXPECT_NEAR(gain_to_db(true_peak(s.l, half, half + 2000)), -1.0, 0.02);
    // +6 dBFS after the drive against a -1 dB ceiling: 7 dB of reduction.
    EXPECT_NEAR(l->meter.tap->level(0), 7.0, 0.02);
  }
}

TEST(LimiterGain, ReleaseFollowsReleaseTime) {
  for (double release_ms : {10.0, 120.0, 1000.0}) {
    SCOPED_TRACE(release_ms);
    auto l = make_limiter({{"release_ms", release_ms}});
    Stereo loud(sine(4800, 2.0, 1000.0, 48000.0));
    run(*l, loud);
    const double reduced = 1.0 - limiter_gain(*l);
    // Silence: once the loud frames have left the window, the gain rises towards 1 and
    // its distance from 1 falls by e in release_ms.
    Stereo quiet(std::vector<float>(l->lookahead, 0.0f));
    run(*l, quiet);
    const double start = 1.0 - limiter_gain(*l);
    EXPECT_LT(start, reduced);
    Stereo more(std::vector<float>(static_cast<std::size_t>(release_ms * 48.0), 0.0f));
    run(*l, more);
    EXPECT_NEAR((1.0 - limiter_gain(*l)) / start, std::exp(-1.0), 0.003);
  }
}

}  // namespace
}  // namespace brovane
