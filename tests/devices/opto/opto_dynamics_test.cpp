// The opto compressor measured on 1 kHz squares, whose steady peak the detector sees and
// the 5 Hz blocker barely touches: steady reductions and output peaks, the program-
// dependent release of the cell, the glides and the level slots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/devices/opto/opto_fixture.hpp"

namespace brovane {
namespace {

using namespace opto_test;

constexpr double kNoPeak = std::numeric_limits<double>::quiet_NaN();

TEST(OptoDynamics, SquaresSettleAtTheirReductionAndPeak) {
  struct Case {
    const char* name;
    ParamMap params;
    double level_dbfs;
    double reduction_db;
    double peak_dbfs;  // NaN: not checked
  };
  const Case cases[] = {
      // Threshold 6 - 52 x 0.4 = -14.8 dB, slope 0.667 outside the 12 dB knee.
      {"peak reduction 0.4", {{"peak_reduction", 0.4}}, 0.0, 0.667 * 14.8, -9.89},
      // Slope 0.917, knee 5 dB.
      {"limit", {{"peak_reduction", 0.4}, {"limit", 1.0}}, 0.0, 0.917 * 14.8, kNoPeak},
      {"limit 0.5 compresses",
       {{"peak_reduction", 0.4}, {"limit", 0.5}},
       0.0,
       0.667 * 14.8,
       kNoPeak},
      // Threshold +6 dB: 0 dBFS sits at the lower edge of the 12 dB knee.
      {"no peak reduction", {{"peak_reduction", 0.0}}, 0.0, 0.0, kNoPeak},
      {"inside the knee",
       {{"peak_reduction", 0.4}},
       -20.0,
       0.667 * std::pow(-5.2 + 6.0, 2) / 24.0,
       kNoPeak},
      {"peak reduction 1.5 acts as 1", {{"peak_reduction", 1.5}}, 0.0, 0.667 * 46.0, kNoPeak},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptoCompressor o;
    prepare(o, c.params);
    Stereo s = square_of(1.0, c.level_dbfs);
    run(o, s);
    EXPECT_NEAR(o.reduction, c.reduction_db, 0.005);
    if (!std::isnan(c.peak_dbfs)) {
      EXPECT_NEAR(gain_to_db(peak(s.l, s.size() - 4800, s.size())), c.peak_dbfs, 0.01);
    }
  }
}

// After a loud stretch the fast path lets go within a few hundred milliseconds and half
// the slow envelope holds; from 0.3 s after the signal stops, that half falls to 1/e in
// a time that grows with how long the cell worked (its memory), at 256-frame blocks.
TEST(OptoDynamics, ReleaseDependsOnHowLongTheCellWorked) {
  struct Case {
    double loud_seconds;
    double want_seconds;
    double tolerance;
    double memory;  // at the end of the loud stretch; NaN: not checked
  };
  const Case cases[] = {
      {0.5, 1.45, 0.05, kNoPeak},
      {10.0, 3.5, 0.1, 0.79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loud_seconds);
    OptoCompressor o;
    prepare(o, {{"peak_reduction", 0.4}});
    Stereo loud = square_of(c.loud_seconds, 0.0);
    run(o, loud);
    if (!std::isnan(c.memory)) {
      EXPECT_NEAR(o.memory, c.memory, 0.01);
    }
    Stereo quiet(std::vector<float>(256, 0.0f));
    const std::size_t start_blocks = static_cast<std::size_t>(0.3 * kRate / 256.0);
    for (std::size_t k = 0; k < start_blocks; ++k)
      opto_process(o, quiet.l, quiet.r, ProcessContext{});
    const double from = o.meter.tap->level(0);
    ASSERT_GT(from, 1.0);
    EXPECT_EQ(from, o.meter.tap->level(3)) << "half the slow envelope holds";
    std::size_t blocks = 0;
    while (o.meter.tap->level(0) > from / std::exp(1.0) && blocks < 10000) {
      opto_process(o, quiet.l, quiet.r, ProcessContext{});
      ++blocks;
    }
    EXPECT_NEAR(blocks * 256.0 / kRate, c.want_seconds, c.tolerance);
  }
}

// The first set after prepare jumps every smoother; later changes glide over 25 ms (1 - 1/e
// of the way after 1200 frames), so switching `limit` fades between the characteristics.
TEST(OptoDynamics, FirstSetJumpsLaterChangesGlide) {
  OptoCompressor o;
  prepare(o, {{"peak_reduction", 1.0}, {"gain_db", 6.0}, {"warmth", 1.0}});
  EXPECT_EQ(o.threshold.value, -46.0f);
  EXPECT_EQ(o.makeup.value, o.makeup.target);
  EXPECT_EQ(o.warmth.value, 1.0f);

  opto_set_params(o, {{"peak_reduction", 0.4}, {"limit", 1.0}});
  EXPECT_EQ(o.limit.value, 0.0f);
  Stereo s = square_of(0.025, 0.0);
  run(o, s, 7);
  const double way = 1.0 - std::exp(-1.0);
  EXPECT_NEAR(o.limit.value, way, 0.002);
  EXPECT_NEAR(o.threshold.value, -46.0 + (-14.8 + 46.0) * way, 0.01);
  EXPECT_NEAR(o.makeup.value, db_to_gain(6.0) + (1.0 - db_to_gain(6.0)) * way, 0.002);
  Stereo rest = square_of(1.0, 0.0);
  run(o, rest);
  EXPECT_EQ(o.limit.value, 1.0f);
  EXPECT_EQ(o.threshold.value, o.threshold.target);
  EXPECT_NEAR(o.reduction, 0.917 * 14.8, 0.005);
}

// After each block (an empty one too) the level slots hold the total reduction, the cell
// memory, the slow release time and half the slow envelope; an empty block leaves the
// audio alone.
TEST(OptoDynamics, LevelSlotsDescribeTheCell) {
  OptoCompressor o;
  prepare(o, {{"peak_reduction", 0.6}});
  Stereo s = square_of(3.0, -6.0);
  run(o, s);
  const MeterTap& tap = *o.meter.tap;
  EXPECT_EQ(tap.level(0), o.reduction);
  EXPECT_GT(o.memory, 0.1f);
  EXPECT_EQ(tap.level(1), o.memory);
  EXPECT_FLOAT_EQ(tap.level(2), o.memory * 4.0f + 1.0f);
  EXPECT_EQ(tap.level(3), 0.5f * o.slow);
  for (std::size_t k = 0; k < 4; ++k) o.meter.tap->set_level(k, -1.0f);
  float l = 0.5f, r = -0.5f;
  opto_process(o, std::span<float>(&l, 0), std::span<float>(&r, 0), ProcessContext{});
  EXPECT_EQ(l, 0.5f);
  EXPECT_EQ(r, -0.5f);
  EXPECT_EQ(tap.level(0), o.reduction);
  EXPECT_EQ(tap.level(1), o.memory);
  EXPECT_FLOAT_EQ(tap.level(2), o.memory * 4.0f + 1.0f);
  EXPECT_EQ(tap.level(3), 0.5f * o.slow);
}

}  // namespace
}  // namespace brovane
