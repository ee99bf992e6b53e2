/*
 * Draws small icons from lines, arcs and filled shapes laid out on a grid of units around the
 * centre of a rectangle, with y pointing down. paint_icon makes one IconPen, which takes its scale
 * and stroke width from the rectangle, and the switch then calls the pen's methods or shared glyph
 * helpers with grid coordinates. The two stars hand mapped points straight to the Painter, and two
 * marks go to painters of their own. Painting keeps no state between calls.
 */
#include "panels/icons/icons.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "panels/icons/arcs.hpp"
#include "panels/icons/glorn_mark.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/marks.hpp"

namespace brovane {

namespace {

constexpr float kIconsPi = std::numbers::pi_v<float>;

constexpr float deg(float d) { return d * kIconsPi / 180.0f; }

// Must stay in the order of the Icon values, since icon_name uses the value as the index. A name
// left out would shift the later ones and leave an empty view at the end.
constexpr std::string_view kNames[kIconCount] = {
    "play",        "stop",         "record",      "to_start",      "refresh",    "metronome",  "undo",
    "redo",        "pointer",      "region",      "join",          "pencil",     "none",       "zoom_in",
    "bars",        "piano",        "basket",      "merge",         "oscillator", "dial",       "boxes",
    "step_grid",   "eq_curve",     "graph",       "broadcast",     "folder",     "save",       "upload",
    "search",      "star",         "star_filled", "plus",          "cross",      "chevron_right",
    "microphone",  "speaker",      "step_grid_2", "keyboard",      "corners",    "help",       "sparkle",
    "sliders",     "egg",          "bolt",        "glorn_mark",    "waves",      "beads",      "kesh_mark",
    "piano_2",     "sparkle_2",    "folder_wave", "download",      "plug",       "window",     "expand",
    "chevron_down_bar",
};

std::vector<Vec2> mapped(const IconPen& pen, std::initializer_list<Vec2> pts) {
  std::vector<Vec2> out;
  out.reserve(pts.size());
  for (Vec2 q : pts) out.push_back(pen.at(q));
  return out;
}

// ---- Glyphs shared by several icons.

void magnifier(const IconPen& pen) {
  pen.circle(-1.2f, -1.2f, 4.3f);
  // The rim reaches -1.2 + 4.3 * 0.707 = 1.84 on the diagonal, so a handle starting at 2 touches
  // it within the stroke width.
  pen.line({2.0f, 2.0f}, {6.0f, 6.0f});
}

void folder_outline(const IconPen& pen) {
  pen.icon_polygon_outline({{-6.5f, -4.5f}, {-2.0f, -4.5f}, {-0.5f, -2.5f}, {6.5f, -2.5f}, {6.5f, 5.0f}, {-6.5f, 5.0f}});
}

void piano(const IconPen& pen) {
  pen.icon_rect_outline(-6.5f, -5.0f, 6.5f, 5.0f, 1.0f);  // corner radius round(k) px
  pen.line({-2.2f, -5.0f}, {-2.2f, 5.0f});
  pen.line({2.2f, -5.0f}, {2.2f, 5.0f});
  // Each black key is centred on a divider: -3.4 to -1.0 has its middle at -2.2.
  pen.rect_fill_px(-3.4f, -5.0f, -1.0f, 0.5f, 0.0f, pen.colour);
  pen.rect_fill_px(1.0f, -5.0f, 3.4f, 0.5f, 0.0f, pen.colour);
}

void step_grid(const IconPen& pen) {
  static constexpr const char* kRows[3] = {"#..#", ".#..", "#.##"};
  const Rgba dim = at_alpha(pen.colour, 89);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      // Cells of 2.4 by 2.6 units at steps of 3.4 and 3.6 leave gaps of one unit; the columns span
      // -6.2 to 6.4.
      const float x = -6.2f + 3.4f * static_cast<float>(col);
      const float y = -5.0f + 3.6f * static_cast<float>(row);
      const bool full = kRows[row][col] == '#';
      // Full cells take a corner radius that follows the scale (0 px at 0.75, 1 px at 1), while
      // dim cells keep a fixed 1 px.
      pen.rect_fill_px(x, y, x + 2.4f, y + 2.6f, full ? pen.radius_px(0.5f) : 1.0f, full ? pen.colour : dim);
    }
  }
}

