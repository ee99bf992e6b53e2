/*
 * Turns ride gains into screen points for a polyline, reusing the caller's vector.
 */
#include "panels/devices/voice/vocal_ride_curve.hpp"

#include <algorithm>
#include <cmath>

namespace brovane {

float ride_lane_y(const Rect& lane, float value_db, float scale_db) {
  const float v = std::isfinite(value_db) ? value_db : 0.0f;
  const float k = scale_db > 0.0f ? std::clamp(v / scale_db, -1.0f, 1.0f) : 0.0f;
  // Screen y grows downwards, so a boost is subtracted: in a lane from 0 to 100 with a 12 dB
  // scale, +6 dB gives 50 - 0.5 x 46 = 27.
  return (lane.top + lane.bottom) * 0.5f - k * 0.46f * lane.height();
}

void ride_curve_points(std::span<const float> values, const Rect& lane, float scale_db, std::vector<Vec2>& out) {
  const std::size_t n = values.size();
  out.resize(n);
  const float step = n > 1 ? lane.width() / static_cast<float>(n - 1) : 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = {lane.left + step * static_cast<float>(i), ride_lane_y(lane, values[i], scale_db)};
  }
}

}  // namespace brovane
