#pragma once
// Shapes turned into one triangle mesh that can be kept and drawn again as it is: open
// polylines with an anti-aliased edge of one physical pixel (so the mesh depends on the
// pixels per point), and plain triangle lists.
#include <cstdint>
#include <span>
#include <vector>

#include "panels/ui/painter.hpp"

namespace brovane {

struct StrokeMesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// A polyline of at least two points: a core of the stroke width less the fringe, with a
// fringe of `fringe` points fading to transparent on both sides; a stroke no wider than
// the fringe is a centre line whose colour is scaled by width / fringe.
void append_polyline(StrokeMesh& mesh, std::span<const Vec2> points, Stroke stroke, float fringe);
// Triangles as given (indices into `vertices`).
void append_triangles(StrokeMesh& mesh, std::span<const MeshVertex> vertices,
                      std::span<const std::uint32_t> indices);

}  // namespace brovane
