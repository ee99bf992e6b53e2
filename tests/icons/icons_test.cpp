// The icon painter on a recording painter: unit and stroke scaling, arcs, corner
// radii, the glyphs' extent, shared drawings and the device marks' squares.
#include "panels/icons/icons.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

#include "panels/icons/arcs.hpp"

namespace brovane {
namespace {

// Icons are painted into a recorder, and the recorded operations are then checked point by point.
// The helper paint() makes a new Recording for each call, so no state passes from one drawing to
// the next and two drawings can be compared operation by operation. A 20 by 20 rectangle gives a
// unit of 1, so the tests can read design offsets from the centre straight out of the recorded
// points. The name and arc_points tests work without the painter.
constexpr float kPi = std::numbers::pi_v<float>;

// Member order matters: target holds the address of rec, and p that of target, so each must be
// constructed after the one it points to. A copy would still point into its source.
struct Recording {
  PaintRecorder rec;
  PaintTarget target{nullptr, &rec, nullptr};
  Painter p{&target, {-100, -100, 500, 500}};
};

std::vector<DrawOp> paint(Icon icon, const Rect& r, Rgba colour = Rgba::hex(0xd9dce1)) {
  Recording rec;
  paint_icon(rec.p, r, icon, colour);
  return rec.rec.ops();
}

Icon icon_at(std::size_t i) { return static_cast<Icon>(i); }

TEST(IconPenTest, UnitAndStrokeFollowTheRectangle) {
  struct Case {
    Rect r;
    float unit, stroke;
  } cases[] = {
      {{0, 0, 20, 20}, 1.0f, 1.5f},  {{0, 0, 12, 12}, 0.75f, 1.2f}, {{0, 0, 30, 30}, 1.5f, 2.2f},
      {{0, 0, 64, 64}, 1.5f, 2.2f},  {{0, 0, 40, 20}, 1.0f, 1.5f},  {{0, 0, 16, 16}, 0.8f, 1.2f},
      {{0, 0, 24, 24}, 1.2f, 1.8f},
  };
  // The cases fit a unit of shorter side / 20 held within 0.75 to 1.5, and a stroke of 1.5 units
  // held within 1.2 to 2.2. For 12 px, 12 / 20 = 0.6 is raised to 0.75, and 1.5 x 0.75 = 1.125 is
  // raised to 1.2.
  for (const Case& c : cases) {
    EXPECT_NEAR(icon_unit(c.r), c.unit, 1e-6) << c.r.width();
    EXPECT_NEAR(icon_stroke_width(icon_unit(c.r)), c.stroke, 1e-6) << c.r.width();
  }
  // Every stroked element of a glyph uses the pen's width.
  for (const DrawOp& op : paint(Icon::help, {0, 0, 12, 12})) {
    if (op.stroke.width > 0.0f) {
      EXPECT_EQ(op.stroke.width, 1.2f);
    }
  }
}

TEST(IconPainter, AWiderRectangleDrawsTheSameGlyphAroundItsCentre) {
  for (std::size_t i = 0; i < kIconCount; ++i) {
    // Both rectangles have a shorter side of 20, so the scale is equal and only the centre moves,
    // from x = 10 to x = 20. That is the 10 added to the expected x below.
    const std::vector<DrawOp> square = paint(icon_at(i), {0, 0, 20, 20});
    const std::vector<DrawOp> wide = paint(icon_at(i), {0, 0, 40, 20});
    ASSERT_EQ(square.size(), wide.size()) << icon_name(icon_at(i));
    for (std::size_t k = 0; k < square.size(); ++k) {
      ASSERT_EQ(square[k].points.size(), wide[k].points.size());
      for (std::size_t j = 0; j < square[k].points.size(); ++j) {
        EXPECT_NEAR(wide[k].points[j].x, square[k].points[j].x + 10.0f, 1e-4) << icon_name(icon_at(i));
        EXPECT_NEAR(wide[k].points[j].y, square[k].points[j].y, 1e-4) << icon_name(icon_at(i));
      }
      EXPECT_NEAR(wide[k].rect.left, square[k].rect.left + 10.0f, 1e-4) << icon_name(icon_at(i));
      EXPECT_EQ(wide[k].radius, square[k].radius);
    }
  }
}

TEST(IconPainter, GlyphsStayOnTheirGridAndMarksInTheirSquare) {
  // Glyphs are designed on 20 units around the centre: nothing reaches past 10 units
  // (plus half a stroke). The marks get the square of side min(w, h) + 2.
  const Rect r{100, 100, 140, 140};  // unit 1.5, stroke 2.2
  const Vec2 c = r.center();
  for (std::size_t i = 0; i < kIconCount; ++i) {
    const Icon icon = icon_at(i);
    const bool mark = icon == Icon::glorn_mark || icon == Icon::kesh_mark;
    // Half the mark's square is (40 + 2) / 2 = 21 px; a glyph gets 10 units of 1.5 px, so 15 px.
    const float reach = mark ? 21.0f : 10.0f * 1.5f;
    const std::vector<DrawOp> ops = paint(icon, r);
    EXPECT_EQ(ops.empty(), icon == Icon::kesh_mark) << icon_name(icon);
    const bool dims = icon == Icon::step_grid || icon == Icon::step_grid_2;
    for (const DrawOp& op : ops) {
      EXPECT_LE(std::max(std::fabs(op.rect.left - c.x), std::fabs(op.rect.right - c.x)), reach) << icon_name(icon);
      EXPECT_LE(std::max(std::fabs(op.rect.top - c.y), std::fabs(op.rect.bottom - c.y)), reach) << icon_name(icon);
      if (mark) continue;
      // One colour for fills and strokes (the step grids' dim cells aside), strokes 2.2 px.
      const Rgba colour = Rgba::hex(0xd9dce1);
      EXPECT_TRUE(op.fill.a == 0 || op.fill == colour || dims) << icon_name(icon);
      if (op.stroke.width > 0.0f) {
        EXPECT_EQ(op.stroke.colour, colour) << icon_name(icon);
        EXPECT_EQ(op.stroke.width, 2.2f) << icon_name(icon);
      }
    }
  }
}

TEST(IconPainter, ArcSegmentCounts) {
  // Four segments per radian of sweep, rounded up, and at least 3: 4 x 0.5 = 2 is raised to 3. The
  // second arc runs backwards; its 4 x 0.6 = 2.4 also gives 3, so direction does not matter.
  EXPECT_EQ(icon_arc_segments(0.0f, 0.5f), 3u);
  EXPECT_EQ(icon_arc_segments(0.2f, -0.4f), 3u);
  EXPECT_EQ(icon_arc_segments(-27.0f * kPi / 180.0f, 243.0f * kPi / 180.0f), 19u);  // ceil(4 x 4.71)
  const std::vector<DrawOp> refresh = paint(Icon::refresh, {0, 0, 20, 20});
  ASSERT_EQ(refresh.size(), 2u);
  ASSERT_EQ(refresh[0].points.size(), 20u);
  const Vec2 c{10, 10};
  EXPECT_NEAR(std::atan2(refresh[0].points.front().y - c.y, refresh[0].points.front().x - c.x), -27.0f * kPi / 180.0f, 1e-4);
  EXPECT_NEAR((refresh[0].points.back() - c).length(), 5.0f, 1e-4);
  // redo runs its arc downward from 270 degrees to 72.
  const std::vector<DrawOp> redo = paint(Icon::redo, {0, 0, 20, 20});
  const Vec2 rc{9.5f, 11.5f};
  // atan2 returns angles from -pi to pi, so the start at 270 degrees reads as -90, which is -0.5
  // pi.
  EXPECT_NEAR(std::atan2(redo[0].points.front().y - rc.y, redo[0].points.front().x - rc.x), -0.5f * kPi, 1e-4);
  EXPECT_NEAR(std::atan2(redo[0].points.back().y - rc.y, redo[0].points.back().x - rc.x), 72.0f * kPi / 180.0f, 1e-4);
}

TEST(IconPainter, CornerRadiiInWholePixels) {
  struct Case {
    Icon icon;
    float size;
    std::size_t op;
    float radius;
  } cases[] = {
      {Icon::step_grid, 15, 0, 0.0f},   // full cell at unit 0.75: round(0.375) = 0
      {Icon::step_grid, 15, 1, 1.0f},   // dim cell: 1 px
      {Icon::step_grid, 30, 0, 1.0f},   // round(0.75)
      {Icon::sliders, 15, 1, 0.0f},
      {Icon::sliders, 30, 1, 1.0f},
      {Icon::piano, 15, 0, 1.0f},       // round(0.75)
      {Icon::piano, 30, 0, 2.0f},       // round(1.5)
      {Icon::stop, 20, 0, 1.0f},
      {Icon::microphone, 30, 0, 4.0f},  // round(2.5 x 1.5) = round(3.75)
  };
  // op is a position in drawing order, so reordering a glyph's elements breaks these rows even if
  // the picture stays the same.
  for (const Case& c : cases) {
    const std::vector<DrawOp> ops = paint(c.icon, {0, 0, c.size, c.size});
    ASSERT_LT(c.op, ops.size());
    EXPECT_EQ(ops[c.op].corners, CornerRadii(c.radius)) << icon_name(c.icon) << " at " << c.size;
  }
}

TEST(IconPainter, StepGridCellsAndDimColour) {
  const Rgba white = Rgba::hex(0xffffff);
  const std::vector<DrawOp> ops = paint(Icon::step_grid, {0, 0, 20, 20}, white);
  ASSERT_EQ(ops.size(), 12u);
  const char* pattern = "#..#.#..#.##";
  // The pattern reads row by row, four cells each, so operation i is row i / 4, column i % 4. In
  // white, a dim cell has all four premultiplied channels at 89, about 35 percent of 255.
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(ops[i].fill, pattern[i] == '#' ? white : Rgba::premultiplied(89, 89, 89, 89)) << i;
  }
  // Row 1, column 2: from (-6.2 + 6.8, -5 + 3.6), 2.4 by 2.6.
  EXPECT_NEAR(ops[6].rect.left, 10.6f, 1e-4);
  EXPECT_NEAR(ops[6].rect.top, 8.6f, 1e-4);
  EXPECT_NEAR(ops[6].rect.width(), 2.4f, 1e-4);
  EXPECT_NEAR(ops[6].rect.height(), 2.6f, 1e-4);
}

TEST(IconPainter, SharedDrawingsAndTheStar) {
  const std::pair<Icon, Icon> same[] = {
      {Icon::step_grid, Icon::step_grid_2}, {Icon::piano, Icon::piano_2}, {Icon::sparkle, Icon::sparkle_2}};
  for (const auto& [a, b] : same) {
    const std::vector<DrawOp> x = paint(a, {0, 0, 20, 20});
    const std::vector<DrawOp> y = paint(b, {0, 0, 20, 20});
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i].points, y[i].points);
  }
  const std::vector<DrawOp> star = paint(Icon::star, {-10, -10, 10, 10});
  ASSERT_EQ(star.size(), 1u);
  ASSERT_EQ(star[0].points.size(), 10u);
  EXPECT_TRUE(star[0].closed || star[0].fill.a == 0);
  // Tips and notches alternate around (0, 0.5) with radii 6.5 and 2.9, in steps of 36 degrees from
  // the top. Point 2, at 72 degrees: x = 6.5 x sin 72 = 6.18, y = 0.5 - 6.5 x cos 72 = -1.51.
  const Vec2 want[] = {{0, -6}, {1.7f, -1.85f}, {6.18f, -1.51f}, {2.76f, 1.4f}, {3.82f, 5.76f}, {0, 3.4f}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(star[0].points[i].x, want[i].x, 0.01) << i;
    EXPECT_NEAR(star[0].points[i].y, want[i].y, 0.01) << i;
  }
  const std::vector<DrawOp> filled = paint(Icon::star_filled, {-10, -10, 10, 10});
  ASSERT_EQ(filled.size(), 10u);
  for (const DrawOp& t : filled) {
    ASSERT_EQ(t.points.size(), 3u);
    EXPECT_NEAR(t.points[0].y, 0.5f, 1e-5);
  }
  // The sparkle's big vertical diamond.
  const std::vector<DrawOp> sparkle = paint(Icon::sparkle, {-10, -10, 10, 10});
  ASSERT_EQ(sparkle.size(), 4u);
  const Vec2 diamond[] = {{-1.5f, -5}, {0.04f, 0.5f}, {-1.5f, 6}, {-3.04f, 0.5f}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(sparkle[0].points[i].x, diamond[i].x, 1e-4);
    EXPECT_NEAR(sparkle[0].points[i].y, diamond[i].y, 1e-4);
  }
}

