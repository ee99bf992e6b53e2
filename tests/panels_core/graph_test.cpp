/*
 * Checks the drawing helpers for graphs: the dB and frequency grids, the mapping from frequency to
 * x, curves made from bins, mesh fills, and bars. Each test paints into a Recorded and reads back
 * the operations, so positions, colours and order are compared as numbers and no pixels are
 * rendered. Lines are told apart by their direction, and the labels are compared as text.
 * Degenerate input, such as a step of zero, an empty range, NaN or curves of unequal length, must
 * give a defined result or no drawing at all.
 */
#include "panels/kit/graph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace brovane::graph_test {
namespace {

// Made on first use and shared by all tests, so the fonts are set up once. The object is never
// deleted, so no destructor runs for it at exit.
const Fonts& test_fonts() {
  static const Fonts& fonts = *new Fonts(FontOptions{.scale = 1.0f, .system_fonts = true, .sizes = {8.0f, 8.5f}});
  return fonts;
}

// The recorder, target and painter point at one another in this order, so the order must stay and
// a Recorded must not be copied.
struct Recorded {
  PaintRecorder rec;
  PaintTarget target{nullptr, &rec, &test_fonts()};
  Painter painter{&target, Rect{-1e6f, -1e6f, 1e6f, 1e6f}};

  // Horizontal (y) or vertical (x) positions of the recorded one-segment lines.
  std::vector<float> lines(bool horizontal) const {
    std::vector<float> out;
    for (const DrawOp* op : rec.of_kind(DrawKind::Path)) {
      // A grid line has two points; longer paths are curves and are left out. Comparing the
      // coordinates exactly works because both ends of a grid line are given the same value.
      if (op->points.size() != 2) continue;
      if (horizontal && op->points[0].y == op->points[1].y) out.push_back(op->points[0].y);
      if (!horizontal && op->points[0].x == op->points[1].x) out.push_back(op->points[0].x);
    }
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const DrawOp* op : rec.of_kind(DrawKind::Text)) out.push_back(op->text);
    return out;
  }
};

TEST(DbGrid, LinesAtMultiplesBelowTheTopLabelled) {
  Recorded r;
  const Rect box{0, 0, 300, 660};  // 10 px per dB
  // The range of 66 dB over 660 px puts 0 dB at y 60 and -12 dB at y 180. Lines are drawn half a
  // pixel lower, at 60.5 and 180.5, so that a 1 px stroke fills one pixel row.
  paint_db_grid(r.painter, box, -60, 6, 12);
  // 0, -12 ... -48; low itself (-60) never gets a line.
  EXPECT_EQ(r.lines(true), (std::vector<float>{60.5f, 180.5f, 300.5f, 420.5f, 540.5f}));
  EXPECT_EQ(r.texts(), (std::vector<std::string>{"0", "-12", "-24", "-36", "-48"}));
  const auto paths = r.rec.of_kind(DrawKind::Path);
  EXPECT_EQ(paths[0]->stroke.colour, Rgba::hex(0x25282d));
  EXPECT_EQ(paths[1]->stroke.colour, Rgba::hex(0x1a1c20));
  const auto labels = r.rec.of_kind(DrawKind::Text);
  EXPECT_EQ(labels[0]->family, FontFamily::Monospace);
  EXPECT_EQ(labels[0]->font_size, 8.0f);
  EXPECT_FLOAT_EQ(labels[0]->rect.right, 296.0f);  // right-aligned at right - 4
  // The label is centred 6 px above its line, which is at 60.5.
  EXPECT_NEAR((labels[0]->rect.top + labels[0]->rect.bottom) / 2, 54.5f, 1e-3);
}

TEST(DbGrid, SkipsLinesNearTheEdgesAndDegenerateSteps) {
  Recorded r;
  // One px per dB puts 0 dB at y 0 and -96 dB at y 96. Both lie within 6 px of an edge and get no
  // line, while -90 dB at 90.5 is well inside.
  paint_db_grid(r.painter, {0, 0, 100, 100}, -100, 0, 6);  // 0 dB sits on the top edge
  const std::vector<float> ys = r.lines(true);
  ASSERT_FALSE(ys.empty());
  EXPECT_GT(ys.front(), 6.0f);
  EXPECT_TRUE(std::all_of(ys.begin(), ys.end(), [](float y) { return y > 6 && y < 94; }));
  // With a step of zero, below zero or NaN, a loop down the scale would never reach its end, so
  // nothing may be drawn. An empty range, tested below, has no scale to divide by.
  for (float step : {0.0f, -3.0f, NAN}) {
    Recorded none;
    paint_db_grid(none.painter, {0, 0, 100, 100}, -60, 0, step);
    EXPECT_TRUE(none.rec.ops().empty());
  }
  Recorded flat;
  paint_db_grid(flat.painter, {0, 0, 100, 100}, 0, 0, 6);
  EXPECT_TRUE(flat.rec.ops().empty());
}

