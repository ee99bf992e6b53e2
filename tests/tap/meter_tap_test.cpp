// Meter taps: shapes at creation, the decimating writer, the period rule and the readers.
#include "engine/dsp/tap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace brovane {
namespace {

// Follows meter values from the writer to the readers. A new tap has short lanes, each with an
// accumulator that gathers offered values and writes one per period into its ring, and long lanes,
// which are pushed to directly. Readers copy the newest values out in time order, with zeros in
// front where the ring has none. The sample rate sets the period, and switching a lane to
// hold-latest puts its period back to 400, so the rate has to be set after the switch.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Asks for as many values as were ever written, which is the exact content while the ring has not
// wrapped; beyond that the front would be zeros.
std::vector<float> ring_contents(const MeterRing& ring) {
  return tap_read_last(ring, static_cast<std::size_t>(ring.write_count()));
}

// Compares floats by value, with NaN equal to NaN.
void expect_same_values(const std::vector<float>& got, const std::vector<float>& want,
                        const char* what) {
  // A fatal failure leaves this helper, which keeps the loop inside both vectors, but the calling
  // test goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // NaN compares unequal to itself, so EXPECT_EQ could not confirm an expected NaN.
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << what << " at " << i;
    } else {
      EXPECT_EQ(got[i], want[i]) << what << " at " << i;
    }
  }
}

TEST(MeterTapNew, ShapesAndInitialValues) {
  struct Case {
    std::size_t short_lanes, long_lanes;
  };
  for (const Case c : {Case{0, 0}, Case{3, 1}, Case{6, 2}, Case{0, 3}}) {
    MeterTapWriter w = meter_tap_new(c.short_lanes, c.long_lanes);
    ASSERT_NE(w.tap, nullptr);
    ASSERT_EQ(w.tap->lane_count(), c.short_lanes + c.long_lanes);
    EXPECT_EQ(w.tap->short_lane_count(), c.short_lanes);
    // Long lanes have no accumulator. Short lanes come first in the lane order, so one index
    // serves a short lane and its accumulator.
    ASSERT_EQ(w.accumulators.size(), c.short_lanes);
    for (std::size_t i = 0; i < w.tap->lane_count(); ++i) {
      const MeterRing& ring = w.tap->lane(i);
      EXPECT_EQ(ring.length(), i < c.short_lanes ? kShortLaneLength : kLongLaneLength) << i;
      EXPECT_EQ(ring.write_count(), 0u);
      for (std::size_t s = 0; s < ring.length(); ++s) ASSERT_EQ(ring.at(s), 0.0f);
    }
    for (const LaneAccumulator& a : w.accumulators) {
      // The starting period fits the starting rate: 48000 / 120 = 400.
      EXPECT_EQ(a.period, 400u);
      EXPECT_EQ(a.count, 0u);
      EXPECT_EQ(a.value, 0.0f);
      EXPECT_FALSE(a.hold_latest());
    }
    for (std::size_t i = 0; i < kLevelSlots; ++i) EXPECT_EQ(w.tap->level(i), 0.0f);
    EXPECT_EQ(w.tap->lane_rate.load(), 0.0f);
    EXPECT_EQ(w.tap->sample_rate.load(), 48000.0f);
  }
}

