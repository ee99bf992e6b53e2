// The tremolo's envelopes measured on signals: depth and rate on a tone, the square's
// corners, the saw's fall, auto-pan, synced rates, and the neutral settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

#include "tests/devices/tremolo/tremolo_fixture.hpp"

namespace brovane {
namespace {

using namespace tremolo_test;

// Peak of |x| over each 1 ms window (one period of a 1 kHz tone).
std::vector<double> envelope(const std::vector<float>& x, double amp) {
  std::vector<double> env;
  for (std::size_t i = 0; i + 48 <= x.size(); i += 48) env.push_back(peak(x, i, i + 48) / amp);
  return env;
}

TEST(TremoloEnvelope, SineAtDepth06SwingsFrom1To04AtItsRate) {
  auto t = make_tremolo({{"depth", 0.6}, {"rate_hz", 4.0}, {"shape", 0.0}});
  Stereo s(sine(96000, 0.5, 1000.0, 48000.0));
  render(*t, s);
  const std::vector<double> env = envelope(s.l, 0.5);
  // The second second, whole cycles.
  const std::vector<double> tail(env.begin() + 1000, env.end());
  const double hi = *std::max_element(tail.begin(), tail.end());
  const double lo = *std::min_element(tail.begin(), tail.end());
  EXPECT_NEAR(hi, 1.0, 0.005);
  EXPECT_NEAR(lo, 0.4, 0.005);
  EXPECT_NEAR(gain_to_db(hi / lo), 7.96, 0.1);
  // The envelope's own frequency (its strongest component near 4 Hz, sampled at 1 kHz).
  const double mean = std::accumulate(env.begin(), env.end(), 0.0) / static_cast<double>(env.size());
  std::vector<float> ac(env.size());
  for (std::size_t k = 0; k < env.size(); ++k) ac[k] = static_cast<float>(env[k] - mean);
  const double rate = deepest_frequency(
      [&](double f) { return -response_at(ac, f, 1000.0); }, 3.0, 5.0);
  EXPECT_NEAR(rate, 4.0, 0.01);
}

TEST(TremoloEnvelope, SquareAtDepth1SwitchesWithShortCorners) {
  // 1 Hz: high over the first half second, low over the second.
  const Stereo g = gains({{"depth", 1.0}, {"shape", 2.0}, {"smooth_ms", 0.0}, {"rate_hz", 1.0}}, 96000);
  EXPECT_NEAR(g.l[20000], 1.0, 1e-6);
  EXPECT_LT(std::fabs(g.l[44000]), 1e-6);
  EXPECT_LT(std::fabs(g.l[30000]), 1e-6);
  EXPECT_NEAR(g.l[60000], 1.0, 1e-6);
  // The fall at 24000 frames: a one-pole of 0.05 ms (2.4 frames).
  const double c = 1.0 - std::exp(-1.0 / 2.4);
  EXPECT_NEAR(g.l[24000], 1.0 - c, 1e-4);
  EXPECT_NEAR(g.l[24005], std::pow(1.0 - c, 6.0), 1e-4);
  EXPECT_LT(g.l[24012], 0.01);
  // And the rise at 48000.
  EXPECT_NEAR(g.l[48000], c, 1e-4);
  EXPECT_GT(g.l[48012], 0.99);
}

TEST(TremoloEnvelope, SawFallsAcrossTheCycleAndJumpsBack) {
  const Stereo g = gains({{"depth", 1.0}, {"shape", 3.0}, {"smooth_ms", 0.0}, {"rate_hz", 1.0}}, 96000);
  for (std::size_t i = 48100; i < 95990; i += 10) ASSERT_LT(g.l[i + 10], g.l[i]) << i;
  EXPECT_NEAR(g.l[48100], 1.0, 0.01);
  EXPECT_NEAR(g.l[72000], 0.5, 0.01);
  EXPECT_LT(g.l[47990], 0.01);
  EXPECT_GT(g.l[48020], 0.99);  // back at the top 20 frames into the cycle
}

TEST(TremoloEnvelope, Phase180PansAndPhase0KeepsChannelsEqual) {
  const Stereo pan = gains({{"depth", 1.0}, {"phase", 180.0}, {"rate_hz", 2.0}}, 48000);
  double worst = 0.0;
  for (std::size_t i = 4800; i < 48000; ++i) {
    worst = std::max(worst, std::fabs(pan.l[i] + pan.r[i] - 1.0));
  }
  EXPECT_LT(worst, 0.01);  // one side high while the other is low
  EXPECT_LT(pan.l[24000], 0.01);
  EXPECT_GT(pan.r[24000], 0.99);
  const Stereo mono = gains({{"depth", 1.0}, {"phase", 0.0}}, 24000);
  EXPECT_EQ(std::memcmp(mono.l.data(), mono.r.data(), mono.l.size() * sizeof(float)), 0);
}

// Sync 0.25 at 120 BPM: eight cycles a second, playing or stopped.
TEST(TremoloEnvelope, SyncedQuarterBeatGivesEightCyclesASecond) {
  for (const bool playing : {false, true}) {
    auto t = make_tremolo({{"depth", 1.0}, {"shape", 2.0}, {"sync", 0.25}, {"smooth_ms", 0.0}});
    Stereo s(std::vector<float>(48000, 1.0f));
    for (std::size_t pos = 0; pos < s.size(); pos += 480) {
      ProcessContext c;
      c.tempo_bpm = 120.0;
      c.playing = playing;
      c.position = pos;
      tremolo_process(*t, std::span<float>(s.l.data() + pos, 480),
                      std::span<float>(s.r.data() + pos, 480), c);
    }
    int rises = 0;
    for (std::size_t i = 1; i < s.size(); ++i) rises += s.l[i - 1] < 0.5f && s.l[i] >= 0.5f;
    EXPECT_EQ(rises, 7) << playing;  // eight cycles, the first starting high
    EXPECT_LT(s.l[4500], 0.01f) << playing;  // the second half of the first cycle
  }
}

TEST(TremoloEnvelope, DepthZeroAndMixZeroReturnTheInput) {
  const Stereo in(noise(5000, 0.5, 3), noise(5000, 0.5, 4));
  for (const ParamMap& params : {ParamMap{{"depth", 0.0}, {"shape", 2.0}},
                                 ParamMap{{"mix", 0.0}, {"depth", 1.0}, {"shape", 3.0}}}) {
    auto t = make_tremolo(params);
    Stereo s = in;
    render(*t, s, {1, 37, 256});
    EXPECT_EQ(s.l, in.l);
    EXPECT_EQ(s.r, in.r);
  }
}

TEST(TremoloEnvelope, ShapeValuesBeyondTheEndsActAsTheEnds) {
  const struct {
    double value, as;
  } cases[] = {{7.0, 3.0}, {3.4, 3.0}, {-2.0, 0.0}, {-0.4, 0.0}, {1.4, 1.0}, {1.6, 2.0}};
  for (const auto& c : cases) {
    const Stereo got = gains({{"depth", 1.0}, {"shape", c.value}}, 4000);
    const Stereo want = gains({{"depth", 1.0}, {"shape", c.as}}, 4000);
    EXPECT_EQ(got.l, want.l) << c.value;
  }
}

}  // namespace
}  // namespace brovane
