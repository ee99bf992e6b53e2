// The ride measured on tones: where it settles and never passes, how it falls back or
// holds under the gate, how it holds through onsets, what the 80 Hz detector filter
// leaves out, and the output trim's glide.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/devices/rider/rider_fixture.hpp"

namespace brovane {
namespace {

using namespace rider_test;

TEST(RiderRide, SettlesTowardTheTargetWithinTheRange) {
  struct Case {
    const char* name;
    double tone_db, target_db, range_db, ride_db;
  };
  const Case cases[] = {
      {"boost at the range", -30.0, -18.0, 6.0, 6.0},
      {"boost inside the range", -30.0, -24.0, 18.0, 6.0},
      {"cut at the range", -6.0, -18.0, 6.0, -6.0},
      {"cut inside the range", -20.0, -26.0, 12.0, -6.0},
      {"negative range acts as none", -30.0, -18.0, -3.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = make_rider({{"target_db", c.target_db}, {"range_db", c.range_db}});
    const std::vector<float> tone = tone_at(3 * 48000, c.tone_db);
    Stereo s(tone);
    double most = 0.0, least = 0.0;
    for (std::size_t pos = 0; pos < s.size(); pos += 480) {
      run(*r, s, 480, pos, pos + 480);
      most = std::max(most, static_cast<double>(slot(*r, kRiderGainSlot)));
      least = std::min(least, static_cast<double>(slot(*r, kRiderGainSlot)));
    }
    // The 32-bit recursion stops where a step rounds away: 0.003 dB short at 250 ms.
    EXPECT_NEAR(slot(*r, kRiderGainSlot), c.ride_db, 4e-3);
    // A boost never passes its settled value (nor a cut below it). A cut may start with a
    // small boost while the slow level rises from silence.
    if (c.ride_db >= 0.0) EXPECT_LE(most, c.ride_db + 1e-5);
    EXPECT_GE(least, std::min(c.ride_db, 0.0) - 1e-5);
    const std::size_t tail = s.size() - 24000;
    EXPECT_NEAR(gain_to_db(rms(s.l, tail, s.size())), c.tone_db + c.ride_db, 0.02);
    if (c.ride_db == 0.0) {
      for (std::size_t t = 0; t < s.size(); ++t) ASSERT_EQ(s.l[t], tone[t]) << t;
    }
  }
}

TEST(RiderRide, UnderTheGateABoostFallsBackAndACutHolds) {
  constexpr std::size_t kSecond = 48000;
  // A boost: -30 dB ridden to +6, then -70 dB (below the -50 dB gate).
  {
    auto r = make_rider({});
    Stereo s(concat({tone_at(3 * kSecond, -30.0), tone_at(kSecond, -70.0)}));
    run(*r, s, 256, 0, 3 * kSecond);
    ASSERT_NEAR(r->ride_db, 6.0f, 4e-3);
    // Frame by frame until the gate closes, then 40 ms at a time: one time constant each.
    std::size_t t = 3 * kSecond;
    while (!r->gated) run(*r, s, 1, t, t + 1), ++t;
    ASSERT_LT(t, 3 * kSecond + 4800);
    for (int step = 0; step < 4; ++step) {
      const double before = r->ride_db;
      run(*r, s, 1920, t, t + 1920);
      t += 1920;
      ASSERT_TRUE(r->gated);
      EXPECT_NEAR(r->ride_db / before, std::exp(-1.0), 1e-3) << step;
    }
    run(*r, s, 256, t, s.size());
    EXPECT_LT(r->ride_db, 0.01f);
    EXPECT_GE(r->ride_db, 0.0f);
  }
  // A cut: -6 dB ridden to -6, then the same fall: the cut stays while gated.
  {
    auto r = make_rider({});
    Stereo s(concat({tone_at(3 * kSecond, -6.0), tone_at(kSecond, -70.0)}));
    run(*r, s, 256, 0, 3 * kSecond);
    ASSERT_NEAR(r->ride_db, -6.0f, 4e-3);
    std::size_t t = 3 * kSecond;
    while (!r->gated) run(*r, s, 1, t, t + 1), ++t;
    const float held = r->ride_db;
    run(*r, s, 256, t, s.size());
    EXPECT_TRUE(r->gated);
    EXPECT_EQ(r->ride_db, held);
    EXPECT_LT(held, -5.0f);
  }
}

TEST(RiderRide, HoldsWhileFastAndSlowLevelsDisagree) {
  // A quiet phrase, a sudden loud one, then a sudden drop: frame by frame, the ride moves
  // only while the 8 ms and 30 ms levels are within 6 dB of each other.
  auto r = make_rider({{"speed_ms", 50.0}, {"range_db", 18.0}});
  Stereo s(concat({tone_at(24000, -40.0), tone_at(24000, -10.0), tone_at(24000, -36.0)}));
  std::size_t held = 0, moved = 0;
  float before = r->ride_db;
  for (std::size_t t = 0; t < s.size(); ++t) {
    run(*r, s, 1, t, t + 1);
    const double gap = std::fabs(10.0 * std::log10(std::max(r->ms_fast, 1e-14f)) -
                                 10.0 * std::log10(std::max(r->ms_slow, 1e-14f)));
    if (!r->gated && gap > 6.05) {
      ASSERT_EQ(r->ride_db, before) << t;
      ++held;
    } else if (!r->gated && gap < 5.95 && std::fabs(r->ride_db) < 17.9f && t > 100) {
      moved += r->ride_db != before;
    }
    before = r->ride_db;
  }
  EXPECT_GT(held, 2000u);  // the drop holds for about 130 ms
  EXPECT_GT(moved, 30000u);
}

TEST(RiderRide, VoiceOnlyLeavesRumbleOut) {
  // The 80 Hz Butterworth high-pass takes 10 log10(1 + 2^4) = 12.3 dB off a 40 Hz tone.
  // The level is averaged over one period of the mean square's ripple.
  auto level = [](double voice_only) {
    auto r = make_rider({{"voice_only", voice_only}});
    Stereo s(tone_at(24000 + 1200, -20.0, 40.0));
    run(*r, s, 256, 0, 24000);
    double sum = 0.0;
    for (std::size_t t = 24000; t < s.size(); ++t) {
      run(*r, s, 1, t, t + 1);
      sum += slot(*r, kRiderLevelSlot);
    }
    return sum / 1200.0;
  };
  const double off = level(0.0), on = level(1.0);
  EXPECT_NEAR(off, -20.0, 0.05);
  EXPECT_NEAR(off - on, 10.0 * std::log10(17.0), 0.05);
}

TEST(RiderRide, OutputTrimGlidesAtTheSameStepAtAnyRate) {
  for (float rate : {48000.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    auto r = make_rider({{"range_db", 0.0}}, rate);
    Stereo warm(tone_at(4800, -20.0, 1000.0, rate));
    run(*r, warm);
    rider_set_params(*r, {{"range_db", 0.0}, {"output_db", 6.0}});
    const std::vector<float> in(2000, 0.25f);
    Stereo s(in);
    run(*r, s, 333);
    const double target = std::pow(10.0, 6.0 / 20.0);
    for (std::size_t t : {0u, 1u, 100u, 499u, 1999u}) {
      const double want = target + (1.0 - target) * std::pow(0.998, static_cast<double>(t + 1));
      EXPECT_NEAR(s.l[t] / in[t], want, 1e-4) << t;
    }
  }
}

}  // namespace
}  // namespace brovane
