/*
 * Builds indexed triangles for strokes and appends them to a mesh, softening the edges by letting
 * the vertex colour run out to transparent across the fringe. append_polyline takes an offset
 * direction per point from point_normals, lays down three or four vertices per point and joins
 * neighbouring points with quads. append_triangles adds ready-made geometry. Both shift their
 * indices by the vertices already in the mesh, so calls can follow each other in any order.
 */
#include "panels/devices/modulation/stroke_mesh.hpp"

#include <algorithm>
#include <cmath>

namespace brovane {

namespace {

Rgba scaled(Rgba c, float k) {
  auto mul = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v * k, 0.0f, 255.0f))); };
  return {mul(c.r), mul(c.g), mul(c.b), mul(c.a)};
}

Vec2 unit_normal(Vec2 a, Vec2 b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // Coinciding points, and NaN coordinates too, give a zero normal instead of a division by zero.
  if (!(len2 > 0.0f)) return {0.0f, 0.0f};
  const float inv = 1.0f / std::sqrt(len2);
  return {dy * inv, -dx * inv};
}

// The offset direction at each point: the mean of the neighbouring segments' normals,
// lengthened at corners so the stroke keeps its width (at most tenfold).
std::vector<Vec2> point_normals(std::span<const Vec2> pts) {
  const std::size_t n = pts.size();
  // Needs at least two points, which append_polyline ensures; with none, n - 1 would wrap.
  std::vector<Vec2> seg(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) seg[i] = unit_normal(pts[i], pts[i + 1]);
  std::vector<Vec2> out(n);
  out[0] = seg[0];
  out[n - 1] = seg[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    Vec2 m = (seg[i - 1] + seg[i]) * 0.5f;
    const float d2 = m.x * m.x + m.y * m.y;
    // At a right angle the normals (0, -1) and (1, 0) average to (0.5, -0.5) with d2 = 0.5, and
    // dividing by d2 gives (1, -1), which reaches 1 along either normal. Where the path nearly
    // reverses, m is too short to scale and stays as it is.
    if (d2 > 1e-6f) m = m * std::min(1.0f / d2, 100.0f);
    out[i] = m;
  }
  return out;
}

void quad(std::vector<std::uint32_t>& idx, std::uint32_t a0, std::uint32_t a1, std::uint32_t b1, std::uint32_t b0) {
  idx.insert(idx.end(), {a0, a1, b1, a0, b1, b0});
}

}  // namespace

void append_polyline(StrokeMesh& mesh, std::span<const Vec2> points, Stroke stroke, float fringe) {
  if (points.size() < 2) return;
  const std::vector<Vec2> normals = point_normals(points);
  const float f = fringe > 0.0f ? fringe : 1.0f;
  const bool thick = stroke.width > f;
  // A stroke no wider than the fringe keeps its geometry and fades instead: width 0.5 with fringe
  // 1 halves all four channels.
  const Rgba core = thick ? stroke.colour : scaled(stroke.colour, std::max(stroke.width, 0.0f) / f);
  const Rgba clear = Rgba::transparent();
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  const std::uint32_t per = thick ? 4 : 3;
  // Width 3 with fringe 1 gives 1: solid out to 1 and clear at 2, so the middle of the fade lies
  // at 1.5, half the width.
  const float inner = thick ? (stroke.width - f) * 0.5f : 0.0f;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec2 p = points[i];
    const Vec2 d = normals[i];
    if (thick) {
      mesh.vertices.push_back({p + d * (inner + f), clear});
      mesh.vertices.push_back({p + d * inner, core});
      mesh.vertices.push_back({p - d * inner, core});
      mesh.vertices.push_back({p - d * (inner + f), clear});
    } else {
      mesh.vertices.push_back({p + d * f, clear});
      mesh.vertices.push_back({p, core});
      mesh.vertices.push_back({p - d * f, clear});
    }
  }
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const std::uint32_t a = base + static_cast<std::uint32_t>(i) * per;
    const std::uint32_t b = a + per;
    // Three quads across a thick stroke, two across a thin one. The last point is not joined to
    // the first.
    for (std::uint32_t k = 0; k + 1 < per; ++k) quad(mesh.indices, a + k, a + k + 1, b + k + 1, b + k);
  }
}

void append_triangles(StrokeMesh& mesh, std::span<const MeshVertex> vertices,
                      std::span<const std::uint32_t> indices) {
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.insert(mesh.vertices.end(), vertices.begin(), vertices.end());
  for (std::uint32_t i : indices) mesh.indices.push_back(base + i);
}

}  // namespace brovane
