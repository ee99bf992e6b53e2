/*
 * Checks how a panel rectangle is divided into a graph with knob rows below it, and what is
 * painted around those rows. Each test hands a recording painter and a rectangle to
 * fx_panel_layout or fx_panel_frame, then compares the returned rectangles and sizes with fixed
 * numbers and looks through the recorded drawing. Both functions have a compact and a wide form,
 * and an empty panel must give finite results and no drawing.
 */
#include "panels/kit/frames.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace brovane {
namespace {

// The member order matters: the target points at the recorder and the painter at the target, so
// each must exist before the next. For the same reason a Recorded must not be copied, as the copy
// would point into the original. The huge rectangle keeps clipping out of the way.
struct Recorded {
  PaintRecorder rec;
  PaintTarget target{nullptr, &rec, nullptr};
  Painter painter{&target, Rect{-1e6f, -1e6f, 1e6f, 1e6f}};
};

void expect_rect(const Rect& got, const Rect& want) {
  EXPECT_FLOAT_EQ(got.left, want.left);
  EXPECT_FLOAT_EQ(got.top, want.top);
  EXPECT_FLOAT_EQ(got.right, want.right);
  EXPECT_FLOAT_EQ(got.bottom, want.bottom);
}

TEST(PanelLayout, RowsOfKnobsUnderTheGraph) {
  struct Case {
    Rect panel;
    unsigned rows;
    Rect graph;
    Rect band;
    float knob;
    float row;
    bool wide;
  } cases[] = {
      {{0, 0, 600, 400}, 1, {8, 8, 592, 312}, {8, 320, 592, 392}, 30, 64, false},
      {{0, 0, 600, 400}, 2, {8, 8, 592, 234}, {8, 242, 592, 392}, 30, 71, false},
      {{0, 0, 780, 500}, 1, {12, 12, 768, 394}, {12, 402, 768, 488}, 44, 78, true},
      {{0, 0, 779, 500}, 1, {8, 8, 771, 412}, {8, 420, 771, 492}, 30, 64, false},
      {{10, 20, 1010, 620}, 2, {22, 32, 998, 422}, {22, 430, 998, 608}, 44, 85, true},
  };
  // In the first case the margin is 8, so the band ends at 392. It is one 64 px row plus 8 px tall
  // and starts at 320, and the graph stops 8 px above it, at 312. Two rows are 71 px each, so that
  // band is 2 * 71 + 8 = 150 px. The 780 by 500 panel takes the wide form with a margin of 12,
  // while 779 by 500 stays compact.
  for (const Case& c : cases) {
    Recorded r;
    const PanelLayout l = fx_panel_layout(r.painter, c.panel, c.rows);
    expect_rect(l.graph, c.graph);
    expect_rect(l.band, c.band);
    EXPECT_EQ(l.knob_size, c.knob);
    EXPECT_EQ(l.row_height, c.row);
    EXPECT_EQ(l.wide, c.wide);
    // The box: a fill, then a 1 px border inside, both with radius 4 over the band.
    const auto rects = r.rec.of_kind(DrawKind::Rect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0]->fill, Rgba::hex(0x202327));
    EXPECT_EQ(rects[1]->stroke.colour, Rgba::hex(0x0a0b0c));
    EXPECT_EQ(rects[1]->stroke.width, 1.0f);
    EXPECT_EQ(rects[1]->align, StrokeAlign::Inside);
    EXPECT_EQ(rects[0]->corners, CornerRadii(4.0f));
    expect_rect(rects[0]->rect, c.band);
  }
}

TEST(PanelFrame, LargeAndSmallKnobRows) {
  Recorded r;
  const PanelFrame f = fx_panel_frame(r.painter, {0, 0, 600, 400});
  expect_rect(f.graph, {8, 8, 592, 246});
  expect_rect(f.first_row, {8, 260, 592, 330});
  expect_rect(f.second_row, {8, 334, 592, 390});
  EXPECT_EQ(f.large_knob, 34.0f);
  EXPECT_EQ(f.small_knob, 23.0f);
  EXPECT_FALSE(f.wide);
  const auto paths = r.rec.of_kind(DrawKind::Path);
  ASSERT_EQ(paths.size(), 1u);  // the separator
  ASSERT_EQ(paths[0]->points.size(), 2u);
  // The line is inset 10 px from both ends of the rows. At y 331.5 a 1 px stroke covers exactly
  // one row of pixels, from 331 to 332.
  EXPECT_EQ(paths[0]->points[0], (Vec2{18, 331.5f}));
  EXPECT_EQ(paths[0]->points[1], (Vec2{582, 331.5f}));
  EXPECT_EQ(paths[0]->stroke.colour, Rgba::hex(0x2c3035));

  Recorded wide;
  const PanelFrame w = fx_panel_frame(wide.painter, {0, 0, 800, 500});
  EXPECT_TRUE(w.wide);
  EXPECT_EQ(w.large_knob, 54.0f);
  EXPECT_EQ(w.small_knob, 34.0f);
  // Worked up from the bottom: 500 less the margin of 12 is 488, less an inset of 2 is 486, and
  // the row is 67 px tall, so it starts at 419.
  expect_rect(w.second_row, {12, 488 - 2 - 67, 788, 486});
}

TEST(PanelFrame, EmptyPanelPaintsNothingAndStaysFinite) {
  // Both calls share one recorder, so the check on its operations covers both. Margins taken from
  // a panel of no size could turn a rectangle inside out, so only finite edges are asked for here.
  Recorded r;
  const PanelLayout l = fx_panel_layout(r.painter, {0, 0, 0, 0}, 1);
  const PanelFrame f = fx_panel_frame(r.painter, {0, 0, 0, 0});
  EXPECT_TRUE(r.rec.ops().empty());
  for (const Rect& x : {l.graph, l.band, f.graph, f.first_row, f.second_row}) {
    EXPECT_TRUE(std::isfinite(x.left) && std::isfinite(x.top) && std::isfinite(x.right) &&
                std::isfinite(x.bottom));
  }
}

}  // namespace
}  // namespace brovane
