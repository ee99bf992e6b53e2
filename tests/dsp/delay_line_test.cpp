/*
 * Checks how make_delay_lines turns times in milliseconds into zeroed buffers, one per time and in
 * the order given. Lengths are cut to whole samples and kept between 2 and kMaxDelayLineLength,
 * whatever the time or rate.
 */
#include "engine/dsp/delay_line.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace brovane {
namespace {

TEST(MakeDelayLines, LengthsFromMilliseconds) {
  struct Case {
    float ms, rate;
    std::size_t length;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // At 48000 Hz, 0.01 ms is only 0.48 samples and is raised to 2. Zero, negative and NaN times,
  // and rates that are not positive, end at the same minimum.
  const Case cases[] = {
      {0.01f, 48000, 2},    {0.0625f, 48000, 3},  // 3.0000002 samples
      {1.5f, 44100, 66},                          // 66.15 truncates
      {30.3f, 44100, 1336}, {29.7f, 48000, 1425},
      {37.1f, 96000, 3561}, {1000, 48000, 48000},
      {0, 48000, 2},        {-5, 48000, 2},
      {nan, 48000, 2},      {10, 0, 2},
      {10, -48000, 2},      {1e30f, 48000, kMaxDelayLineLength},
  };
  for (const Case& c : cases) {
    const std::vector<DelayLine> one = make_delay_lines(std::vector<float>{c.ms}, c.rate);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].buffer.size(), c.length) << c.ms << " ms at " << c.rate;
  }
}

TEST(MakeDelayLines, OneZeroedLinePerTimeInOrder) {
  const std::vector<float> times = {29.7f, 0.0f, 37.1f, 1.5f};
  const std::vector<DelayLine> lines = make_delay_lines(times, 48000);
  // Fractions are dropped, not rounded: 29.7 * 48 = 1425.6 gives 1425.
  const std::size_t want[] = {1425, 2, 1780, 72};
  ASSERT_EQ(lines.size(), times.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].buffer.size(), want[i]) << i;
    EXPECT_EQ(lines[i].position, 0u);
    for (float v : lines[i].buffer) ASSERT_EQ(v, 0.0f);
  }
  EXPECT_TRUE(make_delay_lines({}, 48000).empty());
}

}  // namespace
}  // namespace brovane