// A four-pointed star of two thin filled diamonds, half-width 0.28 x radius.
void four_point_star(const IconPen& pen, float cx, float cy, float r) {
  const float h = 0.28f * r;
  // The star is concave, so it is filled as two crossing convex diamonds. A radius of 5.5 gives
  // arms 1.54 units to each side at their widest.
  pen.icon_fill_poly({{cx, cy - r}, {cx + h, cy}, {cx, cy + r}, {cx - h, cy}});
  pen.icon_fill_poly({{cx - r, cy}, {cx, cy - h}, {cx + r, cy}, {cx, cy + h}});
}

void sparkle(const IconPen& pen) {
  four_point_star(pen, -1.5f, 0.5f, 5.5f);
  four_point_star(pen, 4.5f, -4.5f, 2.6f);
}

// Ten points alternating between radius 6.5 and 2.9 around (0, 0.5), the first at the top.
std::array<Vec2, 10> star_points() {
  std::array<Vec2, 10> pts{};
  for (int i = 0; i < 10; ++i) {
    const float a = deg(-90.0f + 36.0f * static_cast<float>(i));
    const float r = i % 2 == 0 ? 6.5f : 2.9f;
    pts[static_cast<std::size_t>(i)] = {r * std::cos(a), 0.5f + r * std::sin(a)};
  }
  return pts;
}

// The square for the marks is 1 px larger on each side than the rectangle's shorter side, so 20 by
// 30 gives 22. It does not go through icon_unit, so the marks keep growing with the rectangle
// where other icons stop.
Rect mark_square(const IconPen& pen, const Rect& rect) {
  const float side = std::min(rect.width(), rect.height()) + 2.0f;
  return Rect::from_center_size(pen.c, {side, side});
}

}  // namespace

std::string_view icon_name(Icon icon) {
  const auto i = static_cast<std::size_t>(icon);
  // A value beyond the table gives an empty view instead of a read past its end.
  return i < kIconCount ? kNames[i] : std::string_view();
}

// Pixels per grid unit, 1 for a 20 px square. The limits apply below 15 px and above 30 px: a 12
// px box gets 0.75 instead of 0.6, so its icon fills more of the box, and a 60 px box gets 1.5, so
// its icon stays small in the middle.
float icon_unit(const Rect& rect) { return std::clamp(std::min(rect.width(), rect.height()) / 20.0f, 0.75f, 1.5f); }

float icon_stroke_width(float unit) { return std::clamp(1.5f * unit, 1.2f, 2.2f); }

// w is computed from k, so the class must declare k before w: members are initialised in the order
// of their declaration, not of this list. The pen keeps a pointer to the painter and must not
// outlive it.
IconPen::IconPen(Painter& p, const Rect& rect, Rgba col)
    : painter(&p), c(rect.center()), k(icon_unit(rect)), w(icon_stroke_width(k)), colour(col) {}

float IconPen::radius_px(float r) const { return std::clamp(std::round(r * k), 0.0f, 255.0f); }

// Takes computed points in grid units. The line stays open, so a closed shape has to repeat its
// first point, as the egg's shell does.
void IconPen::icon_polyline(std::span<const Vec2> pts) const {
  std::vector<Vec2> out;
  out.reserve(pts.size());
  for (Vec2 q : pts) out.push_back(at(q));
  painter->polyline(out, Stroke{w, colour});
}

void IconPen::icon_polyline(std::initializer_list<Vec2> pts) const {
  painter->polyline(mapped(*this, pts), Stroke{w, colour});
}

void IconPen::icon_polygon_outline(std::initializer_list<Vec2> pts) const {
  painter->closed_path(mapped(*this, pts), Rgba::transparent(), Stroke{w, colour});
}

