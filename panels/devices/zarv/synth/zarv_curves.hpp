#pragma once
// The curve painters the Zarv views' graphs share (a glowing line, a gradient area under a
// curve), drawn on a painter or into a layer's shape list, and a row's value moved by its
// live modulation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The faint wide path drawn under a glowing line of colour `c`.
Rgba zarv_glow_colour(Rgba c);

// A path of width 4w in the glow colour under the line itself; nothing below two points.
template <class Sink>
void glow_line(Sink& sink, std::span<const Vec2> points, Rgba colour, float width) {
  if (points.size() < 2) return;
  if (4.0f * width > 0.0f) sink.polyline(points, Stroke{4.0f * width, zarv_glow_colour(colour)});
  if (width > 0.0f && colour.a > 0) sink.polyline(points, Stroke{width, colour});
}

// The triangles between the polyline (in `top`) and the base line `base_y` (in `bottom`),
// in buffers of the calling thread reused by the next call.
struct ZarvCurveArea {
  std::span<const MeshVertex> vertices;
  std::span<const std::uint32_t> indices;
};
ZarvCurveArea zarv_curve_area(std::span<const Vec2> points, float base_y, Rgba top, Rgba bottom);

// One mesh between the polyline and the base line; nothing below two points.
template <class Sink>
void fill_zarv_curve_area(Sink& sink, std::span<const Vec2> points, float base_y, Rgba top, Rgba bottom) {
  if (points.size() < 2) return;
  const ZarvCurveArea area = zarv_curve_area(points, base_y, top, bottom);
  sink.mesh(area.vertices, area.indices);
}

// The row's value moved by its live modulation offset on the row's knob scale.
double modulated_param_value(const ZarvLive& live, std::size_t row, double value);

}  // namespace brovane
