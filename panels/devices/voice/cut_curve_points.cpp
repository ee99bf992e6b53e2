/*
 * Turns one value per band into plot points, with cut_band_hz giving each frequency and
 * cut_curve_points placing it by its logarithm.
 */
#include "panels/devices/voice/cut_curve_points.hpp"

#include <algorithm>
#include <cmath>

namespace brovane {

double cut_band_hz(std::size_t i, std::size_t n, double top_hz) {
  const double top = std::isfinite(top_hz) && top_hz > 0.0 ? top_hz : 20.0;
  // A single band has t = 0 and sits at 20 Hz. With three bands up to 24000 Hz, the middle one
  // sits at 20 x sqrt(1200), about 693 Hz.
  const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
  const double f = 20.0 * std::pow(top / 20.0, t);
  return f >= 1.0 ? f : 1.0;
}

std::size_t cut_curve_points(std::span<const float> values, const CutCurveMap& map, std::span<Vec2> out) {
  const std::size_t n = std::min(values.size(), out.size());
  const double span = std::log(map.high_hz / map.low_hz);
  // The sign of low_hz needs its own test, since two negative ends still give a positive ratio.
  const bool axis_ok = map.low_hz > 0.0 && std::isfinite(span) && span > 0.0;
  const float width = map.right - map.left;
  for (std::size_t i = 0; i < n; ++i) {
    // Spacing follows values.size(), not n, so a short out cuts the curve off without stretching
    // it.
    const double f = cut_band_hz(i, values.size(), map.top_hz);
    // Not clamped: with the default map, 24000 Hz gives t of about 1.03, just past the right end.
    const float t = axis_ok ? static_cast<float>(std::log(f / map.low_hz) / span) : 0.0f;
    const float v = std::isfinite(values[i]) ? values[i] : 0.0f;
    out[i] = {map.left + width * t, v * map.scale + map.offset};
  }
  return n;
}

}  // namespace brovane
