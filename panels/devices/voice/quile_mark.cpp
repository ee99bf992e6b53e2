/*
 * Turns a position and a colour into painter calls: the mark as a dot with sampled polylines, the
 * caption as one text run aligned by a packed 16-bit word. The caption's rectangle is handed back
 * so that a caller can place its next item beside it.
 */
#include "panels/devices/voice/quile_mark.hpp"

#include <array>
#include <cmath>

#include "panels/ui/text_layout.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

void quile_mark(Painter& p, float x, float y, Rgba colour) {
  const Vec2 c{x - 7.0f, y};
  p.circle_filled(c, 2.0f, colour);
  const struct {
    float radius;
    Rgba colour;
  } arcs[] = {
      {5.5f, Rgba{colour.r, colour.g, colour.b, 255}},
      {10.0f, at_alpha(colour, 183)},
      {14.5f, at_alpha(colour, 112)},
  };
  std::array<Vec2, 13> points;
  for (const auto& arc : arcs) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Twelve steps cover 1.7 rad, so point 6 lies exactly on the horizontal axis and the arc is
      // symmetric about it.
      const float a = static_cast<float>(i) * 1.7f / 12.0f - 0.85f;
      points[i] = {c.x + arc.radius * std::cos(a), c.y + arc.radius * std::sin(a)};
    }
    p.polyline(points, Stroke{1.4f, arc.colour});
  }
}

Rect spaced_caption(Painter& p, float x, float y, std::uint16_t anchor, std::string_view text, Rgba colour) {
  const auto h = static_cast<std::uint8_t>(anchor & 0xff);
  const auto v = static_cast<std::uint8_t>(anchor >> 8);
  // 0x0102 splits into h 2 and v 1, which gives the right edge and the vertical middle.
  const Align2 align{h == 0 ? Align::Start : h == 1 ? Align::Centre : Align::End,
                     v == 0 ? Align::Start : v == 2 ? Align::End : Align::Centre};
  TextRun run;
  run.text = text;
  run.size = kCaptionTextSize;
  run.letter_spacing = kCaptionLetterSpacing;
  run.colour = colour;
  return p.text({x, y}, align, run);
}

}  // namespace brovane
