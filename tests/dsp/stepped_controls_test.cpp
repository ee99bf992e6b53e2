// Stepped controls of the classic devices: nearest step in log space, switches, and
// every other pair left bit for bit unchanged.
#include "engine/stepped_controls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace brovane {
namespace {

// Pins down how control values become fixed steps, with tables of device, parameter, value and
// exact expected result. snap_stepped_param first has to recognise the pair of names; then it
// picks the nearest step, switches at a threshold or hands the value back. nearest_step and
// device_snaps_steps are also called directly. This helper compares bytes, so -0.0 differs from
// 0.0 and a NaN has to come back with its payload, neither of which == could show.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One row shared by the step, decimal and pass-through tables.
struct SnapCase {
  const char* device;
  const char* param;
  double value;
  double want;  // compared exactly
};

// In log space the border between steps a and b is sqrt(a * b). For ratios 4 and 10 that is
// sqrt(40) = 6.325, so 6.32 goes down and 6.33 goes up. The other rows straddle borders in the
// same way: sqrt(0.1 * 0.3) = 0.173 for attack and release, sqrt(0.6 * 1.2) = 0.849 for release,
// and sqrt(12 * 20) = 15.49 for the FET ratio.
TEST(SnapSteppedParam, StepsFlipAtGeometricMeans) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const SnapCase cases[] = {
      // Ratio 2, 4, 10: a linear rule would give 4 for 6.5.
      {"buscomp", "ratio", 5.0, 4.0},
      {"buscomp", "ratio", 6.0, 4.0},
      {"buscomp", "ratio", 6.5, 10.0},
      {"buscomp", "ratio", 2.82, 2.0},
      {"buscomp", "ratio", 2.84, 4.0},
      {"buscomp", "ratio", 6.32, 4.0},
      {"buscomp", "ratio", 6.33, 10.0},
      {"buscomp", "ratio", 10.0, 10.0},
      {"buscomp", "ratio", 1e9, 10.0},
      // First step for zero, negative and NaN values.
      {"buscomp", "ratio", 0.0, 2.0},
      {"buscomp", "ratio", -3.0, 2.0},
      {"buscomp", "ratio", nan, 2.0},
      // Attack 0.1 .. 30 ms.
      {"buscomp", "attack_ms", 1.9, 3.0},
      {"buscomp", "attack_ms", 0.2, 0.3},
      {"buscomp", "attack_ms", 25.0, 30.0},
      {"buscomp", "attack_ms", 0.17, 0.1},
      {"buscomp", "attack_ms", 0.18, 0.3},
      {"buscomp", "attack_ms", 5.4, 3.0},
      {"buscomp", "attack_ms", 5.5, 10.0},
      {"buscomp", "attack_ms", 17.3, 10.0},
      {"buscomp", "attack_ms", 17.4, 30.0},
      // Release 0.1 .. 1.2 s.
      {"buscomp", "release_s", 0.44, 0.6},
      {"buscomp", "release_s", 0.42, 0.3},
      {"buscomp", "release_s", 0.9, 1.2},
      {"buscomp", "release_s", 0.84, 0.6},
      {"buscomp", "release_s", 0.173, 0.1},
      {"buscomp", "release_s", 0.174, 0.3},
      // FET ratio 4, 8, 12, 20.
      {"fet", "ratio", 15.7, 20.0},
      {"fet", "ratio", 15.4, 12.0},
      {"fet", "ratio", 5.6, 4.0},
      {"fet", "ratio", 5.7, 8.0},
      {"fet", "ratio", 9.7, 8.0},
      {"fet", "ratio", 9.9, 12.0},
  };
  for (const SnapCase& c : cases) {
    const double got = snap_stepped_param(c.device, c.param, c.value);
    EXPECT_EQ(got, c.want) << c.device << " " << c.param << " " << c.value;
  }
}

TEST(SnapSteppedParam, StepsComeBackAsTheirDecimalDoubles) {
  // Not the single-precision step widened (0.1f is 0.100000001490116...).
  const SnapCase cases[] = {
      {"buscomp", "attack_ms", 0.1, 0.1},  {"buscomp", "attack_ms", 0.3, 0.3},
      {"buscomp", "attack_ms", 0.11, 0.1}, {"buscomp", "release_s", 0.6, 0.6},
      {"buscomp", "release_s", 0.55, 0.6}, {"buscomp", "release_s", 1.2, 1.2},
      {"buscomp", "release_s", 0.3, 0.3},
  };
  for (const SnapCase& c : cases) {
    const double got = snap_stepped_param(c.device, c.param, c.value);
    EXPECT_TRUE(same_bits(got, c.want)) << c.param << " " << c.value << " gave " << got;
    // Works only for steps that binary cannot hold exactly, such as 0.1 or 0.6. A whole step like
    // 3.0 is the same number in float and double and would fail here, so keep such steps out of
    // this table.
    EXPECT_NE(got, static_cast<double>(static_cast<float>(c.want)));
  }
}