TEST(MeterTapRate, PeriodIsRoundedRateOver120AtLeastOne) {
  struct Case {
    float rate;
    std::uint32_t period;
  };
  // 180 / 120 = 1.5 rounds up to 2 and 179 / 120 falls to 1. Zero, negative and NaN rates give 1,
  // so the period is never 0, and 1e30 stops at the largest 32-bit value.
  const Case cases[] = {
      {48000.0f, 400}, {44100.0f, 368},                     // 367.5 rounds half away from zero
      {96000.0f, 800}, {192000.0f, 1600}, {22050.0f, 184},  // 183.75
      {180.0f, 2},     {179.0f, 1},       {100.0f, 1},     {59.0f, 1},  // round gives 0
      {0.0f, 1},       {-48000.0f, 1},    {kNaN, 1},       {1e30f, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    MeterTapWriter w = meter_tap_new(2, 1);
    // Has to come before the rate, as it would otherwise put this lane's period back to 400.
    tap_hold_latest(w, 1);
    tap_set_sample_rate(w, c.rate);
    EXPECT_EQ(w.accumulators[0].period, c.period) << c.rate;
    EXPECT_EQ(w.accumulators[1].period, c.period) << "hold-latest lane at " << c.rate;
    EXPECT_TRUE(w.accumulators[1].hold_latest());
    if (!std::isnan(c.rate)) {
      EXPECT_EQ(w.tap->sample_rate.load(), c.rate);
      // The lane rate uses the rounded period, so it is the true output rate: 44100 / 368 is about
      // 119.8, not 120.
      EXPECT_EQ(w.tap->lane_rate.load(), c.rate / static_cast<float>(c.period)) << c.rate;
    }
  }
}

TEST(MeterTapRate, RateChangeKeepsCountsAndValues) {
  MeterTapWriter w = meter_tap_new(1, 0);
  tap_set_sample_rate(w, 480.0f);  // period 4
  for (float v : {5.0f, 7.0f, 6.0f}) tap_offer(w, 0, v);
  tap_set_sample_rate(w, 240.0f);  // period 2, below the count already reached
  EXPECT_EQ(w.accumulators[0].count, 3u);
  EXPECT_EQ(w.accumulators[0].value, 7.0f);
  // Changing the rate writes nothing by itself, even with the count already past the new period.
  EXPECT_EQ(w.tap->lane(0).write_count(), 0u);
  // The next offer sees count >= period and writes the period's peak.
  tap_offer(w, 0, 1.0f);
  // The offered 1 completes the period but the stored peak is 7, gathered under the old period,
  // and that is what gets written.
  expect_same_values(ring_contents(w.tap->lane(0)), {7.0f}, "after the shorter period");
  for (float v : {2.0f, 3.0f}) tap_offer(w, 0, v);
  expect_same_values(ring_contents(w.tap->lane(0)), {7.0f, 3.0f}, "next period of 2");
}

TEST(MeterTapRate, HoldLatestRestartsTheAccumulatorAt400) {
  MeterTapWriter w = meter_tap_new(2, 0);
  tap_set_sample_rate(w, 480.0f);
  tap_offer(w, 0, 9.0f);
  // Drops the 9 gathered so far along with the period of 4, so a caller has to set the rate again
  // afterwards.
  tap_hold_latest(w, 0);
  const LaneAccumulator& a = w.accumulators[0];
  EXPECT_EQ(a.period, 400u);
  EXPECT_EQ(a.count, 0u);
  EXPECT_EQ(a.value, 0.0f);
  EXPECT_TRUE(a.hold_latest());
  EXPECT_EQ(w.accumulators[1].period, 4u) << "other lanes keep their accumulators";
  EXPECT_FALSE(w.accumulators[1].hold_latest());
}

TEST(MeterTapWriter, PeakAndHoldLatestProtocol) {
  struct Case {
    const char* what;
    bool hold;
    std::vector<float> offered;
    std::vector<float> written;
  };
  // With a period of 4, eight offers give two writes. A falling ramp from 8 to 1 peaks at 8 and
  // then 4, while hold-latest stores the fourth and eighth values, 5 and 1. A peak starts from 0,
  // so a period of NaN or negative values writes 0.
  const Case cases[] = {
      {"peak of a rising ramp", false, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 8}},
      {"peak of a falling ramp resets between periods", false, {8, 7, 6, 5, 4, 3, 2, 1}, {8, 4}},
      {"peak ignores NaN", false, {kNaN, 1, kNaN, 2, kNaN, kNaN, kNaN, kNaN}, {2, 0}},
      {"peak of negative values stays at the reset value", false, {-1, -2, -3, -4}, {0}},
      {"peak takes infinity", false, {kInf, 1, 1, 1}, {kInf}},
      {"an unfinished period writes nothing", false, {1, 2, 3}, {}},
      {"hold-latest of a rising ramp", true, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 8}},
      {"hold-latest of a falling ramp", true, {8, 7, 6, 5, 4, 3, 2, 1}, {5, 1}},
      {"hold-latest stores NaN", true, {1, 2, 3, kNaN, 4, 5, 6, 7}, {kNaN, 7}},
      {"hold-latest keeps negative values", true, {-1, -2, -3, -4}, {-4}},
  };
  for (const Case& c : cases) {
    MeterTapWriter w = meter_tap_new(2, 0);
    tap_set_sample_rate(w, 480.0f);  // period 4
    // Lane 1 runs the other mode on the same values: lanes must not share state.
    if (c.hold)
      tap_hold_latest(w, 0);
    else
      tap_hold_latest(w, 1);
    // Needed again because tap_hold_latest has put one of the lanes back to 400, and that lane
    // would write nothing within eight offers.
    tap_set_sample_rate(w, 480.0f);
    for (float v : c.offered) {
      tap_offer(w, 0, v);
      // 100 is above all finite values offered to lane 0, so a leak between the lanes would show
      // in its output.
      tap_offer(w, 1, 100.0f);
    }
    expect_same_values(ring_contents(w.tap->lane(0)), c.written, c.what);
    EXPECT_EQ(w.tap->lane(1).write_count(), c.written.size()) << c.what;
  }
}

