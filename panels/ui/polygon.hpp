#pragma once
// Polygon and polyline tools of the painter: dashes, convexity, triangulation.
#include <cstdint>
#include <span>
#include <vector>

#include "panels/ui/geometry.hpp"

namespace brovane {

// Half the cross-product sum: positive for clockwise order on screen (y down).
float polygon_signed_area(std::span<const Vec2> points);

// The dashes of an open polyline: `dash` pixels on, `gap` off, starting with a dash;
// corners inside a dash are kept. A dash or gap of 0 gives the whole line.
std::vector<std::vector<Vec2>> dash_pieces(std::span<const Vec2> points, float dash, float gap);
// The same dashes one at a time, each built in `piece` and passed to emit(context, piece).
using DashEmit = void (*)(void* context, std::span<const Vec2> piece);
void for_each_dash_piece(std::span<const Vec2> points, float dash, float gap, std::vector<Vec2>& piece,
                         DashEmit emit, void* context);

// Convex or not: the signed area's sign of a closed polygon is the same at every turn.
bool is_convex_polygon(std::span<const Vec2> points);
// Ear-clipping triangulation of a simple polygon; indices into `points`.
std::vector<std::uint32_t> triangulate_polygon(std::span<const Vec2> points);

}  // namespace brovane
