/*
 * Turns the echo's settings into shapes and paints them through a cache. delay_view looks for a
 * stored mesh first; on a miss delay_view_shapes lays out the grids, asks echo_panel_values for
 * the repeats and gives each one a colour and a bar. The bars' rectangles are stored as marks
 * beside the mesh. Shapes are appended grid first, then the dry hit, then the repeats.
 */
#include "panels/devices/space/delay_view.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/devices/space/delay/echo_panel_values.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {
namespace {

constexpr Rgba kBarLine = Rgba::hex(0x25282d);
constexpr Rgba kBeatLine = Rgba::hex(0x1a1c20);
constexpr Rgba kDryHit = Rgba::hex(0xe8e6e0);

// The loop low-pass of each style (the echo's own tone).
double loop_tone_hz(int style, double delay_s) {
  // Style 2 darkens as the delay grows: 2800 Hz at 0.25 s, while 1 s works out at 1400 Hz and is
  // lifted to 1500. The 0.02 s floor prevents a division by zero.
  switch (style) {
    case 3: return 4200.0;
    case 2: return std::clamp(2800.0 * std::sqrt(0.25 / std::max(delay_s, 0.02)), 1500.0, 6500.0);
    case 1: return 5200.0;
    default: return 20000.0;
  }
}

// Alpha shrinks with the colour channels because they are premultiplied by it.
Rgba scaled(Rgba c, double k) {
  return Rgba::premultiplied(colour_byte(c.r * k), colour_byte(c.g * k), colour_byte(c.b * k), colour_byte(c.a * k));
}

void add_gradient(SpaceShape& mesh, float x0, float x1, float tip, float centre, Rgba at_tip, Rgba at_centre) {
  // Taken before the corners go in, so the second gradient of a two-sided bar indexes its own
  // vertices, 4 to 7.
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back({{x0, tip}, at_tip});
  mesh.vertices.push_back({{x1, tip}, at_tip});
  mesh.vertices.push_back({{x1, centre}, at_centre});
  mesh.vertices.push_back({{x0, centre}, at_centre});
  mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

bool has_extent(const Rect& r) { return r.right > r.left && r.bottom > r.top; }

}  // namespace

Rect draw_echo_bar(float half_height, float centre_y, SpaceShapeList& shapes, float x, float level_db, bool up,
                   bool down, Rgba colour, float width) {
  // With a half height of 60 points, -20 dB gives 40. The 1.5-point floor keeps repeats at -60 dB
  // or below visible.
  const float h = std::max(std::clamp(level_db / 60.0f + 1.0f, 0.0f, 1.0f) * half_height, 1.5f);
  const float top = up ? centre_y - h : centre_y;
  const float bottom = down ? centre_y + h : centre_y;
  const float x0 = x - width * 0.5f;
  const float x1 = x + width * 0.5f;
  const Rgba faint = scaled(colour, 0.35);
  SpaceShape mesh;
  if (up) add_gradient(mesh, x0, x1, top, centre_y, colour, faint);
  if (down) add_gradient(mesh, x0, x1, bottom, centre_y, colour, faint);
  if (mesh.is_mesh()) shapes.push_back(std::move(mesh));
  if (up) add_line(shapes, {x0, top}, {x1, top}, 2.0f, colour);
  if (down) add_line(shapes, {x0, bottom}, {x1, bottom}, 2.0f, colour);
  return {x0, top, x1, bottom};
}

// Treats repeat n as n passes through first-order filters: the top falls by sqrt(2^(1/n) - 1) and
// the low cut rises by sqrt(n). r is the share of the first repeat's band still left on a log
// scale, w the darkness. For 4200 and 100 Hz the fourth repeat spans about 1827 to 200 Hz, so r is
// 0.59 and w about 0.6.
Rgba echo_repeat_colour(Rgba accent, std::uint32_t index, double top_hz, double low_cut_hz) {
  // The floor keeps log(full) above zero. If the low cut reaches the ceiling, r is 0 and even the
  // first repeat is fully dark.
  const double full = std::max(top_hz / std::max(low_cut_hz, 20.0), 1.0001);
  const double n = static_cast<double>(index) + 1.0;
  const double top_after = std::sqrt(std::pow(2.0, 1.0 / n) - 1.0) * top_hz;
  const double bottom_after = std::max(std::sqrt(n) * low_cut_hz, 20.0);
  const double r = std::clamp(std::log(std::max(top_after / bottom_after, 1.0)) / std::log(full), 0.0, 1.0);
  const double w = std::pow(1.0 - std::pow(r, 1.5), 0.8);
  auto mix = [w](double c, double d) {
    const double dark = std::clamp(std::round(c + (d - c) * 0.8), 0.0, 255.0);
    const double bright = std::clamp(std::round(c + (255.0 - c) * 0.3), 0.0, 255.0);
    return colour_byte(bright + (dark - bright) * w);
  };
  return Rgba::premultiplied(mix(accent.r, 90.0), mix(accent.g, 72.0), mix(accent.b, 56.0), 255);
}

bool delay_view_shapes(const DelayViewInput& in, SpaceShapeList& shapes, std::vector<SpaceMark>& marks) {
  const Rect& axis = in.axis;
  const float span = axis.right - axis.left;
  // The negated comparisons also catch NaN, and leaving here keeps both lists untouched.
  if (!(in.horizon_s > 0.0) || !std::isfinite(in.horizon_s) || !(span > 0.0f) || !has_extent(in.view) ||
      !std::isfinite(in.centre_y) || !std::isfinite(in.half_height)) {
    return false;
  }
  auto x_of = [&](double t) { return static_cast<float>(axis.left + span * t / in.horizon_s); };
  const Rect& view = in.view;

  // Beat grid: bar lines always, the other beats up to 32 beats.
  const int beats = std::max(in.bars, 0) * 4;
  for (int u = 0; u <= beats; ++u) {
    const bool bar = u % 4 == 0;
    if (!bar && beats > 32) continue;
    const float x = std::round(x_of(u * in.seconds_per_beat)) + 0.5f;
    add_line(shapes, {x, in.grid_top - 4.0f}, {x, view.bottom - 2.0f}, 1.0f, bar ? kBarLine : kBeatLine);
  }
  // Level grid at -20 and -40 dB of the bars, then the centre line.
  for (float k : {0.6666666f, 0.3333333f}) {
    for (float sign : {-1.0f, 1.0f}) {
      const float y = std::round(in.centre_y + sign * k * in.half_height) + 0.5f;
      add_line(shapes, {view.left + 1.0f, y}, {view.right - 1.0f, y}, 1.0f, kBeatLine);
    }
  }
  add_line(shapes, {view.left + 1.0f, in.centre_y}, {view.right - 1.0f, in.centre_y}, 1.0f, kBarLine);

  static const ParamMap kNoParams;
  const std::vector<EchoMark> echo =
      echo_panel_values(in.params != nullptr ? *in.params : kNoParams, in.tempo_bpm, in.horizon_s);

  // Finds the tightest spacing between repeats. Those within 0.1 ms count as simultaneous and are
  // skipped, or they would squeeze every bar to the minimum width. With 400 points for 4 s, a 0.35
  // s gap makes bars 10.5 points wide.
  double gap = in.delay_s;
  for (std::size_t i = 1; i < echo.size(); ++i) {
    const double d = echo[i].time_s - echo[i - 1].time_s;
    if (d > 0.0001) gap = std::min(gap, d);
  }
  const float bar_width = std::clamp(0.3f * static_cast<float>(span * gap / in.horizon_s), 2.5f, 14.0f);

  draw_echo_bar(in.half_height, in.centre_y, shapes, axis.left, 0.0f, true, true, kDryHit,
                std::max(0.7f * bar_width, 2.5f));

  const double low_cut = in.values[kDelayLowCut];
  const double top = std::min(loop_tone_hz(in.style, in.delay_s), in.values[kDelayHighCut]);
  const double wobble = in.values[kDelayWobble];
  marks.reserve(echo.size());
  for (const EchoMark& m : echo) {
    const Rgba colour = echo_repeat_colour(in.accent, m.index, top, low_cut);
    const float x = x_of(m.time_s);
    if (wobble > 0.01) {
      // The halo widens with each repeat: index 4 at wobble 0.5 adds 8 points. Its rectangle is
      // dropped, so the mark below keeps the bar's own width.
      const auto halo = static_cast<float>((m.index * 0.15 + 1.0) * wobble * 10.0) + bar_width;
      draw_echo_bar(in.half_height, in.centre_y, shapes, x, m.level_db, m.left, m.right, at_alpha(colour, 45), halo);
    }
    const Rect r = draw_echo_bar(in.half_height, in.centre_y, shapes, x, m.level_db, m.left, m.right, colour, bar_width);
    marks.push_back({r.left, r.top, r.right, r.bottom, m.level_db});
  }
  return true;
}

void delay_view(const DelayViewInput& in, Painter& painter) {
  // Only the id, stamp and scale are compared, so any input that alters the picture must also
  // alter the stamp, or the old mesh is replayed.
  if (const SpaceCacheEntry* e = space_cache_find(in.id, in.stamp, in.pixels_per_point)) {
    paint_space_entry(*e, painter);
    return;
  }
  SpaceShapeList shapes;
  std::vector<SpaceMark> marks;
  if (!delay_view_shapes(in, shapes, marks)) return;
  SpaceCacheEntry entry;
  entry.key = in.id;
  entry.marks = std::move(marks);
  entry.mesh = std::make_shared<const SpaceMesh>(tessellate_shapes(shapes, in.pixels_per_point));
  entry.stamp = in.stamp;
  entry.pixels_per_point = in.pixels_per_point;
  paint_space_entry(space_cache_store(std::move(entry)), painter);
}

}  // namespace brovane
