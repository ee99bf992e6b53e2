/*
 * Turns a reverb's decay figures into a picture and keeps it in the space cache. reverb_view asks
 * the cache first; only on a miss does reverb_view_shapes lay out the shapes, which are then
 * tessellated, stored and painted from the stored entry. Both envelopes come from
 * reverb_envelope_points and share the Axes mapping, so curves, grid and markers line up. Shapes
 * are appended back to front: grid, fill, reflections, envelopes, dry hit, bracket. The low
 * envelope is stored as points too, and draw_space_pulse relies on their order and count.
 */
#include "panels/devices/space/reverb_view.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/devices/space/reverb/reverb_readers.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {
namespace {

constexpr Rgba kReverbViewGrid = Rgba::hex(0x1a1c20);
constexpr Rgba kHighEnvelope = Rgba::hex(0x4fb3c8);
constexpr Rgba kReverbViewDryHit = Rgba::hex(0xd9dce1);
constexpr Rgba kBracket = Rgba::hex(0x9aa0a9);
// The build-up in reverb_envelope_points ends at -60 + 57 = -3 dB, so this value and that 57 have
// to change together or the curve jumps at the peak.
constexpr float kPeakDb = -3.0f;

// Guards the divisions by span and plot height. NaN fails the comparisons, and an infinite edge
// makes the sum infinite or NaN, so one isfinite covers all four edges.
bool drawable(const ReverbViewInput& in) {
  return in.span_s > 0.0 && std::isfinite(in.span_s) && in.plot.right > in.plot.left &&
         in.plot.bottom > in.plot.top && std::isfinite(in.plot.left + in.plot.right + in.plot.top + in.plot.bottom);
}

// Maps seconds and dB to screen points, clamping whatever lies outside to the plot's edge. With a
// span of 2.5 s, 0.5 s lands a fifth of the way across; -15 dB lands a quarter of the way down. It
// holds a reference, so the input must outlive it.
struct Axes {
  const ReverbViewInput& in;
  float x(double t) const {
    return in.plot.left + (in.plot.right - in.plot.left) * static_cast<float>(std::clamp(t / in.span_s, 0.0, 1.0));
  }
  float y(double db) const {
    return in.plot.top + (in.plot.bottom - in.plot.top) * static_cast<float>(std::clamp(db / -60.0, 0.0, 1.0));
  }
};

double grid_step(double span) {
  if (span <= 1.0) return 0.1;
  if (span <= 2.0) return 0.25;
  if (span <= 4.0) return 0.5;
  if (span <= 10.0) return 1.0;
  if (span <= 30.0) return 5.0;
  if (span <= 60.0) return 10.0;
  return 20.0;
}

// The fallback map is static because a reference is returned and must stay valid after the call.
const ParamMap& params_of(const ReverbViewInput& in) {
  static const ParamMap kNoParams;
  return in.params != nullptr ? *in.params : kNoParams;
}

// The accent at alpha a, premultiplied.
Rgba accent_at(Rgba accent, double alpha) {
  // The alpha is on a 0 to 255 scale, and the accent's own alpha is not used.
  const std::uint8_t a = colour_byte(alpha);
  return Rgba::premultiplied(colour_byte(accent.r * a / 255.0), colour_byte(accent.g * a / 255.0), colour_byte(accent.b * a / 255.0), a);
}

}  // namespace

// Gives 1 + 10 + 80 = 91 points: the floor point, the build-up with the peak at index 10, then the
// fall from index 11.
std::vector<Vec2> reverb_envelope_points(const ReverbViewInput& in, double decay_s) {
  std::vector<Vec2> out;
  if (!drawable(in)) return out;
  const Axes ax{in};
  const double p = in.predelay_s;
  const double onset = reverb_tail_onset(params_of(in));
  out.reserve(kReverbEnvelopePoints);
  out.push_back({ax.x(p), in.plot.bottom});
  for (int i = 1; i <= 10; ++i) {
    const double d = i / 10.0;
    const double e = 1.0 - d;
    // Steep at first and flat at the peak: halfway through the onset e is 0.5, so the level is -60
    // + 57 x 0.875, about -10 dB.
    out.push_back({ax.x(p + d * onset), ax.y(-60.0 + 57.0 * (1.0 - e * e * e))});
  }
  const double t = std::max(decay_s, 0.02);
  for (int j = 1; j <= 80; ++j) {
    // The axis clamps at -60 dB, so the curve meets the floor at j = 76 (-3 - 57) and the last
    // points run along it.
    out.push_back({ax.x(p + onset + j * t / 80.0), ax.y(kPeakDb - 60.0 * j / 80.0)});
  }
  return out;
}