TEST(FreqGrid, DecadesAndMultiplesWithLabelsByWidth) {
  Recorded narrow;
  paint_freq_grid(FreqAxis{{0, 0, 250, 100}, 20, 20000}, narrow.painter);
  // 30..90, 100..900, 1000..9000, 10000: 20 and 20000 are not strictly inside.
  EXPECT_EQ(narrow.lines(false).size(), 7u + 9u + 9u + 1u);
  // 10k sits within 26 px of the right edge on 250 px: no label.
  EXPECT_EQ(narrow.texts(), (std::vector<std::string>{"100", "1k"}));

  Recorded wide;
  // Three decades over 300 px put 10k about 30.1 px from the right edge, far enough for a label.
  // On the 250 px axis above the distance is about 25.1 px, just under the limit of 26.
  paint_freq_grid(FreqAxis{{0, 0, 300, 100}, 20, 20000}, wide.painter);
  const std::vector<std::string> t = wide.texts();
  for (const char* want : {"50", "100", "200", "500", "1k", "2k", "5k", "10k"}) {
    EXPECT_NE(std::find(t.begin(), t.end(), want), t.end()) << want;
  }
  for (const char* absent : {"20", "30", "300", "3k"}) {  // 3x only above 520 px
    EXPECT_EQ(std::find(t.begin(), t.end(), absent), t.end()) << absent;
  }

  Recorded top;
  paint_freq_grid(FreqAxis{{0, 0, 300, 100}, 5000, 24000}, top.painter);
  EXPECT_EQ(top.lines(false).size(), 4u + 1u + 1u);  // 6k..9k, 10k, 20k
  EXPECT_EQ(top.texts(), (std::vector<std::string>{"10k", "20k"}));

  Recorded wider;
  paint_freq_grid(FreqAxis{{0, 0, 600, 100}, 20, 20000}, wider.painter);
  const std::vector<std::string> t2 = wider.texts();
  EXPECT_NE(std::find(t2.begin(), t2.end(), "300"), t2.end());
  EXPECT_EQ(std::find(t2.begin(), t2.end(), "400"), t2.end());
}

TEST(FreqAxis, LogPositionsAndDegenerateAxes) {
  const FreqAxis axis{{100, 0, 400, 10}, 20, 20000};
  EXPECT_FLOAT_EQ(axis.x_of(20), 100);
  EXPECT_FLOAT_EQ(axis.x_of(20000), 400);
  // The argument is the geometric mean of the limits, sqrt(20 * 20000), so on a log scale it falls
  // halfway between 100 and 400.
  EXPECT_NEAR(axis.x_of(632.455532), 250, 1e-3);
  // A lower limit of 0 has no logarithm, and equal limits leave no span to divide by. Both axes
  // answer with the left edge.
  EXPECT_FLOAT_EQ((FreqAxis{{5, 0, 50, 10}, 0, 100}).x_of(10), 5);
  EXPECT_FLOAT_EQ((FreqAxis{{5, 0, 50, 10}, 100, 100}).x_of(10), 5);
}

TEST(CurvePoints, OnePointPerBinCentredInItsColumn) {
  const float bins[] = {-100, -60, -30, 0, 12};
  // Five bins over 100 px make columns 20 px wide with centres at 10, 30, 50, 70 and 90. A value
  // of -30 is halfway from -60 to 0 and lands at y 25. The value -100 is held at 2 % of the height
  // below the box, 50 * 1.02 = 51, so it stays out of view without running far away.
  const std::vector<Vec2> pts = curve_points(bins, {0, 0, 100, 50}, -60, 0);
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_FLOAT_EQ(pts[0].x, 10);
  EXPECT_FLOAT_EQ(pts[4].x, 90);
  EXPECT_FLOAT_EQ(pts[0].y, 51);  // far below low: 2 % under the bottom
  EXPECT_FLOAT_EQ(pts[1].y, 50);
  EXPECT_FLOAT_EQ(pts[2].y, 25);
  EXPECT_FLOAT_EQ(pts[3].y, 0);
  EXPECT_FLOAT_EQ(pts[4].y, 0);  // above high: held at the top
  EXPECT_TRUE(curve_points({}, {0, 0, 100, 50}, -60, 0).empty());
}

