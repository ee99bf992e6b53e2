#pragma once
// The Glorn synthesizer's mark. No image of it is embedded in this build, so it is
// always drawn in its vector form: two glowing rings, a pointer tick, seven scale dots
// and a small glyph of two nested curved outlines, scaled to min(width, height).
#include "panels/ui/painter.hpp"

namespace brovane {

void paint_glorn_mark(Painter& p, const Rect& r);

}  // namespace brovane