TEST(MeterTapWriter, DecimatesTo120ValuesPerSecondAtCommonRates) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    MeterTapWriter w = meter_tap_new(1, 1);
    tap_set_sample_rate(w, rate);
    const int seconds_of_samples = static_cast<int>(rate) * 2;
    for (int i = 0; i < seconds_of_samples; ++i) tap_offer(w, 0, 0.5f);
    const double per_second = static_cast<double>(w.tap->lane(0).write_count()) / 2.0;
    // The tolerance leaves room for rounding and the unfinished period: 88200 offers / 368 give
    // 239 writes, or 119.5 a second. The other two rates give exactly 240 writes.
    EXPECT_NEAR(per_second, 120.0, 0.6) << rate;
    EXPECT_EQ(w.tap->lane(1).write_count(), 0u) << "long lanes are written only by tap_push";
  }
}

TEST(MeterTapPush, WrapsAroundTheRing) {
  MeterTapWriter w = meter_tap_new(0, 1);
  MeterRing& ring = w.tap->lane(0);
  for (int i = 1; i <= 8192 + 3; ++i) tap_push(ring, static_cast<float>(i));
  EXPECT_EQ(ring.write_count(), 8195u);
  // Value v lands at index (v - 1) mod 8192, so the last three pushes replace 1 to 3 and index 3
  // still holds 4.
  EXPECT_EQ(ring.at(0), 8193.0f);
  EXPECT_EQ(ring.at(2), 8195.0f);
  EXPECT_EQ(ring.at(3), 4.0f);
  EXPECT_EQ(ring.at(8191), 8192.0f);
}

struct ReadCase {
  std::size_t lane;  // 0: short (1024), 1: long (8192)
  std::size_t writes;
  std::size_t n;
  std::size_t zeros;  // leading zeros in the result
  float first;        // first value after the zeros (values are 1, 2, 3 ... in write order)
};

