// The phaser measured on signals: its notches against the all-pass formula, their sweep,
// the stereo spread, the stage-count fade, the frequency limit and the neutral settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/devices/phaser/phaser_fixture.hpp"

namespace brovane::phaser_notch_test {
namespace {

using namespace phaser_test;

double notch_near(const std::vector<float>& h, std::size_t from, std::size_t to, double want,
                  double rate = 48000.0) {
  return deepest_frequency([&](double f) { return response_at(h, f, rate, from, to); }, want * 0.8,
                           want * 1.25);
}

// Six stages at 800 Hz: notches where three stages' phase makes cos 3 phi = 0, that is
// tan(pi f / sr) = tan(pi 800 / sr) tan((2k + 1) pi / 12).
TEST(PhaserNotch, StillSweepMatchesTheAllPassFormula) {
  auto p = make_phaser(kStill);
  Stereo s(impulse(16384));
  render(*p, s);
  const double t = std::tan(std::numbers::pi * 800.0 / 48000.0);
  const double want[] = {214.5, 800.0, 2951.0};
  for (int k = 0; k < 3; ++k) {
    const double exact =
        std::atan(t * std::tan((2 * k + 1) * std::numbers::pi / 12.0)) * 48000.0 / std::numbers::pi;
    EXPECT_NEAR(exact, want[k], 0.5);
    const double got = notch_near(s.l, 0, s.size(), exact);
    EXPECT_NEAR(got, exact, exact * 0.002) << k;
    EXPECT_LT(gain_to_db(response_at(s.l, got, 48000.0)), -30.0) << k;
  }
  // |0.5 (1 + A^6)| = |cos 3 phi| wherever that is above -20 dB.
  for (double f = 20.0; f < 20000.0; f *= 1.05) {
    const double model = std::abs(0.5 * (1.0 + std::pow(allpass(f, 800.0, 48000.0), 6)));
    if (model < 0.1) continue;
    EXPECT_NEAR(gain_to_db(response_at(s.l, f, 48000.0)), gain_to_db(model), 0.5) << f;
  }
  EXPECT_EQ(s.l, s.r);
}

// Depth 1 at 0.1 Hz: the middle notch (at the break frequency) follows
// 800 x 2^(2.5 sin(2 pi p - pi/2)); impulses probe it in short frames.
TEST(PhaserNotch, SweepFollowsTheExponentialSine) {
  auto p = make_phaser({{"depth", 1.0}, {"rate_hz", 0.1}, {"feedback", 0.0}, {"spread", 180.0}});
  const std::size_t n = 480000;
  std::vector<float> x(n, 0.0f);
  for (std::size_t k = 0; k < n; k += 60000) x[k] = 1.0f;
  Stereo s(x);
  render(*p, s);
  for (std::size_t k = 0; k < n; k += 60000) {
    const double phase = static_cast<double>(k) / 480000.0;
    const double want = 800.0 * std::exp2(2.5 * std::sin(2.0 * std::numbers::pi * phase - std::numbers::pi / 2));
    const double want_r =
        800.0 * std::exp2(2.5 * std::sin(2.0 * std::numbers::pi * (phase + 0.5) - std::numbers::pi / 2));
    EXPECT_NEAR(notch_near(s.l, k, k + 8192, want), want, want * 0.01) << phase;
    EXPECT_NEAR(notch_near(s.r, k, k + 8192, want_r), want_r, want_r * 0.01) << phase;
  }
  // The ends of the sweep: 141 Hz at phase 0 (right at its top), 4525 Hz at phase 0.5.
  EXPECT_NEAR(notch_near(s.l, 0, 8192, 141.4), 141.4, 1.5);
  EXPECT_NEAR(notch_near(s.r, 0, 8192, 4525.5), 4525.5, 45.0);
  EXPECT_NEAR(notch_near(s.l, 240000, 248192, 4525.5), 4525.5, 45.0);
}

TEST(PhaserNotch, SpreadZeroGivesIdenticalChannels) {
  auto p = make_phaser({{"spread", 0.0}, {"depth", 1.0}, {"rate_hz", 2.0}});
  Stereo s(noise(20000, 0.5, 1));
  render(*p, s);
  EXPECT_EQ(std::memcmp(s.l.data(), s.r.data(), s.size() * 4), 0);
}

// Outputs of fixed stage counts over the same noise; without feedback every chain sees the
// same input, so a fade is exactly the weighted sum of the two counts' outputs.
std::vector<float> fixed_count(double stages, const std::vector<float>& x) {
  auto p = make_phaser({{"stages", stages}, {"feedback", 0.0}});
  Stereo s(x);
  render(*p, s);
  return s.l;
}

TEST(PhaserNotch, StageChangesFadeOver10Ms) {
  const std::vector<float> x = noise(9600, 0.5, 2);
  const std::vector<float> six = fixed_count(6.0, x), seven = fixed_count(7.0, x),
                           eight = fixed_count(8.0, x);
  // 6 to 8 at frame 2048.
  auto p = make_phaser({{"stages", 6.0}, {"feedback", 0.0}});
  Stereo s(x);
  phaser_process(*p, std::span(s.l).first(2048), std::span(s.r).first(2048), {});
  phaser_set_params(*p, {{"stages", 8.0}, {"feedback", 0.0}});
  phaser_process(*p, std::span(s.l).subspan(2048), std::span(s.r).subspan(2048), {});
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double k = i < 2048 ? 1.0 : std::max(1.0 - static_cast<double>(i - 2047) / 480.0, 0.0);
    ASSERT_NEAR(s.l[i], six[i] * k + eight[i] * (1.0 - k), 2e-5) << i;
  }
}

// 6, then 7, then 8 while the first fade runs: the fade to 7 runs to its end, then 8
// fades in; the output never jumps back.
TEST(PhaserNotch, CountAskedForDuringAFadeWaitsForItsEnd) {
  const std::vector<float> x = noise(9600, 0.5, 3);
  const std::vector<float> six = fixed_count(6.0, x), seven = fixed_count(7.0, x),
                           eight = fixed_count(8.0, x);
  auto p = make_phaser({{"stages", 6.0}, {"feedback", 0.0}});
  Stereo s(x);
  auto run = [&](std::size_t from, std::size_t to) {
    phaser_process(*p, std::span(s.l).subspan(from, to - from), std::span(s.r).subspan(from, to - from), {});
  };
  run(0, 2048);
  phaser_set_params(*p, {{"stages", 7.0}, {"feedback", 0.0}});
  run(2048, 2048 + 128);
  phaser_set_params(*p, {{"stages", 8.0}, {"feedback", 0.0}});
  run(2048 + 128, x.size());
  for (std::size_t i = 2048; i < x.size(); ++i) {
    const std::size_t since = i - 2047;  // frames into the first fade, from 1
    double want;
    if (since < 480) {
      const double k = 1.0 - static_cast<double>(since) / 480.0;
      want = six[i] * k + seven[i] * (1.0 - k);
    } else {
      // The second fade starts on the frame the first one reaches 0 (at full weight).
      const double k = std::max(1.0 - static_cast<double>(since - 480) / 480.0, 0.0);
      want = seven[i] * k + eight[i] * (1.0 - k);
    }
    ASSERT_NEAR(s.l[i], want, 2e-5) << i;  // the fade weight is summed in floats
  }
  EXPECT_EQ(p->stages, 8u);
}

// Centre 4000 Hz at depth 1 and 8 kHz: the top of the sweep is held at 3600 Hz.
TEST(PhaserNotch, BreakFrequencyIsHeldBelow045OfTheRate) {
  auto p = make_phaser({{"center_hz", 4000.0}, {"depth", 1.0}, {"rate_hz", 0.1}, {"feedback", 0.0}},
                       8000.0f);
  Stereo s(impulse(48192, 40000));
  phaser_process(*p, std::span(s.l).first(40001), std::span(s.r).first(40001), {});
  EXPECT_EQ(p->meter.tap->level(2), 3600.0f);
  phaser_process(*p, std::span(s.l).subspan(40001), std::span(s.r).subspan(40001), {});
  EXPECT_NEAR(notch_near(s.l, 40000, 48192, 3600.0, 8000.0), 3600.0, 5.0);
}

TEST(PhaserNotch, MixZeroIsTheInputMixOneTheChainAlone) {
  const Stereo in(noise(6000, 0.5, 4), noise(6000, 0.5, 5));
  Stereo dry = in, wet = in, half = in;
  auto a = make_phaser({{"mix", 0.0}});
  render(*a, dry, {1, 37, 256});
  EXPECT_EQ(dry.l, in.l);
  EXPECT_EQ(dry.r, in.r);
  auto b = make_phaser({{"mix", 1.0}});
  render(*b, wet);
  auto c = make_phaser({{"mix", 0.5}});
  render(*c, half);
  for (std::size_t i = 0; i < in.size(); ++i) {
    ASSERT_NEAR(wet.l[i], 2.0 * half.l[i] - in.l[i], 1e-5) << i;
  }
}

// The one-sample feedback crosses block boundaries (the block-size test shows that);
// reset clears it with the chains, so what follows is what a fresh phaser gives.
TEST(PhaserNotch, ResetClearsTheFeedbackAndChains) {
  auto p = make_phaser({{"feedback", 0.9}});
  Stereo s(noise(4800, 0.5, 6));
  render(*p, s);
  EXPECT_NE(p->chains.feedback[0], 0.0f);
  phaser_reset(*p);
  Stereo after(impulse(2048));
  render(*p, after);
  auto fresh = make_phaser({{"feedback", 0.9}});
  Stereo want(impulse(2048));
  render(*fresh, want);
  EXPECT_EQ(after.l, want.l);
  EXPECT_EQ(after.r, want.r);
}

}  // namespace
}  // namespace brovane::phaser_notch_test
