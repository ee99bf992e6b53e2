/*
 * Paints a round mark, either from PNG bytes or, when paint_image_mark returns false, as vector
 * shapes: disc, crescent and three moving waves. load_zarv_mark supplies the embedded bytes to
 * load_zarv_mark_from, which makes that choice. The wave shapes depend only on the arguments, so
 * the caller's time value alone drives the motion.
 */
#include <algorithm>
#include <atomic>
#include <cmath>

#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/marks.hpp"

namespace brovane {

namespace {
constexpr std::array<float, 3> kZarvWaveHeights = {0.02f, 0.24f, 0.46f};
std::atomic<std::uint64_t> g_zarv_mark_decodes{0};
}  // namespace

// Dividing by 22 puts the last of the 23 points exactly on the right end. Time enters only the
// phase, so the ends stay fixed while the wave travels.
std::array<Vec2, 23> zarv_mark_points(Vec2 centre, float half_width, float base_y, std::size_t wave, float time,
                                      float radius) {
  std::array<Vec2, 23> points{};
  constexpr double kPi = 3.14159265358979323846;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float u = static_cast<float>(i) / 22.0f;
    const double phase = -kPi * (0.7 * static_cast<double>(wave) + 2.6 * u + time);
    points[i] = {centre.x - half_width + 2.0f * half_width * u,
                 base_y + 0.07f * radius * static_cast<float>(std::sin(phase))};
  }
  return points;
}

void paint_zarv_mark(Painter& p, const Rect& square, float time) {
  const Vec2 c = square.center();
  const float d = std::min(square.width(), square.height());
  const float R = d / 2.0f - 0.5f;
  // The negated test also turns away a NaN radius.
  if (!(R > 0.0f)) return;
  p.circle_filled(c, R, at_alpha(Rgba::hex(0x030b09), 12));
  p.circle_stroke(c, R, Stroke{1.0f, at_alpha(Rgba::hex(0x165a4e), 102)});
  const Vec2 moon{c.x + 0.3f * R, c.y - 0.34f * R};
  p.circle_filled(moon, 0.17f * R, at_alpha(Rgba::hex(0xc0cfe5), 229));
  // A dark disc set slightly up and left covers most of the moon and leaves a crescent.
  p.circle_filled({moon.x - 0.07f * R, moon.y - 0.03f * R}, 0.15f * R, Rgba::hex(0x0d262b));
  Painter waves = p.with_clip({c.x - 0.85f * R, c.y - 0.85f * R, c.x + 0.85f * R, c.y + 0.85f * R});
  const std::array<Stroke, 3> strokes = {Stroke{1.4f, Rgba::hex(0x38e2c4)}, Stroke{1.0f, at_alpha(Rgba::hex(0x28a28d), 183)},
                                         Stroke{1.0f, at_alpha(Rgba::hex(0x196356), 112)}};
  for (std::size_t k = 0; k < 3; ++k) {
    const float f = kZarvWaveHeights[k] * R;
    // Half the circle's chord at that height, less 2: R 20 and f 9.2 give about 15.8.
    const float h = std::sqrt(std::max(R * R - f * f, 0.0f)) - 2.0f;
    const std::array<Vec2, 23> points = zarv_mark_points(c, h, c.y + f, k, time, R);
    waves.polyline(points, strokes[k]);
  }
}

void load_zarv_mark_from(Ui& ui, Painter& p, const Rect& square, float time, std::string_view png) {
  if (!paint_image_mark(ui, p, square, "zarv-mark-texture", png, &g_zarv_mark_decodes)) paint_zarv_mark(p, square, time);
}

void load_zarv_mark(Ui& ui, Painter& p, const Rect& square, float time) {
  load_zarv_mark_from(ui, p, square, time, embedded_zarv_mark_png());
}

std::uint64_t zarv_mark_decodes() { return g_zarv_mark_decodes.load(std::memory_order_relaxed); }

}  // namespace brovane
