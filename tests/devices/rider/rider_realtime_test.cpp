// The registry's rider on the audio path and its meters: the same bits whatever the
// block sizes, no allocation, no lock-up after a NaN block, no subnormal state after
// noise, the block passes against their scalar twins, the lanes and the value slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/devices/voice/rider/rider_kernels.hpp"
#include "engine/devices/voice/rider/rider_processor.hpp"
#include "engine/devices/voice/vocal_factory.hpp"
#include "tests/devices/processor_checks.hpp"
#include "tests/devices/rider/rider_fixture.hpp"

namespace brovane {
namespace {

using namespace rider_test;

const ParamMap kSettings[] = {
    {},
    {{"voice_only", 0.0}, {"speed_ms", 40.0}, {"range_db", 12.0}, {"target_db", -30.0}},
    {{"gate_db", -20.0}, {"output_db", -4.0}},
};

TEST(RiderBlocks, SameOutputWhateverTheBlocks) {
  for (const ParamMap& params : kSettings) device_test::expect_same_output_whatever_the_blocks("rider", params);
}

TEST(RiderRealTime, NoAllocationOnTheAudioPath) {
  device_test::expect_no_allocation("rider", kSettings[0], kSettings[1]);
}

TEST(RiderRealTime, NanBlockDoesNotLockTheRider) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  for (const ParamMap& params : kSettings) {
    auto r = make_rider(params);
    Stereo warm(tone_at(24000, -30.0));
    run(*r, warm);
    Stereo bad(std::vector<float>(256, kNan), std::vector<float>(256, std::numeric_limits<float>::infinity()));
    run(*r, bad);
    for (float z : {r->z1, r->z2, r->ms_slow, r->ms_fast, r->ride_db}) EXPECT_TRUE(std::isfinite(z));
    Stereo after(tone_at(48000, -30.0));
    run(*r, after);
    for (std::size_t t = 0; t < after.size(); ++t) ASSERT_TRUE(std::isfinite(after.l[t])) << t;
    EXPECT_NEAR(slot(*r, kRiderLevelSlot), -30.0, 0.1);
  }
}

TEST(RiderRealTime, SilenceAfterNoiseLeavesNoSubnormalState) {
  for (const ParamMap& params : kSettings) {
    auto r = make_rider(params);
    Stereo s(concat({noise(9600, 0.5, 7), std::vector<float>(96000, 0.0f)}));
    run(*r, s);
    for (float z : {r->z1, r->z2, r->ms_slow, r->ms_fast, r->ride_db, r->trim}) {
      EXPECT_NE(std::fpclassify(z), FP_SUBNORMAL);
    }
    EXPECT_FALSE(any_subnormal(s.l));
    EXPECT_EQ(slot(*r, kRiderLevelSlot), -140.0f);  // silence reads the floor
    EXPECT_EQ(slot(*r, kRiderGatedSlot), 1.0f);
  }
}

TEST(RiderKernels, BlockPassesMatchTheirScalarTwinsAndTheLibrary) {
  std::vector<float> ms = noise(37, 0.5, 3), ride = noise(37, 18.0, 4), trim = noise(37, 2.0, 5);
  for (float& v : ms) v = v * v;
  ms[2] = 0.0f;
  ms[5] = std::numeric_limits<float>::quiet_NaN();
  ms[6] = 1e-30f;
  ms[7] = 4.0f;
  for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 16u, 37u}) {
    SCOPED_TRACE(n);
    auto same = [n](auto vector, auto scalar) {
      std::vector<float> a(40, 7.0f), b(40, 7.0f);
      vector(a.data());
      scalar(b.data());
      EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0);
      return a;
    };
    const auto db = same([&](float* o) { kernels::power_db_block(ms.data(), o, n); },
                         [&](float* o) { kernels::power_db_block_scalar(ms.data(), o, n); });
    const auto gain = same([&](float* o) { kernels::ride_gain_block(ride.data(), trim.data(), o, n); },
                           [&](float* o) { kernels::ride_gain_block_scalar(ride.data(), trim.data(), o, n); });
    const auto level = same([&](float* o) { kernels::rms_block(ms.data(), o, n); },
                            [&](float* o) { kernels::rms_block_scalar(ms.data(), o, n); });
    for (std::size_t i = 0; i < n; ++i) {
      const double m = std::isnan(ms[i]) ? 1e-14 : std::max(static_cast<double>(ms[i]), 1e-14);
      EXPECT_NEAR(db[i], 10.0 * std::log10(m), 1e-4) << i;
      EXPECT_NEAR(gain[i], std::pow(10.0, ride[i] / 20.0) * trim[i], 1e-6 * std::fabs(gain[i]) + 1e-12) << i;
      EXPECT_NEAR(level[i], std::sqrt(m), 1e-7 * std::sqrt(m)) << i;
    }
    EXPECT_EQ(db[39], 7.0f);
  }
}

TEST(RiderMeter, LanesAndSlotsFollowTheirTable) {
  std::unique_ptr<Processor> p = create_vocal_processor("rider");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->latency(), 0u);
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_EQ(tap->lane_count(), 3u);
  p->prepare(48000.0f, 1024);
  EXPECT_EQ(tap->lane_rate.load(), 120.0f);
  p->set_params({});
  // Ridden up, then under the gate: lanes 0 and 1 keep each period's largest value,
  // lane 2 the last ride gain of the period.
  Stereo s(concat({tone_at(3 * 48000, -30.0), std::vector<float>(4000, 0.0f)}));
  for (std::size_t pos = 0; pos < s.size(); pos += 400) {
    p->process(s.l.data() + pos, s.r.data() + pos, 400, {});
    if (pos == 3 * 48000 - 400) {
      // The largest of a period rides on the mean square's small ripple.
      EXPECT_NEAR(lane_values(*tap, 0).back(), db_to_gain(-30.0), 3e-3 * db_to_gain(-30.0));
      EXPECT_NEAR(lane_values(*tap, 1).back(), db_to_gain(-24.0), 3e-3 * db_to_gain(-24.0));
      EXPECT_NEAR(lane_values(*tap, 2).back(), 6.0f, 4e-3);
      EXPECT_NEAR(tap->level(kRiderGainSlot), 6.0f, 4e-3);
      EXPECT_EQ(tap->level(kRiderGatedSlot), 0.0f);
      EXPECT_NEAR(tap->level(kRiderLevelSlot), -30.0f, 0.02);
    }
  }
  const std::vector<float> in = lane_values(*tap, 0), ride = lane_values(*tap, 2);
  // The last period: the input RMS falling (its largest is its first value), the ride
  // falling back under the gate (its last value is the slot's).
  EXPECT_GT(in.back(), std::sqrt(static_cast<double>(
                           dynamic_cast<RiderProcessor&>(*p).record().ms_slow)) * 1.1);
  EXPECT_EQ(ride.back(), tap->level(kRiderGainSlot));
  EXPECT_LT(ride.back(), ride[ride.size() - 2]);
  EXPECT_EQ(tap->level(kRiderGatedSlot), 1.0f);
  // An empty block still refreshes the three slots.
  for (std::size_t i = 0; i < 3; ++i) tap->set_level(i, 99.0f);
  p->process(s.l.data(), s.r.data(), 0, {});
  EXPECT_EQ(tap->level(kRiderGainSlot), ride.back());
  EXPECT_EQ(tap->level(kRiderGatedSlot), 1.0f);
  EXPECT_LT(tap->level(kRiderLevelSlot), -30.0f);
}

}  // namespace
}  // namespace brovane
