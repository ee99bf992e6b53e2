#pragma once
// The Glorn synthesizer's mark in its vector form: two glowing rings, a pointer tick,
// seven scale dots and a small glyph of two nested curved outlines, scaled to
// min(width, height). The panel draws the image rendered from it on kGlornMarkGround,
// and this form when the image does not decode.
#include "panels/ui/painter.hpp"

namespace brovane {

// The flat ground of the mark's image.
inline constexpr Rgba kGlornMarkGround = Rgba::hex(0xb8461c);

void paint_glorn_mark(Painter& p, const Rect& r);

}  // namespace brovane
