// Tessellation of the space pictures' strokes: the band and its one-pixel feather at a
// pixel scale, mitred corners, and points that do not shape the line left out.
#include "panels/devices/space/space_shapes.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace brovane::space_shapes_test {
namespace {

// Pins down how strokes become triangles. Each kept point of a polyline yields four vertices
// across the line, transparent, opaque, opaque, transparent, joined to those of the next point by
// three strips. That fixed count lets the tests read the number of surviving points off the mesh.
// Ready-made triangles share the shape list and are merged into the same mesh.
constexpr Rgba kWhite = Rgba::hex(0xffffff);

SpaceMesh one_stroke(std::vector<Vec2> points, float width, float scale, Rgba colour = kWhite) {
  SpaceShapeList shapes;
  add_polyline(shapes, std::move(points), width, colour);
  return tessellate_shapes(shapes, scale);
}

TEST(SpaceShapes, AStrokeIsItsWidthWithAOnePixelFeather) {
  struct Case {
    float width;
    float scale;
    // Half the width less half a pixel, never below 0, and outer is one pixel further: width 2 at
    // scale 2 gives 1 - 0.25 = 0.75, then 1.25.
    float inner;  // half the opaque band
    float outer;  // to the transparent edge
  } cases[] = {{2.0f, 1.0f, 0.5f, 1.5f}, {2.0f, 2.0f, 0.75f, 1.25f}, {1.0f, 1.0f, 0.0f, 1.0f}, {0.5f, 1.0f, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.width) + " at " + ::testing::PrintToString(c.scale));
    const SpaceMesh m = one_stroke({{10, 20}, {50, 20}}, c.width, c.scale);
    ASSERT_EQ(m.vertices.size(), 8u);
    // Three strips of two triangles, three indices each.
    ASSERT_EQ(m.indices.size(), 18u);
    const float ys[] = {20 + c.outer, 20 + c.inner, 20 - c.inner, 20 - c.outer};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(m.vertices[k].pos.y, ys[k], 1e-5) << k;
      EXPECT_EQ(m.vertices[k].colour, k == 0 || k == 3 ? Rgba::transparent() : kWhite) << k;
    }
  }
  // No width, no visible colour or a single point gives an empty mesh.
  EXPECT_TRUE(one_stroke({{0, 0}, {10, 0}}, 0.0f, 1.0f).vertices.empty());
  EXPECT_TRUE(one_stroke({{0, 0}, {10, 0}}, 2.0f, 1.0f, Rgba::transparent()).vertices.empty());
  EXPECT_TRUE(one_stroke({{0, 0}}, 2.0f, 1.0f).vertices.empty());
}

TEST(SpaceShapes, OnlyPointsThatShapeTheLineAreKept) {
  struct Case {
    const char* what;
    std::vector<Vec2> points;
    // A point goes only if the line runs straight on through it; a reversal on the same line keeps
    // its turning point.
    std::size_t kept;
  } cases[] = {
      {"collinear points", {{0, 0}, {10, 5}, {20, 10}, {30, 15}}, 2},
      {"repeated points piled at an edge", {{0, 0}, {10, 0}, {10, 0}, {10, 0}}, 2},
      {"a corner", {{0, 0}, {10, 0}, {10, 10}}, 3},
      {"a turn back on the same line", {{0, 0}, {10, 0}, {5, 0}}, 3},
      {"a gentle curve", {{0, 0}, {10, 0.2f}, {20, 0.8f}, {30, 1.8f}}, 4},
      {"a straight run after a bend", {{0, 0}, {0, 10}, {10, 10}, {20, 10}, {30, 10}}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(one_stroke(c.points, 2.0f, 1.0f).vertices.size(), 4 * c.kept) << c.what;
  }
  // The corner's edge vertices are mitred: 0.5 / cos 45 degrees from the corner.
  const SpaceMesh corner = one_stroke({{0, 0}, {10, 0}, {10, 10}}, 2.0f, 1.0f);
  // Vertex 5 is the second point's second vertex, 4 x 1 + 1, on the opaque edge.
  const Vec2 edge = corner.vertices[5].pos;
  EXPECT_NEAR(std::hypot(edge.x - 10.0f, edge.y), 0.5f * std::sqrt(2.0f), 1e-5);
}

TEST(SpaceShapes, MeshesAreAppendedWithTheirIndicesMoved) {
  SpaceShapeList shapes;
  add_line(shapes, {0, 0}, {10, 0}, 1.0f, kWhite);
  SpaceShape tri;
  tri.vertices = {{{0, 0}, kWhite}, {{1, 0}, kWhite}, {{0, 1}, kWhite}};
  tri.indices = {0, 1, 2};
  shapes.push_back(tri);
  const SpaceMesh m = tessellate_shapes(shapes, 1.0f);
  // Eight vertices from the two-point line come first, so the triangle's 0, 1, 2 become 8, 9, 10.
  ASSERT_EQ(m.vertices.size(), 11u);
  const std::vector<std::uint32_t> tail(m.indices.end() - 3, m.indices.end());
  EXPECT_EQ(tail, (std::vector<std::uint32_t>{8, 9, 10}));
}

}  // namespace
}  // namespace brovane::space_shapes_test