// The outlines passed in are convex; concave shapes such as the pointer and the speaker come as
// several pieces. Keep to that when adding icons.
void IconPen::icon_fill_poly(std::initializer_list<Vec2> pts) const {
  painter->closed_path(mapped(*this, pts), colour, Stroke{});
}

void IconPen::icon_rect_outline(float x0, float y0, float x1, float y1, float r) const {
  const Vec2 a = at(x0, y0);
  const Vec2 b = at(x1, y1);
  // The stroke is centred on the edge, so half its width lies outside the given corners.
  painter->rect_stroke({a.x, a.y, b.x, b.y}, radius_px(r), Stroke{w, colour}, StrokeAlign::Centre);
}

void IconPen::icon_rect_fill(float x0, float y0, float x1, float y1, float r) const {
  rect_fill_px(x0, y0, x1, y1, radius_px(r), colour);
}

void IconPen::icon_circle_outline(float r) const { circle(0.0f, 0.0f, r); }

// The angles may run in either direction, since the segment count uses only the size of their
// difference. Asking for points 0 to n gives n + 1 points, both ends included.
void IconPen::icon_arc(float cx, float cy, float r, float a0, float a1) const {
  const std::uint32_t n = icon_arc_segments(a0, a1);
  painter->polyline(icon_arc_points(*this, cx, cy, r, a0, a1, n, 0, n), Stroke{w, colour});
}

void IconPen::line(Vec2 a, Vec2 b) const { painter->line_segment(at(a), at(b), Stroke{w, colour}); }

void IconPen::circle(float cx, float cy, float r) const { painter->circle_stroke(at(cx, cy), r * k, Stroke{w, colour}); }

// Circle radii scale without rounding, unlike the corner radii from radius_px.
void IconPen::disc(float cx, float cy, float r) const { painter->circle_filled(at(cx, cy), r * k, colour); }

// The corners are in grid units but the radius is in pixels, so callers that want it to scale pass
// it through radius_px first. The fill may differ from the pen's colour, as for the dim cells of
// step_grid.
void IconPen::rect_fill_px(float x0, float y0, float x1, float y1, float radius, Rgba fill) const {
  const Vec2 a = at(x0, y0);
  const Vec2 b = at(x1, y1);
  painter->rect_filled({a.x, a.y, b.x, b.y}, radius, fill);
}

std::uint32_t icon_arc_segments(float a0, float a1) {
  // Four segments per radian, whatever the radius: 270 degrees is 4.712 radians, and 18.85 rounds
  // up to 19.
  const float n = std::ceil(4.0f * std::fabs(a1 - a0));
  // The range test comes before the cast because converting NaN or a value too large for the
  // integer is undefined. Those cases and very short arcs get 3 segments.
  return std::max<std::uint32_t>(n > 0.0f && n < 4096.0f ? static_cast<std::uint32_t>(n) : 3u, 3u);
}

std::vector<Vec2> icon_arc_points(const IconPen& pen, float cx, float cy, float r, float a0, float a1,
                                  std::uint32_t n, std::uint32_t i0, std::uint32_t i1) {
  // The arc is computed in grid units first and each point is mapped afterwards, so cx, cy and r
  // are in the same units as the rest of the icon.
  std::vector<Vec2> pts = arc_points(cx, cy, r, a0, a1, n, i0, i1);
  for (Vec2& q : pts) q = pen.at(q);
  return pts;
}

