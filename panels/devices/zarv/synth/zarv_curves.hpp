#pragma once
// The curve painters the Zarv graphs share (a glowing line, a gradient area under a
// curve), drawing into a painter or a layer's shape list alike, and a row's value moved
// by its live modulation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// A faint path four times as wide under the line itself; nothing below two points.
template <class Sink>
void glow_line(Sink& p, std::span<const Vec2> points, Rgba colour, float width) {
  if (points.size() < 2) return;
  if (4.0f * width > 0.0f) {
    const auto scaled = [](std::uint8_t c) { return static_cast<std::uint8_t>(c * 17 / 255); };
    p.polyline(points, Stroke{4.0f * width, Rgba{scaled(colour.r), scaled(colour.g), scaled(colour.b), 17}});
  }
  if (width > 0.0f && colour.a > 0) p.polyline(points, Stroke{width, colour});
}

// The triangles between a polyline (in `top`) and the line y = `base_y` (in `bottom`), in
// buffers the UI thread reuses until the next call.
struct ZarvCurveArea {
  std::span<const MeshVertex> vertices;
  std::span<const std::uint32_t> indices;
};
ZarvCurveArea zarv_curve_area(std::span<const Vec2> points, float base_y, Rgba top, Rgba bottom);

// That area as one mesh; nothing below two points.
template <class Sink>
void fill_zarv_curve_area(Sink& p, std::span<const Vec2> points, float base_y, Rgba top, Rgba bottom) {
  if (points.size() < 2) return;
  const ZarvCurveArea area = zarv_curve_area(points, base_y, top, bottom);
  p.mesh(area.vertices, area.indices);
}

// The row's value moved by its live modulation offset on the row's knob scale.
double modulated_param_value(const ZarvLive& live, std::size_t row, double value);

}  // namespace brovane
