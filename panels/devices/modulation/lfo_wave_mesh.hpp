#pragma once
// The still part of an LFO picture: the value grid, the cycle dividers and the two
// channels' curves over a number of cycles, the main one with a soft fill under it. The
// picture is tessellated into one mesh, kept per widget id in a per-thread cache and
// built again only when the caller's input hash changes; the caller draws the moving
// parts on top.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "panels/devices/modulation/curve_sample_points.hpp"
#include "panels/kit/stroke_mesh.hpp"
#include "panels/ui/painter.hpp"

namespace brovane {

// Fills out[i] with the curve's value at phases[i] (cycles) for a channel (0 or 1).
using LfoCurveFill = std::function<void(const float* phases, int channel, float* out, std::size_t n)>;

inline constexpr Rgba kLfoRightCurve = Rgba::premultiplied(0x47, 0xa1, 0xb4, 0xe5);  // #4fb3c8 at 229
inline constexpr std::size_t kLfoWaveCacheLimit = 96;

struct LfoWaveInputs {
  std::uint64_t widget_id = 0;
  std::uint64_t input_hash = 0;  // everything that shapes the picture, the pixel scale included
  std::span<const float> grid;
  ValueAxis axis;
  Rect plot;
  float cycles = 2.0f;
  LfoCurveFill curve;
  Rgba colour;
  float pixels_per_point = 1.0f;
};

// One shape of the picture, in drawing order: a stroked open polyline or a triangle list.
struct LfoWaveShape {
  std::vector<Vec2> points;  // polyline
  Stroke stroke;
  std::vector<MeshVertex> vertices;  // triangles (empty for a polyline)
  std::vector<std::uint32_t> indices;
};

// The shapes: grid lines, the dividers at k / cycles of the width (k = 0, 1, 2), the
// right channel's curve, the main curve's fill and the main curve, each curve
// max(width / 2, 8) segments. A plot without width or height has none.
std::vector<LfoWaveShape> lfo_wave_shapes(const LfoWaveInputs& in);
// The shapes tessellated at the pixel scale (a fringe of one physical pixel).
StrokeMesh lfo_wave_tessellate(std::span<const LfoWaveShape> shapes, float pixels_per_point);

// Adds the cached picture of the widget to the painter, building it first when the cache
// holds none for the id or one with another hash (a new id arriving when 96 are held
// empties the cache before its entry is stored). Returns true when it built.
bool lfo_wave_mesh(Painter& p, const LfoWaveInputs& in);
// Entries in this thread's cache.
std::size_t lfo_wave_cache_size();

}  // namespace brovane
