/*
 * Builds the rings, the tick and the glyph as lists of points and strokes each of them several
 * times so that it seems to glow. ring and outline only compute points, glowing strokes them, and
 * paint_glorn_mark sets sizes and order, with later parts painted over earlier ones. Sizes are
 * fractions of the shorter side, some with a lower limit in pixels for small marks.
 */
#include "panels/icons/glorn_mark.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr float kGlornMarkPi = std::numbers::pi_v<float>;

// Three strokes of one path: a wide faint glow, a narrower one, the line itself.
void glowing(Painter& p, std::span<const Vec2> pts, bool closed, float w) {
  // Widest and faintest first, so that the bright line ends up on top.
  const Stroke strokes[3] = {{3.2f * w, at_alpha(Rgba::hex(0xff6c2d), 40)},
                             {1.8f * w, at_alpha(Rgba::hex(0xff6d2b), 89)},
                             {w, Rgba::hex(0xffa77e)}};
  for (const Stroke& s : strokes) {
    if (closed) {
      p.closed_path(pts, Rgba::transparent(), s);
    } else {
      p.polyline(pts, s);
    }
  }
}

// The last point stops one step short of the full turn, because the closed path adds the final
// side.
std::vector<Vec2> ring(Vec2 c, float radius, int n) {
  std::vector<Vec2> pts;
  pts.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * kGlornMarkPi * static_cast<float>(i) / static_cast<float>(n);
    pts.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
  }
  return pts;
}

// Cubic segments: each row is two control points and the end point.
using Segment = std::array<Vec2, 3>;
// Three segments climb the right side to the tip at (0, -1.1) and three mirrored ones come back to
// (0, 0). The path is stroked open, so it closes only because its last end equals the start passed
// to outline.
constexpr Segment kOuter[6] = {
    {{{0.22f, -0.02f}, {0.46f, -0.16f}, {0.44f, -0.38f}}},
    {{{0.42f, -0.58f}, {0.24f, -0.70f}, {0.18f, -0.86f}}},
    {{{0.13f, -0.98f}, {0.04f, -1.04f}, {0.0f, -1.10f}}},
    {{{-0.04f, -1.04f}, {-0.13f, -0.98f}, {-0.18f, -0.86f}}},
    {{{-0.24f, -0.70f}, {-0.42f, -0.58f}, {-0.44f, -0.38f}}},
    {{{-0.46f, -0.16f}, {-0.22f, -0.02f}, {0.0f, 0.0f}}},
};
// Starts and ends at (0, -0.1), mirrored in the same way.
constexpr Segment kInner[4] = {
    {{{0.14f, -0.12f}, {0.24f, -0.26f}, {0.22f, -0.42f}}},
    {{{0.20f, -0.58f}, {0.08f, -0.66f}, {0.0f, -0.74f}}},
    {{{-0.08f, -0.66f}, {-0.20f, -0.58f}, {-0.22f, -0.42f}}},
    {{{-0.24f, -0.26f}, {-0.14f, -0.12f}, {0.0f, -0.1f}}},
};

std::vector<Vec2> outline(Vec2 start, std::span<const Segment> segments, Vec2 c, float s) {
  // One glyph unit is 0.27 s, and the glyph's origin lies 0.004 s right of the centre and 0.1419 s
  // below it. The outer tip lands at 0.1419 - 0.297 = -0.1551 s, above the centre.
  auto place = [&](Vec2 q) {
    return Vec2{c.x + s * (0.27f * q.x + 0.504f - 0.5f), c.y + s * (0.27f * q.y + 0.6419f - 0.5f)};
  };
  std::vector<Vec2> pts{place(start)};
  Vec2 from = start;
  for (const Segment& seg : segments) {
    // Starts at 1 because the point at t = 0 is already in the list.
    for (int i = 1; i <= 10; ++i) {
      const float t = 0.1f * static_cast<float>(i);
      const float u = 1.0f - t;
      const float b0 = u * u * u, b1 = 3.0f * t * u * u, b2 = 3.0f * t * t * u, b3 = t * t * t;
      pts.push_back(place({b0 * from.x + b1 * seg[0].x + b2 * seg[1].x + b3 * seg[2].x,
                           b0 * from.y + b1 * seg[0].y + b2 * seg[1].y + b3 * seg[2].y}));
    }
    from = seg[2];
  }
  return pts;
}

}  // namespace

void paint_glorn_mark(Painter& p, const Rect& r) {
  const float s = std::min(r.width(), r.height());
  if (!(s > 0.0f)) return;
  const Vec2 c = r.center();
  // About one segment per 2 px: a 100 px mark gets 50.
  const int n = std::clamp(static_cast<int>(s / 2.0f), 24, 96);
  const float w1 = std::max(0.008f * s, 0.8f);
  const float w2 = std::max(0.011f * s, 1.0f);
  const float dot = 0.011f * s;

  glowing(p, ring(c, 0.455f * s, n), true, w1);
  // The inner ring, the tick and the dots share this lowered centre.
  const Vec2 c2{c.x, c.y + 0.015f * s};
  glowing(p, ring(c2, 0.255f * s, n), true, w2);
  const Vec2 dir{-0.7071f, -0.7071f};
  const Vec2 tick[2] = {c2 + dir * (0.1683f * s), c2 + dir * (0.24735f * s)};
  glowing(p, tick, false, 1.15f * w2);

  // Lower left round to lower right over the top, 45 degrees apart (y down).
  for (int i = 0; i < 7; ++i) {
    // i = 0 is 135 degrees, i = 3 is 270, straight up, and i = 6 is 405, the same as 45.
    const float a = kGlornMarkPi * (0.75f + 0.25f * static_cast<float>(i));
    const Vec2 m{c2.x + 0.33f * s * std::cos(a), c2.y + 0.33f * s * std::sin(a)};
    const bool end = i == 0 || i == 6;
    const float k = end ? 1.0f : 0.8f;
    p.circle_filled(m, 2.2f * k * dot, at_alpha(Rgba::hex(0xff6c28), 45));
    p.circle_filled(m, std::max(k * dot, 0.6f), Rgba::hex(0xffa77e));
  }

  glowing(p, outline({0.0f, 0.0f}, kOuter, c, s), false, w2);
  glowing(p, outline({0.0f, -0.1f}, kInner, c, s), false, 0.8f * w2);
}

}  // namespace brovane
