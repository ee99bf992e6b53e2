// The chorus panel: the millisecond scale fitted to delay and depth, the two delay
// curves and their floor, the header read-out, and the phase markers from the tap.
// Panel 1040 x 618: the plot runs from (64, 46) to (1016, 498), 476 steps wide.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_panel_bench.hpp"
#include "engine/devices/modulation/chorus/chorus_delay_curve.hpp"
#include "panels/devices/modulation/chorus_panel.hpp"

namespace brovane {
namespace {

using testing::EffectBench;

// Written out by hand, so it must follow any change to the panel's margins. At 952 points wide,
// each of the 476 steps is 2 points.
constexpr Rect kPlot{64, 46, 1016, 498};

// Collects the grid's labels in paint order, which the scale test relies on for its first and
// last. They are told from other text by font size and the " ms" ending; the length test comes
// first because size() - 3 would wrap round on shorter strings.
std::vector<std::string> grid_labels(const EffectBench& b) {
  std::vector<std::string> out;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Text)) {
    if (op->font_size == 8.5f && op->text.size() > 3 && op->text.substr(op->text.size() - 3) == " ms") {
      out.push_back(op->text);
    }
  }
  return out;
}

TEST(ChorusPanel, ScaleFitsDelayAndDepth) {
  // The line count is the span over the step, plus one: 7 to 17 by 1 gives 11, 0 to 2 by 0.5 gives
  // 5, 25 to 55 by 5 gives 7. Half steps need a decimal in the label. The low end stops at 0 even
  // where delay minus depth is negative.
  struct Case {
    const char* what;
    double depth;
    double delay;
    float lo;
    float hi;
    std::size_t lines;
    const char* first;
    const char* last;
  } cases[] = {
      {"defaults: 1 ms steps", 3.0, 12.0, 7.0f, 17.0f, 11, "7 ms", "17 ms"},
      {"no depth at 1 ms: half steps", 0.0, 1.0, 0.0f, 2.0f, 5, "0.0 ms", "2.0 ms"},
      {"deep and long: 5 ms steps", 10.0, 40.0, 25.0f, 55.0f, 7, "25 ms", "55 ms"},
      {"deep and short: from 0", 10.0, 1.0, 0.0f, 15.0f, 4, "0 ms", "15 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChorusScale s = chorus_scale(static_cast<float>(c.depth), static_cast<float>(c.delay));
    EXPECT_FLOAT_EQ(s.lo, c.lo);
    EXPECT_FLOAT_EQ(s.hi, c.hi);
    EffectBench b("chorus");
    b.editor.set_value("depth_ms", c.depth);
    b.editor.set_value("delay_ms", c.delay);
    b.frames(1);
    const auto labels = grid_labels(b);
    // Stops the test here on a wrong count, since front() and back() need a list that isn't empty.
    ASSERT_EQ(labels.size(), c.lines);
    EXPECT_EQ(labels.front(), c.first);
    EXPECT_EQ(labels.back(), c.last);
  }
}

TEST(ChorusPanel, CurvesSpanTwoCyclesAndStayAboveHalfAMillisecond) {
  struct Case {
    double depth;
    double delay;
  } cases[] = {{3.0, 12.0}, {0.0, 1.0}, {10.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    EffectBench b("chorus");
    b.editor.set_value("depth_ms", c.depth);
    b.editor.set_value("delay_ms", c.delay);
    b.frames(1);
    // 476 steps make 477 points; only the stroke width tells the left curve (2) from the right
    // (1.5).
    const auto left = b.paths(477, 2.0f);
    const auto right = b.paths(477, 1.5f);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(right.size(), 1u);
    const ChorusScale s = chorus_scale(static_cast<float>(c.depth), static_cast<float>(c.delay));
    // 476 is 28 x 17, so the samples include both ends of the curve.
    for (std::size_t j = 0; j <= 476; j += 17) {
      const float e = static_cast<float>(j) / 476.0f;
      const float d = static_cast<float>(c.delay), w = static_cast<float>(c.depth);
      EXPECT_NEAR(left[0]->points[j].x, kPlot.left + kPlot.width() * e, 1e-3f);
      EXPECT_NEAR(left[0]->points[j].y, s.y(kPlot, chorus_delay_ms(d, w, 2.0f * e)), 1e-3f);
      // The phase is counted in cycles: 2e runs over two of them across the plot, and the right
      // channel is a quarter cycle ahead.
      EXPECT_NEAR(right[0]->points[j].y, s.y(kPlot, chorus_delay_ms(d, w, 2.0f * e + 0.25f)), 1e-3f);
      // Never below the 0.5 ms floor; flat on the base line without depth.
      EXPECT_LE(left[0]->points[j].y, s.y(kPlot, 0.5f) + 1e-3f);
      if (c.depth == 0.0) {
        EXPECT_EQ(left[0]->points[j].y, s.y(kPlot, d));
      }
    }
    if (c.delay == 1.0 && c.depth == 10.0) {
      // The sine falls below 0.5 ms for much of each cycle: the curve is held there.
      int held = 0;
      for (const Vec2& p : left[0]->points) held += std::fabs(p.y - s.y(kPlot, 0.5f)) < 1e-3f ? 1 : 0;
      // 1 + 10 sin is under 0.5 while the sine is below -0.05, about 48 % of each cycle, or some
      // 230 of the 477 points; 150 leaves a wide margin.
      EXPECT_GT(held, 150);
    }
  }
}

TEST(ChorusPanel, HeaderReadout) {
  // The period is 1 / 0.8 = 1.25 s. The steepest slope of the delay, 2π x 0.8 x 0.003 = 0.0151,
  // bends the pitch by 1200 log2(1.0151), about 26 cents.
  EXPECT_EQ(chorus_readout(0.8f, 3.0f, 0.0f), "1.25 s per cycle   \u00b126 cents");
  // 1 / 0.001 would be 1000 s; the read-out stops at 100, as for 0.01 Hz.
  EXPECT_EQ(chorus_readout(0.001f, 3.0f, 0.0f).substr(0, 8), "100.00 s");
  EXPECT_EQ(chorus_readout(0.8f, 3.0f, 0.01f), "1.25 s per cycle   \u00b126 cents");
  // Feedback of 0.01 still counts as off, while 0.02 is named.
  EXPECT_EQ(chorus_readout(0.8f, 3.0f, 0.02f), "1.25 s per cycle   \u00b126 cents   feedback on");
  EffectBench b("chorus");
  b.frames(1);
  EXPECT_NE(b.text("1.25 s per cycle   \u00b126 cents"), nullptr);
}

TEST(ChorusPanel, PhaseMarkersFollowTheTap) {
  const ChorusScale s = chorus_scale(3.0f, 12.0f);
  // The plot holds two cycles, so phase 0.75 lies at 0.375 of the width. There the left sine is
  // -1, 12 - 3 = 9 ms, and the right, a quarter ahead, is back at 12. At phase 0 the left is on
  // the base and the right at its peak, 12 + 3 = 15.
  struct Case {
    const char* what;
    bool tap;
    bool live;
    float phase;
    float x;
    float left_ms;
    float right_ms;
  } cases[] = {
      {"0.75: three eighths across, left at its trough, right on the base", true, true, 0.75f,
       kPlot.left + 0.375f * kPlot.width(), 9.0f, 12.0f},
      {"no tap: the left edge", false, true, 0.75f, kPlot.left, 12.0f, 15.0f},
      {"not live: the left edge", true, false, 0.75f, kPlot.left, 12.0f, 15.0f},
      {"a NaN phase counts as 0", true, true, std::nanf(""), kPlot.left, 12.0f, 15.0f},
      {"an infinite phase counts as 0", true, true, INFINITY, kPlot.left, 12.0f, 15.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("chorus");
    if (c.tap) b.new_tap(0, {c.phase});
    b.live = c.live;
    b.frames(1);
    std::vector<const DrawOp*> rings;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
      // The markers are picked out by radius and stroke width, and the checks below expect the
      // left one to be painted first.
      if (op->radius == 4.5f && op->stroke.width == 2.0f) rings.push_back(op);
    }
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0]->stroke.colour, kChorusAccent);
    EXPECT_EQ(rings[1]->stroke.colour, kChorusRight);
    EXPECT_NEAR(rings[0]->points[0].x, c.x, 1e-3f);
    EXPECT_NEAR(rings[0]->points[0].y, s.y(kPlot, c.left_ms), 1e-2f);
    EXPECT_NEAR(rings[1]->points[0].y, s.y(kPlot, c.right_ms), 1e-2f);
  }
}

}  // namespace
}  // namespace brovane
