#pragma once
// The amp matcher panel's own painters: tracked capital captions, the thin progress line
// with its glowing end dot, the tone knob's face and a text in a chosen font weight.
#include <string>

#include "panels/ui/painter.hpp"

namespace brovane {

inline constexpr float kDolvekCaptionSize = 8.8f;
inline constexpr float kDolvekCaptionSpacing = 1.6f;

// One line at 8.8 px with 1.6 px letter spacing; returns its rectangle (empty for no
// glyphs, at the anchor).
Rect paint_caption(Painter& p, Vec2 position, Align2 anchor, std::string_view text, Rgba colour);

// A 1 px track across the rectangle's middle and, when the fraction shows, a 1.5 px line
// up to it with a glow and a dot at its end.
void paint_progress_line(Painter& p, const Rect& rect, double value, Rgba colour);

// A 270-degree ring with the arc between origin and value, the end dot and the pointer
// tick; positions are 0..1 along the travel.
void paint_knob_ring(Painter& p, Vec2 centre, float size, double value, double origin, bool active);
// The segments of a value arc spanning `span` radians: none below 0.015, else
// max(ceil(span / 0.08), 2).
std::uint32_t knob_ring_segments(double span);

// One line of text at a size; returns its rectangle.
Rect paint_dolvek_text(Painter& p, Vec2 position, Align2 anchor, std::string_view text, float size, Rgba colour,
                       FontFamily family = FontFamily::Proportional, float letter_spacing = 0.0f);

// One line in the proportional font with its "wght" axis at `weight`.
Rect paint_weighted_text(Painter& p, Vec2 position, Align2 anchor, std::string text, float size, float weight,
                         Rgba colour);

}  // namespace brovane
