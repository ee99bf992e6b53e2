#pragma once
// 56 small vector glyphs drawn in one colour. Every glyph is designed on a grid of 20
// units around its centre: a point (x, y) lands at c + k (x, y) with
// k = clamp(min(width, height) / 20, 0.75, 1.5) px per unit, and strokes are
// clamp(1.5 k, 1.2, 2.2) px wide. Angles: 0 points right, 90 degrees down.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "panels/ui/painter.hpp"

namespace brovane {

enum class Icon : std::uint8_t {
  play, stop, record, to_start, refresh, metronome, undo, redo, pointer, region,
  join, pencil, none, zoom_in, bars, piano, basket, merge, oscillator, dial,
  boxes, step_grid, eq_curve, graph, broadcast, folder, save, upload, search, star,
  star_filled, plus, cross, chevron_right, microphone, speaker, step_grid_2, keyboard, corners, help,
  sparkle, sliders, egg, bolt, glorn_mark, waves, beads, kesh_mark, piano_2, sparkle_2,
  folder_wave, download, plug, window, expand, chevron_down_bar,
};
inline constexpr std::size_t kIconCount = 56;
// Callers that show an optional icon use this for none (and do not call the painter).
inline constexpr std::uint8_t kNoIcon = 255;

std::string_view icon_name(Icon icon);

// The pen of one glyph: painter, centre, unit, stroke width and colour.
struct IconPen {
  IconPen(Painter& painter, const Rect& rect, Rgba colour);

  Painter* painter;
  Vec2 c;
  float k;
  float w;
  Rgba colour;

  Vec2 at(float x, float y) const { return {c.x + k * x, c.y + k * y}; }
  Vec2 at(Vec2 p) const { return at(p.x, p.y); }
  // A corner radius in units as whole pixels, 0..255.
  float radius_px(float r) const;

  // Element painters (coordinates and radii in units, angles in radians).
  void icon_polyline(std::span<const Vec2> pts) const;
  void icon_polyline(std::initializer_list<Vec2> pts) const;
  void icon_polygon_outline(std::initializer_list<Vec2> pts) const;
  void icon_fill_poly(std::initializer_list<Vec2> pts) const;
  void icon_rect_outline(float x0, float y0, float x1, float y1, float r) const;
  void icon_rect_fill(float x0, float y0, float x1, float y1, float r) const;
  void icon_circle_outline(float r) const;
  void icon_arc(float cx, float cy, float r, float a0, float a1) const;

  void line(Vec2 a, Vec2 b) const;
  void circle(float cx, float cy, float r) const;       // stroked
  void disc(float cx, float cy, float r) const;         // filled
  void rect_fill_px(float x0, float y0, float x1, float y1, float radius_px, Rgba fill) const;
};

// Segments of icon_arc: max(ceil(4 |a1 - a0|), 3).
std::uint32_t icon_arc_segments(float a0, float a1);
// arc_points with the centre and radius in units, each point mapped through the pen.
std::vector<Vec2> icon_arc_points(const IconPen& pen, float cx, float cy, float r, float a0, float a1,
                                  std::uint32_t n, std::uint32_t i0, std::uint32_t i1);

// The unit and stroke width of a rectangle.
float icon_unit(const Rect& rect);
float icon_stroke_width(float unit);

void paint_icon(Painter& p, const Rect& rect, Icon icon, Rgba colour);

}  // namespace brovane
