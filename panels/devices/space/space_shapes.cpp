#include "panels/devices/space/space_shapes.hpp"

#include <algorithm>
#include <cmath>

namespace brovane {
namespace {

Vec2 space_shapes_unit_normal(Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const float len = d.length();
  if (!(len > 0.0f)) return {0.0f, 0.0f};
  return {-d.y / len, d.x / len};
}

float distance_to_line(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const float len = d.length();
  if (!(len > 0.0f)) return (p - a).length();
  return std::fabs((p.x - a.x) * d.y - (p.y - a.y) * d.x) / len;
}

// The points that shape the line: repeated points and points within a hundredth of a
// point of the straight line through their kept neighbours are left out (the band they
// would draw is the same).
std::vector<Vec2> shaping_points(const std::vector<Vec2>& points) {
  constexpr float kTolerance = 0.01f;
  std::vector<Vec2> kept;
  kept.reserve(points.size());
  std::size_t anchor = 0;  // index in `points` of the last kept point
  kept.push_back(points[0]);
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    if (points[i] == kept.back()) continue;
    const Vec2 next = points[i + 1];
    bool straight = true;
    for (std::size_t k = anchor + 1; k <= i && straight; ++k) {
      straight = distance_to_line(points[k], kept.back(), next) < kTolerance;
    }
    // A point where the line turns back is kept even when it lies on the line.
    const Vec2 in = points[i] - kept.back();
    const Vec2 out = next - points[i];
    if (straight && in.x * out.x + in.y * out.y >= 0.0f) continue;
    kept.push_back(points[i]);
    anchor = i;
  }
  if (points.back() != kept.back() || kept.size() == 1) kept.push_back(points.back());
  return kept;
}

// A stroke as four vertices per point (outer fringe, edge, edge, outer fringe) joined by
// mitred normals, the fringe transparent.
void tessellate_stroke(SpaceMesh& out, const SpaceShape& shape, float fringe) {
  if (shape.points.size() < 2 || !(shape.width > 0.0f) || shape.colour.a == 0) return;
  SpaceShape s;
  s.points = shaping_points(shape.points);
  s.width = shape.width;
  s.colour = shape.colour;
  const std::size_t n = s.points.size();
  const float inner = std::max(s.width - fringe, 0.0f) * 0.5f;
  const float outer = inner + fringe;
  const Rgba clear = Rgba::transparent();
  const auto base = static_cast<std::uint32_t>(out.vertices.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 before = i > 0 ? space_shapes_unit_normal(s.points[i - 1], s.points[i]) : Vec2{};
    const Vec2 after = i + 1 < n ? space_shapes_unit_normal(s.points[i], s.points[i + 1]) : Vec2{};
    Vec2 m = before + after;
    const float len = m.length();
    if (len > 0.0f) {
      m = m * (1.0f / len);
      // Mitre: 1 / cos of half the turn, held to 2 so sharp turns stay bounded.
      const Vec2 ref = i > 0 ? before : after;
      const float c = std::max(m.x * ref.x + m.y * ref.y, 0.5f);
      m = m * (1.0f / c);
    }
    const Vec2 p = s.points[i];
    out.vertices.push_back({p + m * outer, clear});
    out.vertices.push_back({p + m * inner, s.colour});
    out.vertices.push_back({p - m * inner, s.colour});
    out.vertices.push_back({p - m * outer, clear});
  }
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    const std::uint32_t a = base + 4 * i;
    const std::uint32_t b = a + 4;
    for (std::uint32_t k = 0; k < 3; ++k) {
      out.indices.insert(out.indices.end(), {a + k, a + k + 1, b + k + 1, a + k, b + k + 1, b + k});
    }
  }
}

}  // namespace

void add_line(SpaceShapeList& shapes, Vec2 a, Vec2 b, float width, Rgba colour) {
  SpaceShape s;
  s.points = {a, b};
  s.width = width;
  s.colour = colour;
  shapes.push_back(std::move(s));
}

void add_polyline(SpaceShapeList& shapes, std::vector<Vec2> points, float width, Rgba colour) {
  SpaceShape s;
  s.points = std::move(points);
  s.width = width;
  s.colour = colour;
  shapes.push_back(std::move(s));
}

SpaceMesh tessellate_shapes(const SpaceShapeList& shapes, float pixels_per_point) {
  const float fringe = pixels_per_point > 0.0f && std::isfinite(pixels_per_point) ? 1.0f / pixels_per_point : 1.0f;
  SpaceMesh out;
  std::size_t vertices = 0;
  std::size_t indices = 0;
  for (const SpaceShape& s : shapes) {
    vertices += s.is_mesh() ? s.vertices.size() : 4 * s.points.size();
    indices += s.is_mesh() ? s.indices.size() : 18 * s.points.size();
  }
  out.vertices.reserve(vertices);
  out.indices.reserve(indices);
  for (const SpaceShape& s : shapes) {
    if (!s.is_mesh()) {
      tessellate_stroke(out, s, fringe);
      continue;
    }
    const auto base = static_cast<std::uint32_t>(out.vertices.size());
    out.vertices.insert(out.vertices.end(), s.vertices.begin(), s.vertices.end());
    for (std::uint32_t i : s.indices) out.indices.push_back(base + i);
  }
  return out;
}

std::uint8_t colour_byte(double v) {
  if (!(v >= 0.0)) return 0;
  return static_cast<std::uint8_t>(std::min(std::round(v), 255.0));
}

}  // namespace brovane