TEST(MeterTapRead, LastValuesInTimeOrderAfterZeros) {
  // A read reaches back no further than the ring: after 1029 writes a short lane holds 6 to 1029,
  // so asking for 2000 gives 2000 - 1024 = 976 zeros first. After 10000 writes a long lane starts
  // at 10000 - 8192 + 1 = 1809.
  const ReadCase cases[] = {
      {0, 0, 0, 0, 0},           {0, 10, 0, 0, 0},         {0, 0, 5, 5, 0},
      {0, 10, 16, 6, 1},         {0, 10, 4, 0, 7},         {0, 10, 10, 0, 1},
      {0, 1029, 2000, 976, 6},   {0, 3000, 1024, 0, 1977}, {0, 3000, 1500, 476, 1977},
      {1, 10000, 8192, 0, 1809}, {1, 5, 8192, 8187, 1},
  };
  for (const ReadCase& c : cases) {
    MeterTapWriter w = meter_tap_new(1, 1);
    MeterRing& ring = w.tap->lane(c.lane);
    for (std::size_t i = 1; i <= c.writes; ++i) tap_push(ring, static_cast<float>(i));
    const std::vector<float> got = tap_read_last(ring, c.n);
    ASSERT_EQ(got.size(), c.n);
    for (std::size_t i = 0; i < c.n; ++i) {
      const float want = i < c.zeros ? 0.0f : c.first + static_cast<float>(i - c.zeros);
      ASSERT_EQ(got[i], want) << "writes " << c.writes << " n " << c.n << " at " << i;
    }
    // Also keeps back() away from an empty result when n is 0.
    if (c.n > c.zeros) {
      EXPECT_EQ(got.back(), static_cast<float>(c.writes)) << "newest last";
    }
  }
}

TEST(MeterTapRead, IntoBufferResizesAndOverwritesOldContents) {
  MeterTapWriter w = meter_tap_new(1, 0);
  MeterRing& ring = w.tap->lane(0);
  for (float v : {1.0f, 2.0f, 3.0f}) tap_push(ring, v);
  struct Case {
    std::size_t old_size;
    std::size_t n;
    std::vector<float> want;
  };
  const Case cases[] = {
      {100, 2, {2, 3}},
      {2, 6, {0, 0, 0, 1, 2, 3}},  // the stale values must not survive as "zeros"
      {6, 6, {0, 0, 0, 1, 2, 3}},
      {4, 0, {}},
  };
  for (const Case& c : cases) {
    // The filler -7 is never pushed, so any old entry left behind would show, whether the buffer
    // shrinks, grows or keeps its size.
    std::vector<float> buffer(c.old_size, -7.0f);
    tap_read_last_into(ring, c.n, buffer);
    expect_same_values(buffer, c.want, "read into a reused buffer");
    EXPECT_EQ(buffer, tap_read_last(ring, c.n));
  }
}

TEST(MeterTapRead, BlocksGiveTheNewestCompleteFrames) {
  struct Case {
    std::size_t lane;
    std::size_t writes;
    std::size_t groups;
    std::size_t zeros;
    float first;  // value of the first non-zero entry
  };
  // A frame is 32 values, counted from the first write. After 5000 writes the last complete frame
  // ends at 156 * 32 = 4992, so three frames start at 4992 - 96 + 1 = 4897.
  const Case cases[] = {
      {0, 37, 1, 0, 1},  // the 5 values of the unfinished frame are left out
      {0, 64, 1, 0, 33},
      {0, 64, 2, 0, 1},
      {0, 31, 1, 32, 0},   // no complete frame
      {0, 100, 4, 32, 1},  // three complete frames behind one frame of zeros
      {0, 0, 0, 0, 0},
      {0, 5000, 3, 0, 4897},
      // A long lane asked for all 256 frames while 5 values of a frame are pending:
      // the read spans ring length + 5, so its oldest 5 entries come out as zeros.
      {1, 8192 * 2 + 5, 256, 5, 8198},
  };
  for (const Case& c : cases) {
    MeterTapWriter w = meter_tap_new(1, 1);
    MeterRing& ring = w.tap->lane(c.lane);
    for (std::size_t i = 1; i <= c.writes; ++i) tap_push(ring, static_cast<float>(i));
    std::vector<float> buffer(17, -3.0f);
    tap_read_blocks(ring, c.groups, buffer);
    ASSERT_EQ(buffer.size(), 32 * c.groups) << c.writes;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      const float want = i < c.zeros ? 0.0f : c.first + static_cast<float>(i - c.zeros);
      ASSERT_EQ(buffer[i], want) << "writes " << c.writes << " groups " << c.groups << " at " << i;
    }
  }
}