bool reverb_view_shapes(const ReverbViewInput& in, SpaceShapeList& shapes, std::vector<Vec2>& low) {
  if (!drawable(in)) return false;
  const Axes ax{in};
  const Rect& plot = in.plot;
  const Rect& frame = in.frame;

  const double step = grid_step(in.span_s);
  for (int k = 0;; ++k) {
    // Multiplying rather than adding up steps keeps rounding errors from building up. The 1 ms
    // margin leaves out a line at the very end of the span.
    const double t = k * step;
    if (!(t < in.span_s - 0.001)) break;
    // The half point centres a line one point wide on a whole pixel at scale 1, which keeps it
    // sharp.
    const float x = std::round(ax.x(t)) + 0.5f;
    add_line(shapes, {x, plot.top - 4.0f}, {x, frame.bottom - 2.0f}, 1.0f, kReverbViewGrid);
  }
  // These thirds of the level axis are -20, -40 and -60 dB.
  for (float k : {1.0f / 3.0f, 2.0f / 3.0f, 1.0f}) {
    const float y = std::round(plot.top + (plot.bottom - plot.top) * k) + 0.5f;
    add_line(shapes, {frame.left + 1.0f, y}, {frame.right - 1.0f, y}, 1.0f, kReverbViewGrid);
  }

  low = reverb_envelope_points(in, in.low_decay_s);
  std::vector<Vec2> high = reverb_envelope_points(in, in.high_decay_s);

  // The fill under the low envelope, brighter where the envelope is louder.
  SpaceShape fill;
  // The drawable check above means low holds its 91 points, so size() - 1 cannot wrap around.
  fill.vertices.reserve(4 * (low.size() - 1));
  fill.indices.reserve(6 * (low.size() - 1));
  const float height = plot.bottom - plot.top;
  const Rgba floor = accent_at(in.accent, 7.0);
  auto curve = [&](Vec2 p) {
    const double lift = std::clamp(static_cast<double>((plot.bottom - p.y) / height), 0.0, 1.0);
    return MeshVertex{p, accent_at(in.accent, (0.05 + 0.22 * lift) * 255.0)};
  };
  // Each of the 90 segments gets its own four vertices, two on the curve and two on the floor,
  // split into two triangles.
  for (std::size_t i = 0; i + 1 < low.size(); ++i) {
    const auto base = static_cast<std::uint32_t>(fill.vertices.size());
    fill.vertices.push_back(curve(low[i]));
    fill.vertices.push_back(curve(low[i + 1]));
    fill.vertices.push_back({{low[i + 1].x, plot.bottom}, floor});
    fill.vertices.push_back({{low[i].x, plot.bottom}, floor});
    fill.indices.insert(fill.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  shapes.push_back(std::move(fill));

  const Rgba reflection = lighten_opaque(in.accent, 0.35);
  for (const auto& [t, level] : reverb_reflection_marks(params_of(in))) {
    // Reflection times count from the end of the pre-delay. Levels are held at -59 dB or above so
    // that a very quiet one still shows as a short stub.
    const float x = ax.x(t + in.predelay_s);
    add_line(shapes, {x, ax.y(std::max(level, -59.0))}, {x, plot.bottom}, 2.0f, reflection);
  }

  add_polyline(shapes, std::move(high), 1.5f, kHighEnvelope);
  // Unlike high, low is not moved, because the caller stores it in the cache entry.
  if (in.accent.a > 0) add_polyline(shapes, low, 2.0f, in.accent);
  add_line(shapes, {ax.x(0.0), plot.bottom}, {ax.x(0.0), plot.top}, 2.0f, kReverbViewDryHit);
  if (in.predelay_s > 0.002) {
    const float y = plot.bottom - 6.0f;
    const float xp = ax.x(in.predelay_s);
    add_line(shapes, {ax.x(0.0), y}, {xp, y}, 1.0f, kBracket);
    add_line(shapes, {xp, y - 3.0f}, {xp, y + 3.0f}, 1.0f, kBracket);
  }
  return true;
}

void reverb_view(const ReverbViewInput& in, Painter& painter) {
  if (const SpaceCacheEntry* e = space_cache_find(in.id, in.stamp, in.pixels_per_point)) {
    paint_space_entry(*e, painter);
    return;
  }
  SpaceShapeList shapes;
  std::vector<Vec2> low;
  // Nothing is stored or painted here, and an earlier entry under this id stays as it was.
  if (!reverb_view_shapes(in, shapes, low)) return;
  SpaceCacheEntry entry;
  entry.key = in.id;
  entry.points.reserve(2 + low.size());
  // space_cache_head reads these two leading pairs by position, and draw_space_pulse counts past
  // them to find the envelope, so neither may move.
  entry.points.push_back({static_cast<float>(in.low_decay_s), static_cast<float>(in.high_decay_s)});
  entry.points.push_back({static_cast<float>(in.predelay_s), 0.0f});
  entry.points.insert(entry.points.end(), low.begin(), low.end());
  entry.mesh = std::make_shared<const SpaceMesh>(tessellate_shapes(shapes, in.pixels_per_point));
  entry.stamp = in.stamp;
  entry.pixels_per_point = in.pixels_per_point;
  paint_space_entry(space_cache_store(std::move(entry)), painter);
}

std::vector<std::string_view> reverb_algo_choices(std::span<const int> algos) {
  static constexpr std::string_view kNames[] = {"Classic", "Plate", "Hall", "Room", "Chamber", "Space"};
  std::vector<std::string_view> out;
  out.reserve(algos.size());
  for (int a : algos) out.push_back(kNames[std::clamp(a, 0, 5)]);
  return out;
}

// The inverse of kReverbPickerAlgos: 3 gives segment 2, while 0 and any unknown number give the
// last segment, 5.
int reverb_picker_segment(int algo) { return algo >= 1 && algo <= 5 ? algo - 1 : 5; }

}  // namespace brovane
