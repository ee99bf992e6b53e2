#pragma once
// The static pictures of the delay and reverb views as a list of shapes in drawing
// order (polylines with a stroke width, and triangle meshes with per-vertex colours),
// and their tessellation into one mesh at a pixel scale. Colours are premultiplied.
#include <cstdint>
#include <vector>

#include "panels/ui/geometry.hpp"
#include "panels/ui/painter.hpp"

namespace brovane {

struct SpaceShape {
  // A polyline of two or more points when `vertices` is empty, else a triangle mesh.
  std::vector<Vec2> points;
  float width = 0.0f;
  Rgba colour;
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  bool is_mesh() const { return !vertices.empty(); }
};

using SpaceShapeList = std::vector<SpaceShape>;

void add_line(SpaceShapeList& shapes, Vec2 a, Vec2 b, float width, Rgba colour);
void add_polyline(SpaceShapeList& shapes, std::vector<Vec2> points, float width, Rgba colour);

// One tessellated picture.
struct SpaceMesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// Strokes become bands of their width with a feathered edge one pixel wide on each side
// (so the scale changes the geometry); meshes are copied as they are. Strokes without
// width or colour are left out.
SpaceMesh tessellate_shapes(const SpaceShapeList& shapes, float pixels_per_point);

// A colour channel from a real value: rounded, held to 0..255, NaN as 0.
std::uint8_t colour_byte(double v);

}  // namespace brovane
