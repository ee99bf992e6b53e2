/*
 * Appends strokes and triangle lists to one growing mesh. Each call notes the vertex count before
 * adding its own, and offsets its indices by that count, so shapes added earlier stay untouched. A
 * polyline gives every point a row of three or four vertices across the stroke, and neighbouring
 * rows are then joined by triangles.
 */
#include "panels/kit/stroke_mesh.hpp"

#include <algorithm>
#include <cmath>

namespace brovane {

namespace {

Rgba smesh_scaled(Rgba c, float k) {
  auto mul = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v * k, 0.0f, 255.0f))); };
  return {mul(c.r), mul(c.g), mul(c.b), mul(c.a)};
}

Vec2 smesh_unit_normal(Vec2 a, Vec2 b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // Two equal points give a zero normal instead of a division by zero; the negated test catches
  // NaN as well.
  if (!(len2 > 0.0f)) return {0.0f, 0.0f};
  const float inv = 1.0f / std::sqrt(len2);
  return {dy * inv, -dx * inv};
}

// The offset direction at point i between segments with normals `before` and `after`: their
// mean, lengthened at corners so the stroke keeps its width (at most tenfold).
Vec2 smesh_corner_normal(Vec2 before, Vec2 after) {
  Vec2 m = (before + after) * 0.5f;
  const float d2 = m.x * m.x + m.y * m.y;
  // Dividing by the squared length leaves a vector of length 1/|m|. At a right angle the mean of
  // (0,-1) and (1,0) is (0.5,-0.5), d2 is 0.5 and the result is (1,-1), about 1.41 long. Where the
  // line turns straight back the mean is near zero and is left so.
  if (d2 > 1e-6f) m = m * std::min(1.0f / d2, 100.0f);
  return m;
}


}  // namespace

void append_polyline(StrokeMesh& mesh, std::span<const Vec2> points, Stroke stroke, float fringe) {
  if (points.size() < 2) return;
  const float f = fringe > 0.0f ? fringe : 1.0f;
  const bool thick = stroke.width > f;
  const Rgba core = thick ? stroke.colour : smesh_scaled(stroke.colour, std::max(stroke.width, 0.0f) / f);
  const Rgba clear = Rgba::transparent();
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  const std::uint32_t per = thick ? 4 : 3;
  // With width 3 and fringe 1 the core reaches 1 to each side and the fringe ends at 2, so the
  // half-faded edge lies at 1.5, half the width.
  const float inner = thick ? (stroke.width - f) * 0.5f : 0.0f;
  const std::size_t n = points.size();
  mesh.vertices.resize(base + n * per);
  // Taken after the resize, which may move the storage; nothing below grows the vertices again.
  MeshVertex* v = mesh.vertices.data() + base;
  Vec2 before = smesh_unit_normal(points[0], points[1]);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = points[i];
    const Vec2 after = i + 1 < n ? smesh_unit_normal(p, points[i + 1]) : before;
    // The end points have one segment each and use its plain normal.
    const Vec2 d = i == 0 ? after : (i + 1 == n ? before : smesh_corner_normal(before, after));
    before = after;
    if (thick) {
      v[0] = {p + d * (inner + f), clear};
      v[1] = {p + d * inner, core};
      v[2] = {p - d * inner, core};
      v[3] = {p - d * (inner + f), clear};
    } else {
      v[0] = {p + d * f, clear};
      v[1] = {p, core};
      v[2] = {p - d * f, clear};
    }
    v += per;
  }
  // Two triangles for each band between neighbouring rows of a segment.
  const std::size_t first = mesh.indices.size();
  // Four vertices to a row make three bands: a thick line of 3 points adds 2 * 3 * 6 = 36 indices.
  mesh.indices.resize(first + (n - 1) * (per - 1) * 6);
  std::uint32_t* idx = mesh.indices.data() + first;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::uint32_t a = base + static_cast<std::uint32_t>(i) * per;
    const std::uint32_t b = a + per;
    for (std::uint32_t k = 0; k + 1 < per; ++k) {
      const std::uint32_t a0 = a + k, a1 = a + k + 1, b1 = b + k + 1, b0 = b + k;
      idx[0] = a0;
      idx[1] = a1;
      idx[2] = b1;
      idx[3] = a0;
      idx[4] = b1;
      idx[5] = b0;
      idx += 6;
    }
  }
}

void append_triangles(StrokeMesh& mesh, std::span<const MeshVertex> vertices,
                      std::span<const std::uint32_t> indices) {
  // Read before the insert: with 8 vertices already in the mesh, a given index 2 becomes 10.
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.insert(mesh.vertices.end(), vertices.begin(), vertices.end());
  const std::size_t first = mesh.indices.size();
  mesh.indices.resize(first + indices.size());
  // Promises that `indices` does not overlap the mesh's own list, which the resize may also have
  // moved, so callers must pass separate storage.
  std::uint32_t* __restrict out = mesh.indices.data() + first;
  for (std::size_t i = 0; i < indices.size(); ++i) out[i] = base + indices[i];
}

}  // namespace brovane
