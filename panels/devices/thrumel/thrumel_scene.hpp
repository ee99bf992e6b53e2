#pragma once
// Pictures of the drum machine's panel for tools/panelshot, chosen with --level 47=n:
// 0 the kit browser with no kit loaded, 1 the failed starter kit card, 2 a download in
// progress, 3 a two-mic kit with its kit bus and mic mixer, 4 a 12-pad kit with one pad
// lit, 5 a 17-pad kit on its second bank, 6 a gated snare with EQ and compression, 7 the
// same with Raw on.
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_thrumel_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
