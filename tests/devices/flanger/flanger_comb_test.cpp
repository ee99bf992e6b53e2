// The flanger measured on signals: its comb notches, their sweep, the shortest delays,
// through-zero's delayed dry path, latency and cancellation, and the neutral settings.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "tests/devices/flanger/flanger_fixture.hpp"

namespace brovane {
namespace {

using namespace flanger_test;

double first_notch(const std::vector<float>& h, std::size_t from, std::size_t to, double lo,
                   double hi) {
  return deepest_frequency([&](double f) { return response_at(h, f, 48000.0, from, to); }, lo, hi);
}

// 2.5 ms (120 frames) half wet: notches at odd multiples of 200 Hz, as deep as a
// measurement goes.
TEST(FlangerComb, StaticCombHasItsNotchesAtOddMultiplesOf200Hz) {
  auto f = make_flanger(kStaticComb);
  Stereo s(impulse(1024));
  render(*f, s);
  const double dc = response_at(s.l, 0.0, 48000.0);
  for (const double want : {200.0, 600.0, 1000.0}) {
    const double got = first_notch(s.l, 0, 1024, want * 0.8, want * 1.2);
    EXPECT_NEAR(got, want, 0.5);
    EXPECT_LT(gain_to_db(response_at(s.l, got, 48000.0) / dc), -30.0) << want;
  }
  EXPECT_EQ(s.l, s.r);
}

// Depth 0.8 at 0.1 Hz: the delay runs down the triangle from 2.5 ms to 0.5 ms and back,
// the first notch from 200 Hz to 1000 Hz. Impulses 4800 frames apart probe it.
TEST(FlangerComb, SweepMovesTheFirstNotchAlongTheTriangle) {
  auto f = make_flanger({{"depth", 0.8}, {"rate_hz", 0.1}, {"feedback", 0.0}, {"delay_ms", 2.5}});
  const std::size_t n = 480000;  // one whole cycle
  std::vector<float> x(n, 0.0f);
  for (std::size_t k = 0; k < n; k += 4800) x[k] = 1.0f;
  Stereo s(x);
  render(*f, s);
  for (std::size_t k = 0; k + 4800 <= n; k += 24000) {
    const double phase = static_cast<double>(k) / 480000.0;
    const double w = 1.0 - 4.0 * std::fabs(phase - 0.5);
    const double delay_ms = (1.0 - (0.5 * w + 0.5) * 0.8) * 2.5;
    const double want = 1000.0 / (2.0 * delay_ms);
    EXPECT_NEAR(first_notch(s.l, k, k + 512, want * 0.7, want * 1.3), want, want * 0.01) << k;
  }
  EXPECT_NEAR(first_notch(s.l, 0, 512, 150.0, 300.0), 200.0, 2.0);
  EXPECT_NEAR(first_notch(s.l, 240000, 240512, 700.0, 1300.0), 1000.0, 10.0);
}

// At its floor the delay is 0.02 ms, 0.96 frames: the line is written before it is read,
// so the interpolation's second point is the sample just written and nothing of the
// oldest sample in the line (30 ms back) comes through.
TEST(FlangerComb, DelayUnderOneFrameReadsOnlyTheLastTwoSamples) {
  ProcessContext at_half;  // synced and playing at beat 2 of a 4-beat cycle: phase 0.5
  at_half.playing = true;
  at_half.position = 48000;
  auto f = make_flanger({{"delay_ms", 0.1}, {"depth", 1.0}, {"feedback", 0.0}, {"sync", 4.0}});
  Stereo s(impulse(3000));
  flanger_process(*f, s.l, s.r, at_half);
  EXPECT_NEAR(s.l[0], 0.5 + 0.5 * 0.04, 1e-4);  // the read position is a float near 1444
  EXPECT_NEAR(s.l[1], 0.5 * 0.96, 1e-4);
  for (std::size_t i = 2; i < s.size(); ++i) ASSERT_EQ(s.l[i], 0.0f) << i;
}

TEST(FlangerComb, ThroughZeroLatencyFollowsTheSwitchAtOnce) {
  const struct {
    float rate;
    std::uint32_t frames;
  } cases[] = {{48000.0f, 480}, {44100.0f, 441}, {96000.0f, 960}};
  for (const auto& c : cases) {
    auto f = make_flanger({}, c.rate);
    EXPECT_EQ(flanger_latency(*f), 0u);
    flanger_set_params(*f, {{"through_zero", 1.0}});
    EXPECT_EQ(flanger_latency(*f), c.frames) << c.rate;
    flanger_set_params(*f, {{"through_zero", 0.4}});
    EXPECT_EQ(flanger_latency(*f), 0u);
  }
}

// Switched on with mix 0: once the change has settled, the input delayed by exactly the
// latency.
TEST(FlangerComb, ThroughZeroDryPathIsTheInputDelayedByTheLatency) {
  auto f = make_flanger({{"mix", 0.0}, {"feedback", 0.0}});
  Stereo warm(noise(4800, 0.5, 1));
  render(*f, warm);
  flanger_set_params(*f, {{"mix", 0.0}, {"feedback", 0.0}, {"through_zero", 1.0}});
  const Stereo in(noise(96000, 0.5, 2), noise(96000, 0.5, 3));
  Stereo s = in;
  render(*f, s);
  EXPECT_EQ(f->zero.value, 1.0f);
  for (std::size_t i = 48000; i < s.size(); ++i) {
    ASSERT_EQ(s.l[i], in.l[i - 480]) << i;
    ASSERT_EQ(s.r[i], in.r[i - 480]) << i;
  }
}

// Depth 1 at 10 ms through zero: where the triangle crosses 0 (phase 1/4, 12.5 s into
// a 50 s cycle) the wet read meets the delayed dry one and, inverted, cancels it over the
// whole band; away from it the output is full.
TEST(FlangerComb, ThroughZeroSweepPassesAFullCancellation) {
  auto f = make_flanger({{"through_zero", 1.0}, {"depth", 1.0}, {"delay_ms", 10.0}, {"rate_hz", 0.02}});
  const Stereo in(noise(612000, 0.5, 4));
  Stereo s = in;
  render(*f, s);
  // Output over input energy in 1 ms around a frame.
  auto ratio_db = [&](std::size_t centre) {
    double e_out = 0.0, e_in = 0.0;
    for (std::size_t i = centre - 24; i < centre + 24; ++i) {
      e_out += static_cast<double>(s.l[i]) * s.l[i];
      e_in += static_cast<double>(in.l[i]) * in.l[i];
    }
    return 10.0 * std::log10(e_out / e_in);
  };
  double deepest = 0.0;
  for (std::size_t c = 597600; c <= 602400; c += 48) deepest = std::min(deepest, ratio_db(c));
  EXPECT_LT(deepest, -30.0);
  EXPECT_GT(ratio_db(288000), -6.0);
  EXPECT_GT(ratio_db(48000), -6.0);
}

TEST(FlangerComb, MixZeroReturnsTheInputAndUnpreparedPassesUntouched) {
  const Stereo in(noise(5000, 0.5, 5), noise(5000, 0.5, 6));
  auto f = make_flanger({{"mix", 0.0}, {"feedback", 0.9}});
  Stereo s = in;
  render(*f, s, {1, 37, 256});
  EXPECT_EQ(s.l, in.l);
  EXPECT_EQ(s.r, in.r);
  Flanger raw;
  flanger_set_params(raw, {});
  Stereo t = in;
  render(raw, t);
  EXPECT_EQ(t.l, in.l);
}

}  // namespace
}  // namespace brovane
