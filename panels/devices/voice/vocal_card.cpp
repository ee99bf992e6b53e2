/*
 * Splits a vocal panel into three areas and paints the two cards at once, so callers draw their
 * controls after vocal_card returns. The bottom strip is placed first, the side column stands
 * above it, and the graph gets the rest.
 */
#include "panels/devices/voice/vocal_card.hpp"

#include <algorithm>

namespace brovane {

namespace {

void paint_card(Painter& p, const Rect& r) {
  p.rect_filled(r, 4.0f, vocal_colour::kCardFill);
  p.rect_stroke(r, 4.0f, Stroke{1.0f, vocal_colour::kCardOutline}, StrokeAlign::Inside);
}

}  // namespace

VocalCardLayout vocal_card(Painter& p, const Rect& panel, float side_width) {
  VocalCardLayout l;
  l.wide = panel.width() >= kVocalWideWidth;
  const float side = l.wide ? side_width : side_width * 0.72f;
  const float pad = l.wide ? 12.0f : 8.0f;
  l.knob_diameter = l.wide ? 40.0f : 30.0f;
  l.bottom = {panel.left + pad, panel.bottom - pad - 42.0f - l.knob_diameter, panel.right - pad,
              panel.bottom - pad};
  l.side = {panel.right - pad - side, panel.top + pad, panel.right - pad, l.bottom.top - 8.0f};
  l.graph = {panel.left + pad, panel.top + pad, l.side.left - 8.0f, l.bottom.top - 8.0f};
  paint_card(p, l.bottom);
  paint_card(p, l.side);
  // A wide side column of 150 points gives 78; narrowed to 108 it gives about 56. The limits are
  // 46 below and 112 or 64 above.
  l.hero_size = std::min(l.wide ? 112.0f : 64.0f, std::max(46.0f, 0.52f * side));
  return l;
}

void vocal_graph_fill(Painter& p, const Rect& r) { p.rect_filled(r, 4.0f, vocal_colour::kGraphBg); }

void vocal_graph_outline(Painter& p, const Rect& r) {
  p.rect_stroke(r, 4.0f, Stroke{1.0f, vocal_colour::kCardOutline}, StrokeAlign::Inside);
  // One point larger with a radius one point larger, so both outlines' corners share a centre.
  p.rect_stroke(r.expand(1.0f), 5.0f, Stroke{1.0f, vocal_colour::kGraphOuter}, StrokeAlign::Inside);
}

}  // namespace brovane
