// The chorus on signals: the dry/wet mix, the fixed delay and its feedback comb, and the
// modulated delays of both channels with their limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tests/devices/chorus/chorus_fixture.hpp"

namespace brovane {
namespace {

using namespace chorus_test;

TEST(ChorusDelay, MixZeroIsTheInputAndMixOneHalvesTheDry) {
  const Stereo in(noise(9600, 0.5, 1), noise(9600, 0.5, 2));
  for (const double feedback : {0.0, 0.9}) {
    Chorus c = make_chorus({{"mix", 0.0}, {"feedback", feedback}, {"depth_ms", 8.0}});
    Stereo out = in;
    run(c, out);
    EXPECT_EQ(out.l, in.l) << feedback;
    EXPECT_EQ(out.r, in.r) << feedback;
  }
  // Mix 1 before the first echo (12 - 3 ms at the earliest): half the dry signal.
  Chorus c = make_chorus({{"mix", 1.0}});
  Stereo out = in;
  run(c, out);
  for (std::size_t i = 0; i < 400; ++i) ASSERT_EQ(out.l[i], 0.5f * in.l[i]) << i;
}

TEST(ChorusDelay, FixedDelayImpulseAndFeedbackComb) {
  const ParamMap fixed{{"depth_ms", 0.0}, {"delay_ms", 12.0}, {"mix", 0.4}};
  Chorus c = make_chorus(fixed);
  std::vector<float> impulse(2000, 0.0f);
  impulse[0] = 1.0f;
  Stereo out(impulse);
  run(c, out);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float want = i == 0 ? 0.8f : i == 576 ? 0.4f : 0.0f;
    ASSERT_FLOAT_EQ(out.l[i], want) << i;
    ASSERT_FLOAT_EQ(out.r[i], want) << i;
  }
  // With feedback 0.9 the response is |0.8 + 0.4 z / (1 - 0.9 z)|, z = e^-jwD, D = 576:
  // a peak where D holds whole periods, a trough half-way between.
  struct Case {
    double freq;
    double gain_db;
  };
  for (const Case& k : {Case{1000.0, 13.62}, Case{48000.0 / 46.08, -4.59}}) {
    SCOPED_TRACE(k.freq);
    ParamMap p = fixed;
    p["feedback"] = 0.9;
    Chorus comb = make_chorus(p);
    const std::size_t n = 3 * 48000;
    const Stereo in(sine(n, 0.05, k.freq, kRate));
    Stereo o = in;
    run(comb, o);
    EXPECT_NEAR(gain_db(in.l, o.l, 2 * 48000, n), k.gain_db, 0.02);
    EXPECT_NEAR(gain_db(in.r, o.r, 2 * 48000, n), k.gain_db, 0.02);
  }
}

// With mix 1, no feedback and a ramp input x = n k, the wet read is the ramp delayed:
// out - x / 2 = (n - d) k, so each frame shows its delay d.
std::vector<double> delays_of(const ParamMap& params, std::size_t n, bool right) {
  ParamMap p = params;
  p["mix"] = 1.0;
  p["feedback"] = 0.0;
  Chorus c = make_chorus(p);
  constexpr double k = 1e-5;
  std::vector<float> ramp(n);
  for (std::size_t i = 0; i < n; ++i) ramp[i] = static_cast<float>(static_cast<double>(i) * k);
  Stereo s(ramp);
  run(c, s);
  const std::vector<float>& out = right ? s.r : s.l;
  std::vector<double> d(n);
  for (std::size_t i = 0; i < n; ++i) {
    d[i] = static_cast<double>(i) - (static_cast<double>(out[i]) - 0.5 * ramp[i]) / k;
  }
  return d;
}

TEST(ChorusDelay, DelaysFollowTheLfoWithTheRightChannelAhead) {
  const std::size_t n = 90000;
  const ParamMap p{{"rate_hz", 0.8}, {"depth_ms", 3.0}, {"delay_ms", 12.0}};
  const std::vector<double> dl = delays_of(p, n, false);
  const std::vector<double> dr = delays_of(p, n, true);
  // The phase advances in single precision, as the device keeps it.
  float phase_f = 0.0f;
  const float inc = 0.8f / 48000.0f;
  for (std::size_t i = 0; i < n; ++i, phase_f = std::fmod(phase_f + inc, 1.0f)) {
    if (i < 6000) continue;
    const double phase = phase_f;
    const double want_l = (12.0 + 3.0 * std::sin(2.0 * std::numbers::pi * phase)) * 48.0;
    const double want_r = (12.0 + 3.0 * std::sin(2.0 * std::numbers::pi * (phase + 0.25))) * 48.0;
    ASSERT_NEAR(dl[i], want_l, 0.05) << i;
    ASSERT_NEAR(dr[i], want_r, 0.05) << i;
  }
  // The right delay is the left one a quarter period (312.5 ms, 15000 frames) later: the
  // right channel is ahead. (The single-precision phase drifts by under a sample.)
  for (std::size_t i = 6000; i + 15000 < n; ++i) ASSERT_NEAR(dr[i], dl[i + 15000], 1.0) << i;
}

TEST(ChorusDelay, DelayStaysWithinItsLimits) {
  // 1 ms with 10 ms of depth dips to the 0.5 ms floor (24 samples) at the trough.
  const std::vector<double> low = delays_of({{"delay_ms", 1.0}, {"depth_ms", 10.0}, {"rate_hz", 2.0}},
                                            48000, false);
  const double lowest = *std::min_element(low.begin() + 1000, low.end());
  EXPECT_NEAR(lowest, 24.0, 0.01);
  // A delay beyond the 100 ms line stops at N - 2 samples.
  const std::vector<double> high = delays_of({{"delay_ms", 400.0}, {"depth_ms", 5.0}}, 20000, false);
  for (std::size_t i = 10000; i < high.size(); ++i) ASSERT_NEAR(high[i], 4798.0, 0.05) << i;
}

}  // namespace
}  // namespace brovane
