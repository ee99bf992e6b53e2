/*
 * Checks tempo maps built from tempo points and meter changes, the conversions between beats and
 * seconds, the grid lines, and the labels of note lengths. A beat is a quarter note whatever the
 * meter, so a 7/8 bar is 3.5 beats long. Within a ramp the tempo is linear in beats, which makes
 * elapsed time logarithmic: 60 / k * ln(bpm / start_bpm), with k the change in BPM per beat. The
 * expected ramp times follow from that formula.
 */
#include "engine/tempo/tempo_map.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/tempo/sync_division.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

// Length of the last segment, which has no end, and also a beat that the builder has to leave out.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Used as input only: NaN is unequal to itself, so it could not serve as an expected value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct BuildCase {
  const char* what;
  double default_bpm;
  std::vector<TempoPoint> points;
  std::vector<TempoSegment> expected;
};

// Start seconds add up over the earlier segments: four beats at the default of 100 BPM last 4 * 60
// / 100 = 2.4 s. The ramp from 120 to 20 BPM over 8 beats has k = -12.5 and lasts about 8.6 s.
// Second 0 is the start of the first segment, not beat 0: when the map begins at beat -4 with 120
// BPM, beat 0 falls at 2 s.
TEST(TempoMapBuild, SegmentsFromPoints) {
  const BuildCase cases[] = {
      {"no points, default 0 clamps to 20", 0.0, {}, {{0, 0, 20, 20, kInf}}},
      {"default not a number reads 120", kNaN, {}, {{0, 0, 120, 120, kInf}}},
      {"default above range clamps to 999", 5000.0, {}, {{0, 0, 999, 999, kInf}}},
      {"points closer than 1e-9 merge, the first stays",
       100.0,
       {{0.0, 90.0, false}, {0.0000000005, 140.0, false}},
       {{0, 0, 90, 90, kInf}}},
      {"a first point after beat 0 gets the default in front",
       100.0,
       {{4.0, 150.0, false}},
       {{0, 0, 100, 100, 4}, {4, 2.4, 150, 150, kInf}}},
      {"unsorted points are sorted; equal beats keep input order",
       100.0,
       {{2.0, 60.0, false}, {0.0, 120.0, false}, {2.0, 200.0, false}},
       {{0, 0, 120, 120, 2}, {2, 1.0, 60, 60, kInf}}},
      {"points whose beat is not finite are left out; a NaN tempo reads 120",
       100.0,
       {{kNaN, 50.0, false}, {0.0, kNaN, false}, {kInf, 70.0, false}, {-kInf, 80.0, false},
        {2.0, 60.0, false}},
       {{0, 0, 120, 120, 2}, {2, 1.0, 60, 60, kInf}}},
      {"a ramp ends at the next point's clamped tempo",
       100.0,
       {{0.0, 120.0, true}, {8.0, 5.0, false}},
       {{0, 0, 120, 20, 8}, {8, 60.0 / -12.5 * std::log(20.0 / 120.0), 20, 20, kInf}}},
      {"a ramp on the last point holds its tempo",
       100.0,
       {{0.0, 120.0, true}},
       {{0, 0, 120, 120, kInf}}},
      {"a first point before beat 0 starts the map",
       100.0,
       {{-4.0, 120.0, false}, {0.0, 60.0, false}},
       {{-4, 0, 120, 120, 4}, {0, 2.0, 60, 60, kInf}}},
  };
  for (const auto& c : cases) {
    const std::vector<TempoPoint> before = c.points;
    const TempoMap map = build_tempo_map(c.default_bpm, 4, 4, c.points, {});
    // Ends the test on a mismatch, since the loop below indexes the built segments by the expected
    // count.
    ASSERT_EQ(map.segments.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const TempoSegment& got = map.segments[i];
      const TempoSegment& want = c.expected[i];
      EXPECT_DOUBLE_EQ(got.start_beat, want.start_beat) << c.what << " #" << i;
      EXPECT_DOUBLE_EQ(got.start_seconds, want.start_seconds) << c.what << " #" << i;
      EXPECT_EQ(got.start_bpm, want.start_bpm) << c.what << " #" << i;
      EXPECT_EQ(got.end_bpm, want.end_bpm) << c.what << " #" << i;
      EXPECT_EQ(got.length_beats, want.length_beats) << c.what << " #" << i;
    }
    ASSERT_EQ(c.points.size(), before.size());
    EXPECT_EQ(map.meters.size(), 1u) << c.what;
  }
}

