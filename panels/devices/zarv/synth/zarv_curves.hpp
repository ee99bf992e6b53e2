#pragma once
// The curve painters the SYNTH view's graphs share (a glowing line, a gradient area under
// a curve) and a row's value moved by its live modulation.
#include <cstddef>
#include <span>

#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// A wide faint path under the line itself; nothing below two points.
void glow_line(Painter& p, std::span<const Vec2> points, Rgba colour, float width);
// One mesh between the polyline (in `top`) and the base line `base_y` (in `bottom`).
void fill_zarv_curve_area(Painter& p, std::span<const Vec2> points, float base_y, Rgba top, Rgba bottom);
// The row's value moved by its live modulation offset on the row's knob scale.
double modulated_param_value(const ZarvLive& live, std::size_t row, double value);

}  // namespace brovane
