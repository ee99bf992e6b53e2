/*
 * Supplies the non-template half of the shared curve painters, the glow colour and the area mesh,
 * along with the modulated value of a parameter row.
 */
#include "panels/devices/zarv/synth/zarv_curves.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/kit/graph.hpp"
#include "panels/devices/zarv/zarv_knob.hpp"

namespace brovane {

Rgba zarv_glow_colour(Rgba c) {
  // Each channel is scaled by the same 17 / 255 as the alpha, giving a premultiplied colour: 255
  // becomes 17 and 128 becomes 8. The input's own alpha is ignored.
  const auto scaled = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 17 / 255); };
  return Rgba{scaled(c.r), scaled(c.g), scaled(c.b), 17};
}

ZarvCurveArea zarv_curve_area(std::span<const Vec2> points, float base_y, Rgba top, Rgba bottom) {
  // Reused between calls: the UI thread builds one area at a time.
  thread_local std::vector<MeshVertex> vertices;
  thread_local std::vector<std::uint32_t> indices;
  const std::size_t n = points.size();
  vertices.resize(2 * n);
  // The test keeps n - 1 from wrapping when there are no points. Ten points make 20 vertices and
  // 54 indices.
  indices.resize(n > 1 ? 6 * (n - 1) : 0);
  for (std::size_t i = 0; i < n; ++i) {
    vertices[2 * i] = {points[i], top};
    vertices[2 * i + 1] = {{points[i].x, base_y}, bottom};
  }
  write_strip_indices(indices.data(), n);
  return {vertices, indices};
}

double modulated_param_value(const ZarvLive& live, std::size_t row, double value) {
  if (!live.live || row >= zarv::kParamCount) return value;
  const ModulationSummary m = knob_modulation_summary(live, row);
  // Returning early keeps the exact double; the path below goes through float.
  if (!m.present || m.live == 0.0f) return value;
  const float t = std::clamp(zarv::param_to_unit(row, static_cast<float>(value)) + m.live, 0.0f, 1.0f);
  return static_cast<double>(zarv::param_from_unit(row, t));
}

}  // namespace brovane