// Here k = -7.5, so beat 8 falls at 60 / -7.5 * ln(60 / 120) = 8 * ln 2, about 5.545 s. Eight
// beats at the mean tempo of 90 BPM would take 5.333 s instead.
TEST(TempoMapRamp, TwoOctaveDropIntegratesExactly) {
  const TempoPoint points[] = {{0.0, 120.0, true}, {8.0, 60.0, false}};
  const TempoMap map = build_tempo_map(120.0, 4, 4, points, {});
  ASSERT_EQ(map.segments.size(), 2u);
  EXPECT_TRUE(is_ramp(map.segments[0]));
  EXPECT_FALSE(is_ramp(map.segments[1]));

  const double end = beat_to_seconds(map, 8.0);
  EXPECT_EQ(end, 5.545177444479562);
  // Both sides of the joint must give the identical value, or time would have a gap or an overlap
  // there.
  EXPECT_EQ(map.segments[1].start_seconds, end);
  EXPECT_NEAR(seconds_to_beat(map, end), 8.0, 1e-12);
  EXPECT_NEAR(tempo_at(map, end), 60.0, 1e-9);

  // The tempo moves linearly in beats: half way through the beats it is 90 BPM.
  const double mid = beat_to_seconds(map, 4.0);
  // ln(90 / 120) = ln 0.75, so the first four beats take about 2.30 s and the slower last four
  // about 3.24 s.
  EXPECT_NEAR(mid, -8.0 * std::log(0.75), 1e-12);
  EXPECT_NEAR(tempo_at(map, mid), 90.0, 1e-9);
  EXPECT_NEAR(seconds_to_beat(map, mid), 4.0, 1e-12);

  // After the ramp the tempo holds at 60: four more beats are four seconds.
  EXPECT_NEAR(beat_to_seconds(map, 12.0), end + 4.0, 1e-12);
  EXPECT_NEAR(seconds_to_beat(map, end + 4.0), 12.0, 1e-12);
  EXPECT_EQ(tempo_at(map, end + 4.0), 60.0);
  EXPECT_EQ(tempo_at(map, 0.0), 120.0);
}

TEST(TempoMapConversions, BeforeTheFirstSegmentExtrapolates) {
  const TempoMap map = build_tempo_map(120.0, 4, 4, {}, {});
  EXPECT_EQ(beat_to_seconds(map, -3.0), -1.5);
  EXPECT_EQ(seconds_to_beat(map, -1.5), -3.0);
  EXPECT_EQ(tempo_at(map, -10.0), 120.0);

  const TempoPoint ramp_first[] = {{0.0, 60.0, true}, {4.0, 120.0, false}};
  const TempoMap ramped = build_tempo_map(120.0, 4, 4, ramp_first, {});
  // Extending the ramp backwards would mean 45 BPM at beat -1 and a time of 4 * ln(45 / 60), about
  // -1.15 s.
  EXPECT_EQ(beat_to_seconds(ramped, -1.0), -1.0);  // at the start tempo, not along the ramp
  EXPECT_EQ(tempo_at(ramped, -1.0), 60.0);
}

TEST(TempoMapConversions, AllocateNothing) {
  const TempoPoint points[] = {{0.0, 120.0, true}, {8.0, 60.0, false}, {16.0, 90.0, false}};
  const MeterChange meters[] = {{7, 8, 2}};
  const TempoMap map = build_tempo_map(120.0, 4, 4, points, meters);
  double sum = 0.0;
  // Opened after the map is built, so the builder's own heap use stays out of the count.
  testing::AllocationScope scope;
  for (int i = 0; i < 64; ++i) {
    // t serves both as seconds and as beats. As seconds, up to 15.75, it passes through all three
    // segments: the ramp ends at 5.545 s and the 60 BPM stretch at 13.545 s.
    const double t = i * 0.25;
    sum += tempo_at(map, t) + seconds_to_beat(map, t) + beat_to_seconds(map, t);
    sum += next_grid_point(map, t, 4).seconds;
  }
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_TRUE(std::isfinite(sum));
}

struct MeterCase {
  const char* what;
  std::uint32_t num, den;
  std::vector<MeterChange> changes;
  std::vector<MeterSegment> expected;
};

// A bar lasts num * 4 / den beats. With 6/8 from bar 2 at beat 8, two bars of 3 beats put the
// change at bar 4 on beat 14. A change at bar 0 follows the opening meter instead of replacing it,
// so of two segments at the same beat the later one rules.
TEST(TempoMapMeters, SegmentsFromChanges) {
  const MeterCase cases[] = {
      {"7/8 at bar 2 after 4/4", 4, 4, {{7, 8, 2}}, {{0, 0, 4, 4}, {2, 8, 7, 8}}},
      {"a change repeating the meter in force is dropped",
       4,
       4,
       {{4, 4, 1}, {7, 8, 2}},
       {{0, 0, 4, 4}, {2, 8, 7, 8}}},
      {"changes are sorted by bar; the first of one bar stays",
       4,
       4,
       {{3, 4, 4}, {6, 8, 2}, {5, 4, 2}},
       {{0, 0, 4, 4}, {2, 8, 6, 8}, {4, 14, 3, 4}}},
      {"a change at bar 0 adds a second segment there", 4, 4, {{3, 4, 0}}, {{0, 0, 4, 4}, {0, 0, 3, 4}}},
      {"numerators and denominators clamp to 1..64",
       0,
       100,
       {{200, 0, 1}},
       {{0, 0, 1, 64}, {1, 4.0 / 64.0, 64, 1}}},
  };
  for (const auto& c : cases) {
    const TempoMap map = build_tempo_map(120.0, c.num, c.den, {}, c.changes);
    ASSERT_EQ(map.meters.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(map.meters[i].bar, c.expected[i].bar) << c.what << " #" << i;
      EXPECT_DOUBLE_EQ(map.meters[i].beat, c.expected[i].beat) << c.what << " #" << i;
      EXPECT_EQ(map.meters[i].num, c.expected[i].num) << c.what << " #" << i;
      EXPECT_EQ(map.meters[i].den, c.expected[i].den) << c.what << " #" << i;
    }
  }
}

