// The note values offered by tempo-synced controls, for the chip tables the panels use.
#include "panels/devices/space/sorted_unique_values.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace brovane {
namespace {

// Checks how a table of beat choices becomes an ascending list of note lengths. Each nonzero row
// contributes its length times 2/3, 1 and 1.5, values past the caller's maximum are cut, and
// lengths that coincide appear once. The first test walks the four tables through that rule, and
// the second probes the tolerances for duplicates and for the maximum.
constexpr BeatChoice kDelaySync[] = {{0, "Free"}, {0.25, "1/16"}, {0.5, "1/8"}, {1, "1/4"}, {2, "1/2"}, {4, "Bar"}};
constexpr BeatChoice kPredelaySync[] = {{0, "Free"}, {0.0625, "1/64"}, {0.125, "1/32"}, {0.25, "1/16"}, {0.5, "1/8"}};
constexpr BeatChoice kTableA[] = {{0, "Free"}, {1, "1/4"}, {2, "1/2"}, {4, "1 bar"}, {8, "2 bars"}, {16, "4 bars"}};
constexpr BeatChoice kTableB[] = {{0, "Free"}, {0.125, "1/32"}, {0.25, "1/16"}, {0.5, "1/8"}, {1, "1/4"}, {2, "1/2"}};

TEST(SortedUniqueValues, ChipTablesGiveTheirNoteValues) {
  struct Case {
    const char* what;
    std::span<const BeatChoice> rows;
    // The longest length kept, in beats: with 4, the row 4 gives 8/3 and 4 while its 6 is cut.
    double max;
    std::vector<double> want;
  } cases[] = {
      {"delay sync", kDelaySync, 4,
       {1.0 / 6, 0.25, 1.0 / 3, 0.375, 0.5, 2.0 / 3, 0.75, 1, 4.0 / 3, 1.5, 2, 8.0 / 3, 3, 4}},
      {"reverb pre-delay", kPredelaySync, 1,
       {1.0 / 24, 0.0625, 1.0 / 12, 0.09375, 0.125, 1.0 / 6, 0.1875, 0.25, 1.0 / 3, 0.375, 0.5, 0.75}},
      {"phaser and flanger", kTableA, 16,
       {2.0 / 3, 1, 4.0 / 3, 1.5, 2, 8.0 / 3, 3, 4, 16.0 / 3, 6, 8, 32.0 / 3, 12, 16}},
      {"tremolo", kTableB, 16,
       {1.0 / 12, 0.125, 1.0 / 6, 0.1875, 0.25, 1.0 / 3, 0.375, 0.5, 2.0 / 3, 0.75, 1, 4.0 / 3, 1.5, 2, 3}},
      {"free only", std::span(kDelaySync, 1), 4, {}},
      {"nothing fits", kDelaySync, 0.1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> got = sorted_unique_values(c.rows, c.max);
    // The sizes must match before the loop indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-12) << i;
  }
}

TEST(SortedUniqueValues, NearDuplicatesAreDroppedAndTheLimitHasASlack) {
  // 1.5 x 1 and 1 x 1.5 meet; 2/3 x 1.0000001 lies within 1e-6 of 2/3; 4 + 5e-10 is kept.
  const BeatChoice rows[] = {{1.5, "a"}, {1, "b"}, {1.0000001, "c"}, {4 + 5e-10, "d"}};
  // The row just over 4 contributes 8/3 and itself but not 6, so twelve products shrink to six
  // values.
  const std::vector<double> got = sorted_unique_values(rows, 4);
  const std::vector<double> want = {2.0 / 3, 1, 1.5, 2.25, 8.0 / 3 + 3.3e-10, 4 + 5e-10};
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

}  // namespace
}  // namespace brovane
