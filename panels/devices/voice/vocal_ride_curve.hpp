#pragma once
// The vocal rider's ride trace: ride gains in dB placed in the ride lane, oldest at the
// left edge, newest at the right edge, the lane's middle at 0 dB and 0.46 of its height
// at the scale either way (held there beyond).
#include <span>
#include <vector>

#include "panels/ui/geometry.hpp"

namespace brovane {

// The y of a ride gain in the lane; a value that is not finite counts as 0.
float ride_lane_y(const Rect& lane, float value_db, float scale_db);

// One point per value into `out` (resized, its storage reused): x = left + width x i /
// (n - 1), a single value at the left edge.
void ride_curve_points(std::span<const float> values, const Rect& lane, float scale_db, std::vector<Vec2>& out);

}  // namespace brovane
