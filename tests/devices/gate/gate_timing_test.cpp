// The gate's hold, release, attack and range, measured as the gain it applies to squares
// (a steady peak) above and below the threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "tests/devices/gate/gate_fixture.hpp"

namespace brovane {
namespace {

using namespace gate_test;

TEST(GateTiming, HoldsOpenExactlyTheHoldTimeThenClosesWithTheReleaseTime) {
  struct Case {
    float rate;
    std::size_t hold_frames;     // 60 ms
    std::size_t release_frames;  // 120 ms
  };
  for (const Case& c : {Case{48000.0f, 2880, 5760}, Case{44100.0f, 2646, 5292}}) {
    SCOPED_TRACE(c.rate);
    Gate g = make_gate({}, c.rate);
    const std::size_t loud = 1000;
    const std::size_t quiet = c.hold_frames + c.release_frames + 3 * static_cast<std::size_t>(c.rate);
    const Stereo in(concat({square(loud, db_to_gain(-20.0)), square(quiet, db_to_gain(-60.0))}));
    Stereo out = in;
    run(g, out);
    // Open through the last loud frame and the hold frames after it, bit for bit.
    for (std::size_t i = 0; i < loud + c.hold_frames; ++i) {
      ASSERT_EQ(out.l[i], in.l[i]) << i;
    }
    const double r = std::pow(10.0, -40.0 / 20.0);
    const double k = std::exp(-1.0 / (0.12 * c.rate));
    const std::size_t first_closing = loud + c.hold_frames;
    EXPECT_NEAR(gain_at(in, out, first_closing), r + (1.0 - r) * k, 1e-6);
    // r + (1 - r) / e after the release time.
    EXPECT_NEAR(gain_at(in, out, first_closing + c.release_frames - 1), 0.3742, 1e-3);
    // Settled: exactly the range factor, 40 dB of attenuation.
    EXPECT_EQ(g.gain, g.range_gain);
    EXPECT_EQ(out.l.back(), in.l.back() * g.range_gain);
    EXPECT_NEAR(g.meter.tap->level(0), 40.0, 1e-4);
    EXPECT_EQ(g.meter.tap->level(1), 0.0f);
  }
}

TEST(GateTiming, ClosedGateOpensWithTheAttackTime) {
  Gate g = make_gate({{"attack_ms", 2.0}});
  Stereo settle(std::vector<float>(3 * 48000, 0.0f));
  run(g, settle);
  ASSERT_EQ(g.gain, g.range_gain);
  const Stereo in(square(400, db_to_gain(-20.0)));
  Stereo out = in;
  run(g, out);
  // 1 - (1 - r) / e after 96 frames (2 ms).
  EXPECT_NEAR(gain_at(in, out, 95), 0.6358, 1e-3);
  EXPECT_EQ(g.meter.tap->level(0), 0.0f - 20.0f * std::log10(g.gain));
}

TEST(GateTiming, HoldZeroClosesOnTheFirstFrameBelow) {
  Gate g = make_gate({{"hold_ms", 0.0}});
  const Stereo in(concat({square(500, db_to_gain(-20.0)), square(10, db_to_gain(-60.0))}));
  Stereo out = in;
  run(g, out);
  EXPECT_EQ(out.l[499], in.l[499]);
  EXPECT_LT(gain_at(in, out, 500), 1.0);
  EXPECT_EQ(g.hold_counter, 0u);
}

TEST(GateTiming, RangeZeroNeverAttenuates) {
  Gate g = make_gate({{"range_db", 0.0}, {"hold_ms", 0.0}, {"release_ms", 5.0}});
  const Stereo in(concat({square(300, 0.5), square(20000, 1e-4), noise(3000, 0.001, 7),
                          std::vector<float>(2000, 0.0f), square(100, 1e-6)}));
  Stereo out = in;
  run(g, out);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(g.meter.tap->level(0), 0.0f);
}

TEST(GateTiming, KeyAtTheThresholdOpensAndJustBelowItDoesNot) {
  for (const bool at : {true, false}) {
    SCOPED_TRACE(at ? "at the threshold" : "one step below");
    Gate g = make_gate({{"threshold_db", -30.0}});
    Stereo settle(std::vector<float>(3 * 48000, 0.0f));
    run(g, settle);
    const float level =
        at ? g.threshold_gain : std::nextafter(g.threshold_gain, 0.0f);
    Stereo s(square(2000, level));
    run(g, s);
    if (at) {
      EXPECT_GT(g.gain, 0.999f);
      EXPECT_EQ(g.hold_counter, g.hold_samples);
    } else {
      EXPECT_EQ(g.gain, g.range_gain);
    }
  }
}

TEST(GateTiming, ResetOpensAtOnceAndClosesFromTheFirstFrameBelow) {
  Gate g = make_gate({});
  Stereo loud(square(100, 0.5));
  run(g, loud);
  ASSERT_EQ(g.hold_counter, g.hold_samples);
  gate_reset(g);
  EXPECT_EQ(g.gain, 1.0f);
  EXPECT_EQ(g.hold_counter, 0u);
  const Stereo in(square(10, db_to_gain(-60.0)));
  Stereo out = in;
  run(g, out);
  const double r = std::pow(10.0, -40.0 / 20.0);
  EXPECT_NEAR(gain_at(in, out, 0), r + (1.0 - r) * std::exp(-1.0 / 5760.0), 1e-6);
}

// A range of silence (beyond the rows, a host may still send it) ends at 0, not in
// denormals.
TEST(GateTiming, GainTowardSilenceEndsAtZero) {
  Gate g = make_gate({{"range_db", -1000.0}, {"hold_ms", 0.0}, {"release_ms", 5.0}});
  ASSERT_EQ(g.range_gain, 0.0f);
  Stereo s(std::vector<float>(48000, 0.0f));
  run(g, s);
  EXPECT_EQ(g.gain, 0.0f);
  EXPECT_NEAR(g.meter.tap->level(0), 180.0, 1e-3);
}

}  // namespace
}  // namespace brovane
