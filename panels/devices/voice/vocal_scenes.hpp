#pragma once
// A picture scene for tools/panelshot: the vocal rider's or the voice shifter's panel
// (--device rider or voice) over a tap shaped as its processor writes it: a riding vocal
// with a held pause for the rider, a sung line shifted by the panel's pitch for the voice
// shifter (try --param pitch=7).
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_vocal_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
