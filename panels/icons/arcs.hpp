#pragma once
// Points of circular arcs in screen coordinates (y down; angles in radians from +x
// toward +y, clockwise on the screen).
#include <cstdint>
#include <vector>

#include "panels/ui/geometry.hpp"

namespace brovane {

// Point i is (cx + r cos t, cy + r sin t) with t = a0 + (a1 - a0) * i / n, for every i
// from i0 to i1 inclusive; empty when i1 < i0 (or n is 0). 0..n is a whole arc of n
// segments.
std::vector<Vec2> arc_points(float cx, float cy, float r, float a0, float a1, std::uint32_t n,
                             std::uint32_t i0, std::uint32_t i1);

// The same into `out` (cleared first), for callers that keep a buffer.
void arc_points_into(std::vector<Vec2>& out, float cx, float cy, float r, float a0, float a1,
                     std::uint32_t n, std::uint32_t i0, std::uint32_t i1);

}  // namespace brovane