struct GridCase {
  const char* what;
  std::vector<MeterChange> meters;
  double seconds;
  std::uint32_t sub;
  GridKind kind;
  // Time of the expected line in seconds; it may lie a hair before the asked position.
  double at;
};

// From the 7/8 change at 4 s the lines are 0.25 s apart, and the next bar starts at 4 + 7 * 0.25 =
// 5.75 s. The two cases just after 0.5 s bracket the tolerance: 1e-10 s late still returns the
// line at 0.5, 1e-4 s late moves on to 1.0.
TEST(TempoMapGrid, NextLine) {
  // 120 BPM throughout: a beat is 0.5 s.
  const GridCase cases[] = {
      {"exactly at 0 is the bar start", {}, 0.0, 2, GridKind::Bar, 0.0},
      {"0.26 s reaches the second beat", {}, 0.26, 2, GridKind::Beat, 0.5},
      {"0.1 s reaches the first half-beat", {}, 0.1, 2, GridKind::Subdivision, 0.25},
      {"subdivision 0 counts as 1", {}, 0.26, 0, GridKind::Beat, 0.5},
      {"late in the bar the next bar starts", {}, 1.6, 1, GridKind::Bar, 2.0},
      {"a line a hair before the position still counts", {}, 0.5 + 1e-10, 1, GridKind::Beat, 0.5},
      {"a line well before the position is passed", {}, 0.5 + 1e-4, 1, GridKind::Beat, 1.0},
      {"sixteenths", {}, 0.13, 4, GridKind::Subdivision, 0.25},
      {"a meter change ahead is a bar start", {{7, 8, 2}}, 3.9, 1, GridKind::Bar, 4.0},
      {"inside 7/8 the step is an eighth", {{7, 8, 2}}, 4.1, 1, GridKind::Beat, 4.25},
      {"the eighth 7/8 line is the next bar", {{7, 8, 2}}, 5.5 + 0.01, 1, GridKind::Bar, 5.75},
      {"a meter change at bar 0 rules from the start", {{3, 4, 0}}, 1.4, 1, GridKind::Bar, 1.5},
  };
  for (const auto& c : cases) {
    const TempoMap map = build_tempo_map(120.0, 4, 4, {}, c.meters);
    const GridPoint g = next_grid_point(map, c.seconds, c.sub);
    EXPECT_EQ(g.kind, c.kind) << c.what;
    EXPECT_NEAR(g.seconds, c.at, 1e-12) << c.what;
  }
}

TEST(TempoMapGrid, FollowsARamp) {
  const TempoPoint points[] = {{0.0, 120.0, true}, {8.0, 60.0, false}};
  const TempoMap map = build_tempo_map(120.0, 4, 4, points, {});
  // Second 5 lies near beat 7.44, so the next whole beat is 8, the start of the third 4/4 bar.
  const GridPoint g = next_grid_point(map, 5.0, 1);
  EXPECT_EQ(g.kind, GridKind::Bar);
  EXPECT_EQ(g.seconds, 5.545177444479562);
}

TEST(SyncDivisionLabel, Table) {
  const struct {
    double beats;
    std::string label;
  } cases[] = {
      {0.125, "1/32"},    {0.25, "1/16"},       {1.0 / 3.0, "1/8 T"}, {0.33, "1/8 T"},
      {0.5, "1/8"},       {0.75, "1/8 D"},      {2.0 / 3.0, "1/4 T"}, {1.0, "1/4"},
      {1.0035, "1/4"},    {1.5, "1/4 D"},       {2.0, "1/2"},         {4.0, "1 bar"},
      {8.0, "2 bars"},    {16.0, "4 bars"},     {0.7, "0.70 beats"},  {0.1, "0.10 beats"},
      {3.0, "3.00 beats"}, {1.004, "1.00 beats"}, {0.0, "0.00 beats"}, {-0.5, "-0.50 beats"},
      {32.0, "32.00 beats"}, {1e20, "100000000000000000000.00 beats"},
  };
  for (const auto& c : cases) EXPECT_EQ(sync_division_label(c.beats), c.label) << c.beats;
}

}  // namespace
}  // namespace brovane
