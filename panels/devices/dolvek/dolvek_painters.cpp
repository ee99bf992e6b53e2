/*
 * Draws the small shapes and texts of the amp matcher panel straight onto a Painter, keeping no
 * state between calls. Text goes through paint_dolvek_text, which packs its arguments into one
 * TextRun; captions are that call with a fixed size and spacing, while weighted text takes a
 * separate route. The knob ring asks knob_ring_segments how finely to divide its arc, then paints
 * from the back forward.
 */
#include "panels/devices/dolvek/dolvek_painters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "panels/icons/arcs.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr double kRingPi = std::numbers::pi;
// With y pointing down, angles grow clockwise: 0.75 pi is the lower left, the middle of the travel
// (1.5 pi) is straight up and the end (2.25 pi) is the lower right.
constexpr float kRingStart = static_cast<float>(0.75 * kRingPi);
constexpr float kRingTravel = static_cast<float>(1.5 * kRingPi);
constexpr Rgba kRingTrack = Rgba::hex(0x2A2F37);
constexpr Rgba kRingTrackIdle = Rgba::hex(0x22262D);
constexpr Rgba kRingHalo = Rgba::premultiplied(10, 15, 16, 17);
constexpr Rgba kRingAccent = Rgba::hex(0x9CE6EE);
constexpr Rgba kRingWhite = Rgba::hex(0xFFFFFF);
constexpr Rgba kRingTick = Rgba::hex(0xE4E9EE);
constexpr Rgba kRingTickIdle = Rgba::hex(0x585F69);

double ring_clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

Rect paint_caption(Painter& p, Vec2 position, Align2 anchor, std::string_view text, Rgba colour) {
  return paint_dolvek_text(p, position, anchor, text, kDolvekCaptionSize, colour, FontFamily::Proportional,
                           kDolvekCaptionSpacing);
}

void paint_progress_line(Painter& p, const Rect& rect, double value, Rgba colour) {
  const float y = std::round((rect.top + rect.bottom) / 2.0f) + 0.5f;
  p.line_segment({rect.left, y}, {rect.right, y}, Stroke{1.0f, kRingTrack});
  const double v = std::isnan(value) ? 0.0 : ring_clamp01(value);
  const float end = rect.left + (rect.right - rect.left) * static_cast<float>(v);
  // Half a pixel or less leaves just the track: 200 px at 0.002 gives 0.4 px, so no dot is drawn
  // at the left end.
  if (!(end > rect.left + 0.5f)) return;
  p.line_segment({rect.left, y}, {end, y}, Stroke{1.5f, colour});
  p.circle_filled({end, y}, 4.5f, at_alpha(colour, 30));
  p.circle_filled({end, y}, 1.8f, colour);
}

std::uint32_t knob_ring_segments(double span) {
  // The full travel, 4.712 rad, gives ceil(58.9) = 59, the count the track uses. The negated test
  // also returns 0 for NaN, which must not reach the integer cast.
  if (!(span > 0.015)) return 0;
  return static_cast<std::uint32_t>(std::max(std::ceil(span / 0.08), 2.0));
}

void paint_knob_ring(Painter& p, Vec2 centre, float size, double value, double origin, bool active) {
  const float r = size * 0.5f - 2.0f;
  if (!(r > 0.0f)) return;
  const std::vector<Vec2> track =
      arc_points(centre.x, centre.y, r, kRingStart, kRingStart + kRingTravel, 59, 0, 59);
  p.polyline(track, Stroke{1.0f, active ? kRingTrack : kRingTrackIdle});

  const double o = std::isnan(origin) ? 0.0 : ring_clamp01(origin);
  // A NaN value falls back to the origin, so the arc vanishes while dot and pointer stay there.
  // Value 0.25 with origin 0.5 gives lo = 0.25 and hi = 0.5, a span of 1.178 rad and 15 segments.
  const double v = std::isnan(value) ? o : ring_clamp01(value);
  const double lo = std::min(v, o), hi = std::max(v, o);
  const std::uint32_t n = knob_ring_segments((hi - lo) * 1.5 * kRingPi);
  if (n > 0) {
    const auto a0 = static_cast<float>(0.75 * kRingPi + lo * 1.5 * kRingPi);
    const auto a1 = static_cast<float>(0.75 * kRingPi + hi * 1.5 * kRingPi);
    const std::vector<Vec2> arc = arc_points(centre.x, centre.y, r, a0, a1, n, 0, n);
    p.polyline(arc, Stroke{4.0f, kRingHalo});
    p.polyline(arc, Stroke{1.5f, kRingAccent});
  }

  const auto a = static_cast<float>(0.75 * kRingPi + v * 1.5 * kRingPi);
  const Vec2 dir{std::cos(a), std::sin(a)};
  p.circle_filled(centre + dir * r, active ? 3.2f : 2.4f, active ? kRingWhite : kRingAccent);
  p.line_segment(centre + dir * (0.18f * r), centre + dir * (0.62f * r),
                 Stroke{1.0f, active ? kRingTick : kRingTickIdle});
}

Rect paint_dolvek_text(Painter& p, Vec2 position, Align2 anchor, std::string_view text, float size, Rgba colour,
                       FontFamily family, float letter_spacing) {
  TextRun run;
  run.text = text;
  run.family = family;
  run.size = size;
  run.colour = colour;
  run.letter_spacing = letter_spacing;
  return p.text(position, anchor, run);
}

Rect paint_weighted_text(Painter& p, Vec2 position, Align2 anchor, std::string text, float size, float weight,
                         Rgba colour) {
  return draw_weighted_text(p, position.x, position.y, anchor, text, size, weight, colour);
}

}  // namespace brovane
