#pragma once
// Screen points of a run of samples inside a rectangle: spread evenly from the left edge
// to the right edge (oldest first), each value setting its height. One point per sample.
#include <span>
#include <vector>

#include "panels/ui/geometry.hpp"

namespace brovane {

// Bipolar linear scale: 0 on the middle line, +range on the top edge, -range on the
// bottom edge (held there beyond).
std::vector<Vec2> sample_points_bipolar(const Rect& rect, std::span<const float> samples, float range);

// Decibel scale: 20 log10(max(s, 1e-7)) from floor_db (bottom edge) to top_db (top edge),
// held to the rectangle.
std::vector<Vec2> sample_points_db(const Rect& rect, std::span<const float> samples, float floor_db,
                                   float top_db);

}  // namespace brovane