// A switch gives 1.0 from 0.5 upwards and 0.0 below. NaN counts as off, and values outside 0 to 1
// still end on one of the two.
TEST(SnapSteppedParam, Switches) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const char* switches[][2] = {
      {"buscomp", "auto_release"}, {"fet", "all"}, {"opto", "limit"}, {"clipper", "delta"}};
  struct Case {
    double value, want;
  };
  for (const auto& s : switches) {
    for (const Case c : {Case{0.5, 1.0}, Case{0.4999, 0.0}, Case{1.0, 1.0}, Case{0.0, 0.0},
                         Case{0.75, 1.0}, Case{-1.0, 0.0}, Case{nan, 0.0}, Case{7.0, 1.0}}) {
      // The bit comparison also demands a positive zero, so an input of -1.0 must not come back as
      // -0.0.
      EXPECT_TRUE(same_bits(snap_stepped_param(s[0], s[1], c.value), c.want))
          << s[0] << " " << s[1] << " " << c.value;
    }
  }
}

TEST(SnapSteppedParam, OtherPairsAreUnchangedBitForBit) {
  double payload_nan;
  // A quiet NaN with a recognisable payload in its low bits: a NaN that was replaced by a default
  // one would no longer match.
  const std::uint64_t bits = 0x7ff80000deadbeefULL;
  // Copying the bytes is the well-defined way to build a double from a bit pattern.
  std::memcpy(&payload_nan, &bits, sizeof bits);
  // Device and parameter must both match, and exactly: a capital letter or a trailing space makes
  // another name. A parameter known for one device means nothing on another, as with opto and all.
  const SnapCase cases[] = {
      {"compressor", "ratio", 5.0, 5.0},
      {"buscomp", "threshold_db", -12.3, -12.3},
      {"fet", "input_db", 7.7, 7.7},
      {"Buscomp", "ratio", 5.0, 5.0},
      {"buscomp ", "ratio", 5.0, 5.0},
      {"buscomp", "Ratio", 5.0, 5.0},
      {"buscomp", "ratio ", 5.0, 5.0},
      {"", "", 0.3, 0.3},
      {"opto", "all", 0.3, 0.3},
      {"fet", "attack_ms", 0.2, 0.2},
      {"clipper", "limit", 0.3, 0.3},
      {"opto", "ratio", 5.0, 5.0},
      {"compressor", "ratio", -0.0, -0.0},
      {"compressor", "ratio", payload_nan, payload_nan},
      {"compressor", "ratio", 1e300, 1e300},
  };
  for (const SnapCase& c : cases) {
    EXPECT_TRUE(same_bits(snap_stepped_param(c.device, c.param, c.value), c.want))
        << "'" << c.device << "' '" << c.param << "'";
  }
}

TEST(NearestStep, TiesKeepTheLowerStepAndValuesAreFloored) {
  // ln(2/1) and ln(2/4) have the same magnitude exactly.
  const float one_four[] = {1.0f, 4.0f};
  EXPECT_EQ(nearest_step(2.0, one_four), 1.0f);
  // 1.0 lies at the border, sqrt(0.5 * 2) = 1, and the tie goes to the lower step. 1.0001 is
  // already past it: 1.0001 / 0.5 = 2.0002 is a larger ratio than 2 / 1.0001 = 1.9998.
  const float half_two[] = {0.5f, 2.0f};
  EXPECT_EQ(nearest_step(1.0, half_two), 0.5f);
  EXPECT_EQ(nearest_step(1.0001, half_two), 2.0f);
  // Single steps and the floor at 1e-6 (a NaN takes the floor too).
  const float tiny[] = {1e-6f, 1.0f};
  // The logarithm of 0 is minus infinity, which is equally far from each step; the floor gives a
  // finite distance, here zero to the first step.
  EXPECT_EQ(nearest_step(0.0, tiny), 1e-6f);
  EXPECT_EQ(nearest_step(std::numeric_limits<double>::quiet_NaN(), tiny), 1e-6f);
  // Values beyond the float range and infinity are nearest to the last step.
  EXPECT_EQ(nearest_step(1e300, BUS_RATIO_STEPS), 10.0f);
  EXPECT_EQ(nearest_step(1e300, BUS_ATTACK_STEPS_MS), 30.0f);
  // 1e39 is just past the largest float, about 3.4e38.
  EXPECT_EQ(nearest_step(1e39, BUS_RELEASE_STEPS_S), 1.2f);
  EXPECT_EQ(nearest_step(std::numeric_limits<double>::infinity(), FET_RATIO_STEPS), 20.0f);
  const float single[] = {3.0f};
  EXPECT_EQ(nearest_step(100.0, single), 3.0f);
  // The steps themselves, used directly by the processors.
  EXPECT_EQ(nearest_step(0.6, BUS_RELEASE_STEPS_S), 0.6f);
  // 13 is below the border sqrt(12 * 20) = 15.49, so it stays on 12.
  EXPECT_EQ(nearest_step(13.0, FET_RATIO_STEPS), 12.0f);
}

TEST(DeviceSnapsSteps, OnlyTheFourClassicDevices) {
  struct Case {
    const char* id;
    bool snaps;
  };
  // The id is matched whole: neither a capital letter nor a trailing space is forgiven.
  for (const Case c :
       {Case{"buscomp", true}, Case{"fet", true}, Case{"opto", true}, Case{"clipper", true},
        Case{"compressor", false}, Case{"Fet", false}, Case{"", false}, Case{"opto ", false}}) {
    EXPECT_EQ(device_snaps_steps(c.id), c.snaps) << c.id;
  }
}

}  // namespace
}  // namespace brovane
