// Loudness and true-peak readouts: BS.1770 K-weighting at any rate, the 100 ms blocks
// and their 400 ms / 3 s windows, and the true-peak hold and maximum.
#include <gtest/gtest.h>

#include <vector>

#include "engine/devices/dynamics/limiter/k_weighting.hpp"
#include "tests/devices/limiter/limiter_fixture.hpp"

namespace brovane {
namespace {

using namespace limiter_test;

constexpr std::size_t kBlock = 4800;  // 100 ms at 48 kHz

float momentary(const Limiter& l) { return l.meter.tap->level(2); }
float short_term(const Limiter& l) { return l.meter.tap->level(3); }

TEST(LimiterLoudness, KWeightingAt48kHzIsThePublishedFilter) {
  const KWeighting k = design_k_weighting(48000.0);
  EXPECT_NEAR(k.shelf.b0, 1.53512485958697, 1e-6);
  EXPECT_NEAR(k.shelf.b1, -2.69169618940638, 1e-6);
  EXPECT_NEAR(k.shelf.b2, 1.19839281085285, 1e-6);
  EXPECT_NEAR(k.shelf.a1, -1.69065929318241, 1e-6);
  EXPECT_NEAR(k.shelf.a2, 0.73248077421585, 1e-6);
  EXPECT_EQ(k.high_pass.b0, 1.0f);
  EXPECT_EQ(k.high_pass.b1, -2.0f);
  EXPECT_EQ(k.high_pass.b2, 1.0f);
  EXPECT_NEAR(k.high_pass.a1, -1.99004745483398, 1e-6);
  EXPECT_NEAR(k.high_pass.a2, 0.99007225036621, 1e-6);
}

// A stereo 997 Hz sine at 0.1 peak is -20.00 LUFS at every rate (the cookbook shelf read
// -20.26).
TEST(LimiterLoudness, StereoSineAtOneTenthReadsMinusTwentyLufs) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    auto l = make_limiter({{"ceiling_db", 0.0}}, rate);
    Stereo s(sine(static_cast<std::size_t>(rate), 0.1, 997.0, rate));
    run(*l, s);
    EXPECT_NEAR(momentary(*l), -20.0f, 0.005f);
  }
}

TEST(LimiterLoudness, SilentForTheFirstBlockThenFourBlocksAndUpToThirty) {
  auto l = make_limiter({{"ceiling_db", 0.0}});
  // 100 ms of tone (it leaves the delay 240 frames late), then silence.
  std::vector<float> x = sine(40 * kBlock, 0.1, 997.0, 48000.0);
  std::fill(x.begin() + kBlock - l->lookahead, x.end(), 0.0f);
  Stereo s(x);
  auto advance = [&](std::size_t from, std::size_t to) {
    limiter_process(*l, {s.l.data() + from, to - from}, {s.r.data() + from, to - from});
  };
  advance(0, kBlock - 1);
  EXPECT_EQ(momentary(*l), -120.0f);
  EXPECT_EQ(short_term(*l), -120.0f);
  advance(kBlock - 1, kBlock);
  const float one_block = momentary(*l);
  EXPECT_GT(one_block, -21.0f);
  EXPECT_EQ(short_term(*l), one_block);
  // The tone's block is one of the newest four, then of the newest 30.
  advance(kBlock, 4 * kBlock);
  EXPECT_NEAR(momentary(*l), one_block - gain_to_db(2.0), 0.01);  // a quarter of the power
  EXPECT_NEAR(short_term(*l), one_block - gain_to_db(2.0), 0.01);
  advance(4 * kBlock, 5 * kBlock);
  EXPECT_LT(momentary(*l), one_block - 30.0f);  // only the filters' tail is left
  EXPECT_NEAR(short_term(*l), one_block - 10.0 * std::log10(5.0), 0.01);
  advance(5 * kBlock, 30 * kBlock);
  EXPECT_NEAR(short_term(*l), one_block - 10.0 * std::log10(30.0), 0.01);
  advance(30 * kBlock, 31 * kBlock);
  EXPECT_LT(short_term(*l), one_block - 30.0f);
}

float hold_db(const Limiter& l) { return l.meter.tap->level(1); }
float max_db(const Limiter& l) { return l.meter.tap->level(4); }

// A sample-aligned 0 dBFS quarter-rate sine (1, 0, -1, 0 ...) peaks on its samples: the
// readout counts them and reads 0 dBTP (interpolated points alone read -0.17). The
// hold is read at the end, where at most a frame's fall separates it from a sample.
TEST(LimiterTruePeakReadout, CountsTheOutputSamples) {
  auto l = make_limiter({{"ceiling_db", 0.0}});
  Stereo s(sine(4800, 1.0, 12000.0, 48000.0, std::numbers::pi / 2.0));
  run(*l, s);
  EXPECT_NEAR(hold_db(*l), 0.0f, 0.002f);
}

TEST(LimiterTruePeakReadout, HoldFallsTwentyDecibelsASecondMaximumStaysUntilReset) {
  auto l = make_limiter({});
  Stereo peak(sine(2400, 1.0, 1000.0, 48000.0));
  run(*l, peak);
  Stereo tail(std::vector<float>(l->lookahead, 0.0f));
  run(*l, tail);  // the tone has left the delay
  EXPECT_NEAR(hold_db(*l), -1.0f, 0.05f);
  const float highest = max_db(*l);
  EXPECT_NEAR(highest, -1.0f, 0.05f);
  for (std::size_t block : {1u, 7u, 256u}) {
    SCOPED_TRACE(block);
    const float before = hold_db(*l);
    Stereo second(std::vector<float>(24000, 0.0f));  // half a second of silence
    run(*l, second, block);
    EXPECT_NEAR(hold_db(*l), before - 10.0f, 0.02f);
    EXPECT_EQ(max_db(*l), highest);
  }
  limiter_reset(*l);
  Stereo quiet(std::vector<float>(256, 0.0f));
  run(*l, quiet);
  EXPECT_EQ(max_db(*l), -180.0f);
  EXPECT_EQ(hold_db(*l), -180.0f);
}

}  // namespace
}  // namespace brovane