void paint_icon(Painter& p, const Rect& rect, Icon icon, Rgba colour) {
  const IconPen pen(p, rect, colour);
  // There is no default case, so a value that matches no icon draws nothing.
  switch (icon) {
    case Icon::play:
      pen.icon_fill_poly({{-4.0f, -5.5f}, {5.5f, 0.0f}, {-4.0f, 5.5f}});
      break;
    case Icon::stop:
      pen.icon_rect_fill(-4.5f, -4.5f, 4.5f, 4.5f, 1.0f);
      break;
    case Icon::record:
      pen.disc(0.0f, 0.0f, 5.0f);
      break;
    case Icon::to_start:
      pen.icon_rect_fill(-5.5f, -5.0f, -3.5f, 5.0f, 0.0f);
      pen.icon_fill_poly({{5.0f, -5.0f}, {-3.0f, 0.0f}, {5.0f, 5.0f}});
      break;
    case Icon::refresh:
      // Runs clockwise through the bottom and leaves a gap of 90 degrees at the top, where the
      // arrow head sits.
      pen.icon_arc(0.0f, 0.0f, 5.0f, deg(-27.0f), deg(243.0f));
      pen.icon_fill_poly({{1.2f, -7.6f}, {5.4f, -4.6f}, {0.6f, -2.6f}});
      break;
    case Icon::metronome:
      pen.icon_polygon_outline({{-2.5f, -6.0f}, {2.5f, -6.0f}, {5.5f, 6.0f}, {-5.5f, 6.0f}});
      pen.line({0.0f, 4.0f}, {4.5f, -5.0f});
      break;
    case Icon::undo:
      // The arc begins straight above its centre at (0.5, 1.5 - 4.5) = (0.5, -3), where the line
      // to the arrow head also starts; move them together.
      pen.icon_arc(0.5f, 1.5f, 4.5f, deg(-90.0f), deg(108.0f));
      pen.line({0.5f, -3.0f}, {-5.0f, -3.0f});
      pen.icon_fill_poly({{-6.5f, -3.0f}, {-2.5f, -6.2f}, {-2.5f, 0.2f}});
      break;
    case Icon::redo:
      // Mirrors undo by running backwards: 270 down to 72 covers the same 198 degrees as -90 up to
      // 108.
      pen.icon_arc(-0.5f, 1.5f, 4.5f, deg(270.0f), deg(72.0f));
      pen.line({-0.5f, -3.0f}, {5.0f, -3.0f});
      pen.icon_fill_poly({{6.5f, -3.0f}, {2.5f, -6.2f}, {2.5f, 0.2f}});
      break;
    case Icon::pointer:
      // The head has a notch at (0.2, 1.4), so it is split there into two triangles that share the
      // edge from the tip.
      pen.icon_fill_poly({{-3.5f, -6.5f}, {4.5f, 1.0f}, {0.2f, 1.4f}});
      pen.icon_fill_poly({{-3.5f, -6.5f}, {0.2f, 1.4f}, {-3.2f, 4.2f}});
      pen.line({0.0f, 1.5f}, {2.4f, 6.5f});
      break;
    case Icon::region:
      pen.line({-5.5f, -6.0f}, {-5.5f, 6.0f});
      pen.line({5.5f, -6.0f}, {5.5f, 6.0f});
      pen.icon_rect_fill(-3.5f, -3.0f, 3.5f, 3.0f, 0.5f);
      break;
    case Icon::join:
      pen.line({0.0f, -7.0f}, {0.0f, 7.0f});
      pen.icon_fill_poly({{-6.5f, -3.5f}, {-2.0f, 0.0f}, {-6.5f, 3.5f}});
      pen.icon_fill_poly({{6.5f, -3.5f}, {2.0f, 0.0f}, {6.5f, 3.5f}});
      break;
    case Icon::pencil:
      pen.icon_polygon_outline({{-6.0f, 6.0f}, {-5.0f, 2.5f}, {3.0f, -5.5f}, {5.5f, -3.0f}, {-2.5f, 5.0f}});
      pen.line({1.2f, -3.7f}, {3.7f, -1.2f});
      break;
    case Icon::none:
      pen.icon_circle_outline(5.5f);
      // 3.9 is about 5.5 / sqrt(2), which puts both ends of the slash on the ring.
      pen.line({-3.9f, 3.9f}, {3.9f, -3.9f});
      break;
    case Icon::zoom_in:
      magnifier(pen);
      pen.line({-3.2f, -1.2f}, {0.8f, -1.2f});
      pen.line({-1.2f, -3.2f}, {-1.2f, 0.8f});
      break;
    case Icon::bars: {
      constexpr float xs[6] = {-6.0f, -3.6f, -1.2f, 1.2f, 3.6f, 6.0f};
      // These are half-heights: each bar runs from -h to h, so 1.5 draws a bar 3 units high.
      constexpr float hs[6] = {1.5f, 4.0f, 6.5f, 3.0f, 5.0f, 2.0f};
      for (int i = 0; i < 6; ++i) pen.line({xs[i], -hs[i]}, {xs[i], hs[i]});
      break;
    }
    case Icon::piano:
    case Icon::piano_2:
      piano(pen);
      break;
    case Icon::basket:
      pen.icon_rect_outline(-6.0f, -1.5f, 6.0f, 5.5f, 1.5f);
      pen.line({-6.0f, 1.0f}, {6.0f, 1.0f});
      pen.line({-5.5f, -6.5f}, {-1.0f, -2.0f});
      pen.line({5.5f, -6.5f}, {1.0f, -2.0f});
      break;
    case Icon::merge:
      pen.icon_polyline({{-6.0f, -4.5f}, {-2.0f, -4.5f}, {1.0f, 0.0f}, {6.5f, 0.0f}});
      pen.icon_polyline({{-6.0f, 4.5f}, {-2.0f, 4.5f}, {1.0f, 0.0f}});
      pen.line({-6.0f, 0.0f}, {1.0f, 0.0f});
      pen.icon_fill_poly({{4.5f, -2.6f}, {7.5f, 0.0f}, {4.5f, 2.6f}});
      break;
    case Icon::oscillator: {
      pen.icon_rect_outline(-6.5f, -5.0f, 6.5f, 5.0f, 1.5f);
      std::array<Vec2, 13> wave{};
      // One sine period in 12 steps of 0.75 units, from x = -4.5 to 4.5. The minus sign makes the
      // first half rise, as y points down.
      for (int i = 0; i <= 12; ++i) {
        wave[static_cast<std::size_t>(i)] = {-4.5f + 0.75f * static_cast<float>(i),
                                             -2.6f * std::sin(2.0f * kIconsPi * static_cast<float>(i) / 12.0f)};
      }
      pen.icon_polyline(wave);
      break;
    }
    case Icon::dial:
      pen.icon_circle_outline(5.5f);
      pen.line({0.0f, 0.0f}, {3.2f, -3.2f});
      pen.disc(0.0f, 0.0f, 1.2f);
      break;
    case Icon::boxes:
      pen.icon_rect_outline(-7.0f, -2.5f, -3.0f, 2.5f, 1.0f);
      pen.icon_rect_outline(-2.0f, -2.5f, 2.0f, 2.5f, 1.0f);
      pen.icon_rect_outline(3.0f, -2.5f, 7.0f, 2.5f, 1.0f);
      break;
    case Icon::step_grid:
    case Icon::step_grid_2:
      step_grid(pen);
      break;
    case Icon::eq_curve: {
      std::array<Vec2, 17> curve{};
      for (int i = 0; i <= 16; ++i) {
        const float t = static_cast<float>(i) / 16.0f;
        const float a = t - 0.3f;
        const float b = t - 0.75f;
        // Subtracting raises the curve on the screen. The peak at t = 0.3 is at x = -2.6 and
        // reaches y = 1 - 4.5 = -3.5; the dip at t = 0.75 is at x = 3.25 and goes down to about
        // 4.5.
        curve[static_cast<std::size_t>(i)] = {-6.5f + 13.0f * t,
                                              1.0f - 4.5f * std::exp(-40.0f * a * a) + 3.5f * std::exp(-50.0f * b * b)};
      }
      pen.icon_polyline(curve);
      pen.line({-6.5f, 6.0f}, {6.5f, 6.0f});
      break;
    }
    case Icon::graph:
      pen.icon_polyline({{-6.0f, 6.0f}, {0.0f, 0.0f}, {6.0f, -2.5f}});
      pen.icon_polyline({{-6.0f, -6.0f}, {-6.0f, 6.0f}, {6.0f, 6.0f}});
      break;
    case Icon::broadcast:
      // The arcs share one centre, and their angle narrows as the radius grows to limit the
      // height: the outer one reaches 11 * sin 54 = 8.9 units up, where 72 degrees would reach
      // 10.5.
      pen.icon_arc(-5.0f, 0.0f, 3.0f, deg(-72.0f), deg(72.0f));
      pen.icon_arc(-5.0f, 0.0f, 7.0f, deg(-64.8f), deg(64.8f));
      pen.icon_arc(-5.0f, 0.0f, 11.0f, deg(-54.0f), deg(54.0f));
      break;
    case Icon::folder:
      folder_outline(pen);
      break;
    case Icon::save:
      pen.icon_polygon_outline({{-6.0f, -6.0f}, {3.5f, -6.0f}, {6.0f, -3.5f}, {6.0f, 6.0f}, {-6.0f, 6.0f}});
      pen.icon_rect_outline(-3.0f, 0.5f, 3.0f, 6.0f, 0.0f);
      pen.icon_polyline({{-3.0f, -6.0f}, {-3.0f, -2.5f}, {2.0f, -2.5f}, {2.0f, -6.0f}});
      break;
    case Icon::upload:
      pen.icon_polyline({{-6.0f, 1.0f}, {-6.0f, 6.0f}, {6.0f, 6.0f}, {6.0f, 1.0f}});
      pen.line({0.0f, 2.0f}, {0.0f, -6.0f});
      pen.icon_polyline({{-3.5f, -2.8f}, {0.0f, -6.3f}, {3.5f, -2.8f}});
      break;
    case Icon::search:
      magnifier(pen);
      break;
    case Icon::star: {
      const std::array<Vec2, 10> s = star_points();
      std::array<Vec2, 10> pts{};
      // icon_polygon_outline takes a list written in place, so these computed points are mapped
      // here.
      for (std::size_t i = 0; i < 10; ++i) pts[i] = pen.at(s[i]);
      p.closed_path(pts, Rgba::transparent(), Stroke{pen.w, colour});
      break;
    }
    case Icon::star_filled: {
      const std::array<Vec2, 10> s = star_points();
      for (std::size_t i = 0; i < 10; ++i) {
        // A fan of triangles around the star's centre (0, 0.5) fills the concave outline in simple
        // pieces. The remainder joins point 9 back to point 0 in the last one.
        const Vec2 tri[3] = {pen.at(0.0f, 0.5f), pen.at(s[i]), pen.at(s[(i + 1) % 10])};
        p.closed_path(tri, colour, Stroke{});
      }
      break;
    }
    case Icon::plus:
      pen.line({-5.0f, 0.0f}, {5.0f, 0.0f});
      pen.line({0.0f, -5.0f}, {0.0f, 5.0f});
      break;
    case Icon::cross:
      pen.line({-4.0f, -4.0f}, {4.0f, 4.0f});
      pen.line({-4.0f, 4.0f}, {4.0f, -4.0f});
      break;
    case Icon::chevron_right:
      pen.icon_polyline({{-2.0f, -4.5f}, {2.5f, 0.0f}, {-2.0f, 4.5f}});
      break;
    case Icon::microphone:
      pen.icon_rect_outline(-2.5f, -6.5f, 2.5f, 1.5f, 2.5f);
      // With y down, 0 to pi is the lower half of the circle; 0.1 radian is cut from each end. Its
      // lowest point is (0, 5), where the stem starts.
      pen.icon_arc(0.0f, 0.0f, 5.0f, 0.1f, kIconsPi - 0.1f);
      pen.line({0.0f, 5.0f}, {0.0f, 7.0f});
      break;
    case Icon::speaker:
      // Box and cone are two convex pieces that share the edge at x = -3.5.
      pen.icon_fill_poly({{-6.5f, -2.2f}, {-3.5f, -2.2f}, {-3.5f, 2.2f}, {-6.5f, 2.2f}});
      pen.icon_fill_poly({{-3.5f, -2.2f}, {0.5f, -5.5f}, {0.5f, 5.5f}, {-3.5f, 2.2f}});
      pen.icon_arc(0.5f, 0.0f, 3.0f, deg(-54.0f), deg(54.0f));
      pen.icon_arc(0.5f, 0.0f, 6.0f, deg(-54.0f), deg(54.0f));
      break;
    case Icon::keyboard:
      pen.icon_rect_outline(-7.0f, -4.5f, 7.0f, 4.5f, 1.5f);
      for (float x : {-4.0f, -1.3f, 1.3f, 4.0f}) pen.disc(x, -1.5f, 0.75f);
      pen.line({-3.5f, 1.8f}, {3.5f, 1.8f});
      break;
    case Icon::corners:
      pen.icon_rect_outline(-2.5f, -2.5f, 2.5f, 2.5f, 0.0f);
      for (float y : {-4.4f, 4.4f}) {
        for (float x : {-4.4f, 4.4f}) pen.circle(x, y, 1.9f);
      }
      break;
    case Icon::help:
      pen.icon_circle_outline(6.5f);
      // Goes from the left over the top and ends near (1.0, 0.36), beside the start of the hook
      // below it.
      pen.icon_arc(0.0f, -1.6f, 2.2f, deg(-180.0f), deg(63.0f));
      pen.icon_polyline({{0.75f, 0.3f}, {0.0f, 1.2f}, {0.0f, 2.0f}});
      pen.disc(0.0f, 4.0f, 0.9f);
      break;
    case Icon::sparkle:
    case Icon::sparkle_2:
      sparkle(pen);
      break;
    case Icon::sliders: {
      constexpr float xs[3] = {-4.5f, 0.0f, 4.5f};
      // Centres of the handles, which reach 1.8 units to each side and 1.2 up and down.
      constexpr float ys[3] = {-2.0f, 2.5f, -3.5f};
      for (int i = 0; i < 3; ++i) {
        pen.line({xs[i], -6.0f}, {xs[i], 6.0f});
        pen.rect_fill_px(xs[i] - 1.8f, ys[i] - 1.2f, xs[i] + 1.8f, ys[i] + 1.2f, pen.radius_px(0.5f), colour);
      }
      break;
    }
    case Icon::egg: {
      std::array<Vec2, 25> shell{};
      for (int i = 0; i <= 24; ++i) {
        const float a = 2.0f * kIconsPi * static_cast<float>(i) / 24.0f;
        const float ca = std::cos(a);
        // Starts at the top, (0, -6.4). The width factor grows from 0.62 at the top to 1 at the
        // bottom, which makes the lower half fuller; at 90 degrees the half-width is 5.6 * 0.81 =
        // 4.54. The last point falls on the first and so closes the shell.
        shell[static_cast<std::size_t>(i)] = {5.6f * std::sin(a) * (0.62f + 0.19f * (1.0f - ca)),
                                              -6.4f * ca + 0.6f * (1.0f - std::fabs(ca))};
      }
      pen.icon_polyline(shell);
      std::array<Vec2, 15> crack{};
      for (int i = 0; i <= 14; ++i) {
        const float t = static_cast<float>(i) / 14.0f;
        // One sine period whose height shrinks to the right, from a factor of 2.4 to 2.4 * 0.4 =
        // 0.96.
        crack[static_cast<std::size_t>(i)] = {-3.6f + 7.2f * t, -1.0f - 2.4f * (1.0f - 0.6f * t) * std::sin(2.0f * kIconsPi * t)};
      }
      pen.icon_polyline(crack);
      break;
    }
    case Icon::bolt:
      pen.icon_circle_outline(6.5f);
      pen.icon_polyline({{1.3f, -5.0f}, {-2.2f, 0.4f}, {0.4f, 0.4f}, {-1.3f, 5.0f}});
      pen.disc(2.6f, -0.8f, 0.8f);
      pen.disc(1.6f, 2.6f, 0.7f);
      break;
    case Icon::glorn_mark:
      paint_glorn_mark(p, mark_square(pen, rect));
      break;
    case Icon::waves: {
      pen.icon_arc(3.0f, -4.2f, 2.4f, deg(-27.0f), deg(171.0f));
      for (int j = 0; j < 2; ++j) {
        std::array<Vec2, 13> wave{};
        for (int i = 0; i <= 12; ++i) {
          const float fi = static_cast<float>(i);
          const float fj = static_cast<float>(j);
          // Each wave covers 2.4 pi, or 1.2 periods, over the width. The second lies 3.5 units
          // lower and is shifted by 0.7 pi, so the two do not run parallel.
          wave[static_cast<std::size_t>(i)] = {-6.5f + 13.0f * fi / 12.0f,
                                               0.5f + 3.5f * fj + 1.1f * std::sin(-kIconsPi * (2.4f * fi / 12.0f + 0.7f * fj))};
        }
        pen.icon_polyline(wave);
      }
      break;
    }
    case Icon::beads: {
      // Used for both the string and the beads, so that the lowest beads stay on the string if the
      // curve changes.
      auto height = [](float m) { return 3.2f + 1.8f * std::sin(2.5f * kIconsPi * m); };
      std::array<Vec2, 15> string{};
      for (int i = 0; i <= 14; ++i) {
        const float m = static_cast<float>(i) / 14.0f;
        string[static_cast<std::size_t>(i)] = {-6.0f + 12.0f * m, height(m)};
      }
      pen.icon_polyline(string);
      for (float x : {-4.2f, 0.0f, 4.2f}) {
        // Turns x back into the string's 0 to 1 position: -4.2 gives 0.15 and a height of 3.2 +
        // 1.8 * 0.924 = 4.86.
        const float y0 = height((x + 6.0f) / 12.0f);
        pen.disc(x, y0, 1.3f);
        pen.disc(x, y0 - 3.6f, 0.9f);
        pen.disc(x, y0 - 6.6f, 0.9f);
      }
      break;
    }
    case Icon::kesh_mark:
      paint_kesh_mark(p, mark_square(pen, rect));
      break;
    case Icon::folder_wave:
      folder_outline(pen);
      pen.icon_polyline({{-3.5f, 1.5f}, {-1.5f, -0.5f}, {0.5f, 2.5f}, {2.0f, 0.5f}, {3.5f, 1.5f}});
      break;
    case Icon::download:
      pen.icon_polyline({{-6.0f, 1.0f}, {-6.0f, 6.0f}, {6.0f, 6.0f}, {6.0f, 1.0f}});
      pen.line({0.0f, -6.5f}, {0.0f, 2.0f});
      pen.icon_polyline({{-3.5f, -1.3f}, {0.0f, 2.2f}, {3.5f, -1.3f}});
      break;
    case Icon::plug:
      pen.icon_rect_outline(-4.0f, -2.5f, 4.0f, 3.0f, 1.5f);
      pen.line({-2.0f, -2.5f}, {-2.0f, -6.5f});
      pen.line({2.0f, -2.5f}, {2.0f, -6.5f});
      pen.line({0.0f, 3.0f}, {0.0f, 7.0f});
      break;
    case Icon::window:
      pen.icon_rect_outline(-6.0f, -5.0f, 6.0f, 5.0f, 1.5f);
      pen.line({-6.0f, -1.8f}, {6.0f, -1.8f});
      // Halfway between the top edge at -5 and the dividing line at -1.8.
      pen.disc(-3.8f, -3.4f, 0.7f);
      break;
    case Icon::expand:
      pen.icon_polyline({{-5.5f, -1.5f}, {-5.5f, -5.5f}, {-1.5f, -5.5f}});
      // The second arrow is the first with both coordinates negated, a half turn about the centre;
      // change them in pairs.
      pen.icon_polyline({{5.5f, 1.5f}, {5.5f, 5.5f}, {1.5f, 5.5f}});
      pen.line({-5.5f, -5.5f}, {-1.0f, -1.0f});
      pen.line({5.5f, 5.5f}, {1.0f, 1.0f});
      break;
    case Icon::chevron_down_bar:
      pen.icon_polyline({{-5.0f, -2.5f}, {0.0f, 2.5f}, {5.0f, -2.5f}});
      pen.line({-5.0f, 5.5f}, {5.0f, 5.5f});
      break;
  }
}

}  // namespace brovane