TEST(MeterTapLevels, SlotsWidenedOrZeros) {
  MeterTapWriter w = meter_tap_new(0, 0);
  for (std::size_t i = 0; i < kLevelSlots; ++i) {
    // Steps of 0.25 are exact in binary, so widening them to double cannot hide a difference; slot
    // 47 then gets 0.1, which is not exact.
    w.tap->set_level(i, 0.25f * static_cast<float>(i) - 3.0f);
  }
  w.tap->set_level(47, 0.1f);
  struct Case {
    bool with_tap;
    bool enabled;
    std::size_t start, end;
    std::size_t size;
    bool zeros;
  };
  // Without a tap, or when disabled, the result keeps the requested size and is all zeros. An end
  // at or before the start gives an empty result instead of a huge unsigned size.
  const Case cases[] = {
      {false, true, 0, 24, 24, true}, {true, false, 0, 24, 24, true},
      {true, true, 5, 5, 0, true},    {true, true, 9, 4, 0, true},
      {true, true, 2, 6, 4, false},   {true, true, 0, 48, 48, false},
  };
  for (const Case& c : cases) {
    const std::vector<double> got =
        tap_lane_levels(c.with_tap ? w.tap.get() : nullptr, c.enabled, c.start, c.end);
    ASSERT_EQ(got.size(), c.size);
    for (std::size_t i = 0; i < got.size(); ++i) {
      const double want = c.zeros ? 0.0 : static_cast<double>(w.tap->level(c.start + i));
      EXPECT_EQ(got[i], want) << c.start + i;
    }
  }
  // Indexes past the 48 slots read as 0 instead of reading past the array.
  const std::vector<double> past = tap_lane_levels(w.tap.get(), true, 46, 50);
  const std::vector<double> want_past = {static_cast<double>(w.tap->level(46)),
                                         static_cast<double>(0.1f), 0.0, 0.0};
  EXPECT_EQ(past, want_past);
  // Widened, not re-rounded through a decimal: the single-precision 0.1 as a double.
  EXPECT_EQ(tap_lane_levels(w.tap.get(), true, 47, 48).at(0), static_cast<double>(0.1f));
}

TEST(MeterTapLifetime, ReaderKeepsTheTapAfterTheWriterIsGone) {
  std::shared_ptr<MeterTap> reader;
  {
    MeterTapWriter w = meter_tap_new(1, 0);
    tap_push(w.tap->lane(0), 4.5f);
    // Shares ownership, so the tap outlives the writer, which is destroyed at the end of this
    // block.
    reader = w.tap;
  }
  EXPECT_EQ(tap_read_last(reader->lane(0), 1), std::vector<float>{4.5f});
}

}  // namespace
}  // namespace brovane

namespace brovane {
namespace {

TEST(MeterRingPushRun, EqualsPushingOneByOneAcrossTheWrap) {
  MeterRing a(8), b(8);
  const float values[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  // One push beforehand makes the run start at index 1. With 13 values in a ring of 8 it passes
  // the end and overwrites its own first five values, leaving 6 to 13.
  a.push(0.5f);
  b.push(0.5f);
  a.push_run(values, 13);
  for (float v : values) b.push(v);
  EXPECT_EQ(a.write_count(), b.write_count());
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(a.at(i), b.at(i)) << i;
  // An empty run must not move the count, which stays at 1 + 13 = 14.
  a.push_run(values, 0);
  EXPECT_EQ(a.write_count(), 14u);
}

}  // namespace
}  // namespace brovane