TEST(IconPainter, MarksGetTheSquareAroundTheCentre) {
  // Glorn's outer ring: radius 0.455 of the square's side, around the rectangle's centre.
  const std::vector<DrawOp> glorn = paint(Icon::glorn_mark, {0, 0, 40, 20});
  ASSERT_FALSE(glorn.empty());
  const DrawOp& ring = glorn[0];
  ASSERT_TRUE(ring.closed);
  float lo = 1e9f, hi = -1e9f;
  // If both the smallest and the largest distance equal the radius, the whole ring lies on the
  // circle. The side is min(40, 20) + 2 = 22, so the radius is 0.455 x 22 = 10.01.
  for (Vec2 q : ring.points) {
    const float d = (q - Vec2{20, 10}).length();
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  EXPECT_NEAR(lo, 0.455f * 22.0f, 1e-3);
  EXPECT_NEAR(hi, 0.455f * 22.0f, 1e-3);
  EXPECT_EQ(ring.points.size(), 24u);  // clamp(11, 24, 96) points
  EXPECT_TRUE(paint(Icon::kesh_mark, {0, 0, 40, 20}).empty());
}

TEST(IconNames, AllFiftySix) {
  std::set<std::string> names;
  // The set drops duplicates, so a size of 56 proves that no two icons share a name.
  for (std::size_t i = 0; i < kIconCount; ++i) names.emplace(icon_name(icon_at(i)));
  EXPECT_EQ(names.size(), 56u);
  EXPECT_EQ(icon_name(Icon::play), "play");
  EXPECT_EQ(icon_name(Icon::glorn_mark), "glorn_mark");
  EXPECT_EQ(icon_name(Icon::chevron_down_bar), "chevron_down_bar");
  EXPECT_EQ(static_cast<int>(Icon::chevron_down_bar), 55);
}

TEST(ArcPoints, RangesOfAnArc) {
  // The last three arguments are the segment count and the first and last point index, both
  // included. Half a turn in 4 segments puts point k at k x 45 degrees, so point 2 is (10 + 0, 20
  // + 5).
  const std::vector<Vec2> whole = arc_points(10, 20, 5, 0.0f, kPi, 4, 0, 4);
  ASSERT_EQ(whole.size(), 5u);
  EXPECT_NEAR(whole.front().x, 15.0f, 1e-5);
  EXPECT_NEAR(whole.front().y, 20.0f, 1e-5);
  EXPECT_NEAR(whole[2].x, 10.0f, 1e-5);
  EXPECT_NEAR(whole[2].y, 25.0f, 1e-5);  // a quarter turn on is straight down
  EXPECT_NEAR(whole.back().x, 5.0f, 1e-5);
  const std::vector<Vec2> part = arc_points(10, 20, 5, 0.0f, kPi, 4, 1, 2);
  ASSERT_EQ(part.size(), 2u);
  EXPECT_NEAR(part[0].x, whole[1].x, 1e-6);
  EXPECT_NEAR(part[1].y, whole[2].y, 1e-6);
  // A first index past the last gives no points, and neither does a segment count of 0, although
  // its index range 0 to 0 would hold one.
  EXPECT_TRUE(arc_points(10, 20, 5, 0.0f, kPi, 4, 3, 2).empty());
  EXPECT_TRUE(arc_points(10, 20, 5, 0.0f, kPi, 0, 0, 0).empty());
}

}  // namespace
}  // namespace brovane
