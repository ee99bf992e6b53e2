#pragma once
// Where the half-time effect reads from as time t (0..1) runs through its window, per
// mode: half speed, the first slice repeated, each slice backwards, or slowing to a halt.
// Positions are fractions of the window; reverse reads reach below 0 (before the slice).
#include <cstddef>
#include <span>

#include "engine/devices/voice/halftime/halftime_settings.hpp"

namespace brovane {

// clamp(round(value), 0, 3); not finite gives the first mode.
HalftimeMode halftime_mode(double value);
// clamp(slice / length, 0.005, 1); not finite (or a window of 0) gives 1.
float halftime_slice_fraction(double slice_beats, double length_beats);
// The bottom of the vertical scale: -min(s, 0.5) for reverse, else 0.
float halftime_read_floor(HalftimeMode mode, float s);
// The read position r(t).
float halftime_read(HalftimeMode mode, float s, float t);
// Grid columns: clamp(round(1 / s), 1, 64) for stutter and reverse, else 4.
std::size_t halftime_grid_columns(HalftimeMode mode, float s);

}  // namespace brovane
