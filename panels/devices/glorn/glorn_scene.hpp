#pragma once
// Pictures of Glorn's panel for tools/panelshot: a sounding synthesizer (envelope glow,
// LFO lamps, the live cutoff marker, a step playing); --level 47=1 the preset browser
// with a search. Try --size 1280x778, 1000x380 (three columns) or 700x380 (compact).
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_glorn_scene(EditorSurface& editor, Ui& ui, const Rect& r);
// The mark's vector form on its flat ground, filling the largest square: the picture the
// panel embeds (panels/devices/glorn/glorn_mark.png, drawn at 512 x 512).
void draw_glorn_mark_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
