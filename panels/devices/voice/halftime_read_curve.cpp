/*
 * Turns time within the half-time window into a read position, along with the mode, slice fraction
 * and grid figures that go with it. No function keeps state. Stutter and reverse divide by s, so s
 * must be above 0, and halftime_slice_fraction returns at least 0.005.
 */
#include "panels/devices/voice/halftime_read_curve.hpp"

#include <algorithm>
#include <cmath>

#include "engine/numeric.hpp"

namespace brovane {

HalftimeMode halftime_mode(double value) {
  const int m = std::clamp(saturating_cast<int>(std::round(value)), 0, 3);
  return static_cast<HalftimeMode>(m);
}

float halftime_slice_fraction(double slice_beats, double length_beats) {
  const double s = slice_beats / length_beats;
  if (!std::isfinite(s)) return 1.0f;
  return static_cast<float>(std::clamp(s, 0.005, 1.0));
}

float halftime_read_floor(HalftimeMode mode, float s) {
  return mode == HalftimeMode::Reverse ? -std::min(s, 0.5f) : 0.0f;
}

float halftime_read(HalftimeMode mode, float s, float t) {
  switch (mode) {
    case HalftimeMode::Stutter: {
      const float start = std::floor(t / s) * s;
      // With s 0.25 and t 0.6, slice 2 starts at 0.5 and the read is at 0.1.
      return t - start;
    }
    case HalftimeMode::Reverse: {
      const float start = std::floor(t / s) * s;
      // The same t gives 0.5 - 0.1 = 0.4: each slice runs back from its own start.
      return start - (t - start);
    }
    case HalftimeMode::TapeStop:
      // This is the integral of a speed of (1 - t)^1.5, so reading starts at full speed, stops at
      // t = 1 and ends at 0.4. t must not exceed 1, as pow would give NaN.
      return (1.0f - std::pow(1.0f - t, 2.5f)) / 2.5f;
    case HalftimeMode::Halftime:
      break;
  }
  return t / 2.0f;
}

std::size_t halftime_grid_columns(HalftimeMode mode, float s) {
  if (mode != HalftimeMode::Stutter && mode != HalftimeMode::Reverse) return 4;
  return static_cast<std::size_t>(std::clamp(saturating_cast<long>(std::round(1.0f / s)), 1L, 64L));
}

}  // namespace brovane