TEST(MeshFills, ColumnsOfTwoTrianglesBetweenCurveAndBaseline) {
  Recorded r;
  const Vec2 curve[] = {{0, 10}, {10, 20}, {20, 5}};
  const Rgba top = Rgba::hex(0x4fb3c8);
  const Rgba bottom = Rgba::transparent();
  // Vertices come in pairs, the curve point at the even index and the baseline point below it at
  // the odd one, so three points give six vertices. The column starting at vertex 2 uses triangles
  // 2, 3, 4 and 3, 5, 4. Colours follow the same pairs, which gives the vertical fade.
  fill_under_curve(r.painter, curve, 40, top, bottom);
  const auto meshes = r.rec.of_kind(DrawKind::Mesh);
  ASSERT_EQ(meshes.size(), 1u);
  const DrawOp& m = *meshes[0];
  ASSERT_EQ(m.vertices.size(), 6u);
  EXPECT_EQ(m.vertices[2].pos, (Vec2{10, 20}));
  EXPECT_EQ(m.vertices[3].pos, (Vec2{10, 40}));
  EXPECT_EQ(m.vertices[2].colour, top);
  EXPECT_EQ(m.vertices[3].colour, bottom);
  EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));

  Recorded none;
  // One point has no column to fill, so nothing is drawn. Curves of different lengths, below,
  // can't be paired and are refused as a whole.
  fill_under_curve(none.painter, std::span(curve, 1), 40, top, bottom);
  const Vec2 lower[] = {{0, 30}, {10, 30}};
  fill_between_curves(none.painter, curve, lower, top);  // lengths differ
  EXPECT_TRUE(none.rec.ops().empty());

  Recorded band;
  const Vec2 upper2[] = {{0, 10}, {10, 12}};
  fill_between_curves(band.painter, upper2, lower, top);
  ASSERT_EQ(band.rec.of_kind(DrawKind::Mesh).size(), 1u);
  // Here the odd vertices come from the lower curve instead of a flat baseline.
  EXPECT_EQ(band.rec.of_kind(DrawKind::Mesh)[0]->vertices[1].pos, (Vec2{0, 30}));
}

TEST(Bars, BipolarBarFromTheCentre) {
  struct Case {
    float value;
    float left, right;
    Rgba colour;
  };
  const Rgba neg = Rgba::hex(0xe06a4a), pos = Rgba::hex(0x4fb3c8);
  const Case cases[] = {
      {0, 50, 50, pos}, {2, 50, 99, pos}, {-0.5f, 25.5f, 50, neg}, {NAN, 50, 50, pos},
  };
  // A 1 px border leaves 98 px inside, so each half is 49 px. The value is held to -1..1: 2 counts
  // as 1 and ends at 50 + 49 = 99, and -0.5 starts at 50 - 24.5 = 25.5. NaN gives a bar of no
  // width at the centre.
  for (const Case& c : cases) {
    Recorded r;
    bipolar_bar(r.painter, {0, 0, 100, 10}, c.value, neg, pos);
    const auto rects = r.rec.of_kind(DrawKind::Rect);
    ASSERT_EQ(rects.size(), 3u);  // background, bar, border
    EXPECT_FLOAT_EQ(rects[1]->rect.left, c.left) << c.value;
    EXPECT_FLOAT_EQ(rects[1]->rect.right, c.right) << c.value;
    EXPECT_EQ(rects[1]->rect.top, 1.0f);
    EXPECT_EQ(rects[1]->rect.bottom, 9.0f);
    // The bar for NaN has no width, so its colour can't be seen and isn't fixed by the test.
    if (!std::isnan(c.value)) {
      EXPECT_EQ(rects[1]->fill, c.colour);
    }
  }
}

TEST(Bars, MeterBarTicksAndFill) {
  struct Case {
    float value, maximum;
    std::size_t ticks;
    bool filled;
    float fill_bottom;
  } cases[] = {
      {9, 18, 5, true, 1 + 49}, {6, 24, 3, true, 1 + 24.5f}, {0.1f, 24, 3, false, 0},
      {48, 24, 3, true, 1 + 98}, {5, 0, 0, false, 0},
  };
  // The fill grows down from the top inside a 1 px border. A value of 6 out of 24 covers a quarter
  // of the 98 px, so it ends at 1 + 24.5. A value above the maximum fills the whole bar. At 0.1
  // the fill would be about 0.4 px and is left out, and a maximum of 0 gives neither ticks nor
  // fill.
  for (const Case& c : cases) {
    Recorded r;
    draw_meter_bar(r.painter, {0, 0, 10, 100}, c.value, c.maximum, Rgba::hex(0xe06a4a));
    EXPECT_EQ(r.rec.of_kind(DrawKind::Path).size(), c.ticks) << c.maximum;
    const auto rects = r.rec.of_kind(DrawKind::Rect);
    // Without a fill only the background and the border remain, and index 1 is then the border.
    // That is why the fill is looked at only when it is expected.
    ASSERT_EQ(rects.size(), c.filled ? 3u : 2u) << c.value;
    if (c.filled) {
      EXPECT_FLOAT_EQ(rects[1]->rect.bottom, c.fill_bottom);
    }
  }
}

}  // namespace
}  // namespace brovane::graph_test
