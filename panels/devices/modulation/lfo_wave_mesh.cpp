/*
 * Turns an LFO's curves and grid into one triangle mesh and keeps it for later frames. On a cache
 * miss lfo_wave_mesh has lfo_wave_shapes lay out the lines and fill, then lfo_wave_tessellate
 * merges them in list order, so later shapes cover earlier ones. A hit skips both steps and only
 * hands the stored mesh to the painter. Staleness is judged by input_hash alone, so a caller that
 * changes an input without changing the hash keeps the old picture.
 */
#include "panels/devices/modulation/lfo_wave_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace brovane {

namespace {

constexpr Rgba kLfoWaveMeshGridLine = Rgba::hex(0x1a1c20);
constexpr Rgba kMiddleDivider = Rgba::hex(0x25282d);
constexpr float kMaxSegments = 4096.0f;

// The mesh is immutable once stored; a changed picture replaces the whole entry.
struct CacheEntry {
  std::shared_ptr<const StrokeMesh> mesh;
  std::uint64_t hash = 0;
};

// Each thread has its own map, so no lock is needed and a picture built on one thread is not found
// on another.
std::unordered_map<std::uint64_t, CacheEntry>& wave_cache() {
  thread_local std::unordered_map<std::uint64_t, CacheEntry> cache;
  return cache;
}

// All four bytes scaled by a / 255: an opaque colour at alpha a, transparent stays so.
Rgba at_opacity(Rgba c, std::uint8_t a) {
  auto mul = [a](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * (a / 255.0))); };
  return {mul(c.r), mul(c.g), mul(c.b), mul(c.a)};
}

LfoWaveShape line(std::vector<Vec2> pts, Stroke s) {
  LfoWaveShape shape;
  shape.points = std::move(pts);
  shape.stroke = s;
  return shape;
}

// Quads from each segment of the curve down to the bottom edge, `top` at the curve and
// `low` at the bottom.
LfoWaveShape gradient_fill(const std::vector<Vec2>& c, float bottom, Rgba top, Rgba low) {
  // Each segment gets four vertices of its own and two triangles: 3 points give 2 quads, 8
  // vertices and 12 indices. The loop tests j + 1 so that an empty curve does not wrap the
  // unsigned size.
  LfoWaveShape shape;
  for (std::size_t j = 0; j + 1 < c.size(); ++j) {
    const auto b = static_cast<std::uint32_t>(shape.vertices.size());
    shape.vertices.push_back({c[j], top});
    shape.vertices.push_back({c[j + 1], top});
    shape.vertices.push_back({{c[j + 1].x, bottom}, low});
    shape.vertices.push_back({{c[j].x, bottom}, low});
    shape.indices.insert(shape.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  return shape;
}

}  // namespace

std::vector<LfoWaveShape> lfo_wave_shapes(const LfoWaveInputs& in) {
  std::vector<LfoWaveShape> shapes;
  const Rect& r = in.plot;
  if (r.is_empty() || !std::isfinite(r.width()) || !std::isfinite(r.height())) return shapes;
  for (float g : in.grid) {
    // Rounding and then adding 0.5 centres the one-point line between whole coordinates, so at
    // scale 1 it fills a single pixel row instead of blurring over two.
    const float y = std::round(value_axis_y(in.axis, r.top, r.bottom, g));
    shapes.push_back(line({{r.left + 1.0f, y + 0.5f}, {r.right - 1.0f, y + 0.5f}}, Stroke{1.0f, kLfoWaveMeshGridLine}));
  }
  if (in.cycles > 0.0f) {
    for (int k = 0; k < 3; ++k) {
      // With 2 cycles the dividers fall on the left edge, the middle and the right edge; k = 1
      // gets the lighter colour.
      const float x = std::round(r.left + r.width() * static_cast<float>(k) / in.cycles);
      shapes.push_back(line({{x + 0.5f, r.top - 6.0f}, {x + 0.5f, r.bottom}},
                            Stroke{1.0f, k == 1 ? kMiddleDivider : kLfoWaveMeshGridLine}));
    }
  }
  if (!in.curve) return shapes;
  // One segment for every two points of width: 300 gives 150, 10 is raised to 8. The upper limit
  // also keeps the conversion to an integer in range.
  const auto n = static_cast<std::uint32_t>(std::min(std::max(r.width() * 0.5f, 8.0f), kMaxSegments));
  const CurveSpan span{0, n, n, r.left, r.right, r.top, r.bottom, in.cycles};
  auto curve = [&](int channel) {
    return curve_sample_points(
        span, channel, [&](const float* args, int c, float* out, std::size_t k) { in.curve(args, c, out, k); },
        in.axis);
  };
  // The right channel goes in before the main curve and its fill, so the main channel lies over
  // it.
  shapes.push_back(line(curve(1), Stroke{1.5f, kLfoRightCurve}));
  std::vector<Vec2> main = curve(0);
  // The fill reads the points before they are moved into the stroke below, and it fades from
  // opacity 40 at the curve to 5 at the bottom.
  shapes.push_back(gradient_fill(main, r.bottom, at_opacity(in.colour, 40), at_opacity(in.colour, 5)));
  const bool clear = in.colour == Rgba::transparent();
  shapes.push_back(line(std::move(main), Stroke{clear ? 0.0f : 2.0f, in.colour}));
  return shapes;
}

StrokeMesh lfo_wave_tessellate(std::span<const LfoWaveShape> shapes, float pixels_per_point) {
  StrokeMesh mesh;
  // The fringe is in points: scale 2 gives 0.5. A zero, negative or non-finite scale falls back to
  // 1.
  const float fringe = pixels_per_point > 0.0f && std::isfinite(pixels_per_point) ? 1.0f / pixels_per_point : 1.0f;
  for (const LfoWaveShape& s : shapes) {
    if (s.vertices.empty()) {
      append_polyline(mesh, s.points, s.stroke, fringe);
    } else {
      append_triangles(mesh, s.vertices, s.indices);
    }
  }
  return mesh;
}

bool lfo_wave_mesh(Painter& p, const LfoWaveInputs& in) {
  auto& cache = wave_cache();
  bool built = false;
  auto found = cache.find(in.widget_id);
  if (found == cache.end() || found->second.hash != in.input_hash) {
    const std::vector<LfoWaveShape> shapes = lfo_wave_shapes(in);
    auto mesh = std::make_shared<const StrokeMesh>(lfo_wave_tessellate(shapes, in.pixels_per_point));
    // A new id never makes the cache hold more than the limit.
    if (found == cache.end() && cache.size() >= kLfoWaveCacheLimit) cache.clear();
    // The iterator is taken afresh because a new id had none and clearing invalidates the old
    // ones.
    found = cache.insert_or_assign(in.widget_id, CacheEntry{std::move(mesh), in.input_hash}).first;
    built = true;
  }
  // Holding a reference of its own keeps the mesh alive while the painter reads it. An empty mesh
  // is cached too but not painted.
  const std::shared_ptr<const StrokeMesh> mesh = found->second.mesh;
  if (!mesh->indices.empty()) p.mesh(mesh->vertices, mesh->indices);
  return built;
}

std::size_t lfo_wave_cache_size() { return wave_cache().size(); }

}  // namespace brovane
