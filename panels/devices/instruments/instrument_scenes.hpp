#pragma once
// A picture scene for tools/panelshot: the synthesizer's or the drum kit's panel over
// the meter tap of an offline run of its own processor playing notes (a held chord on
// the synthesizer, a short pattern on the drum kit, its hits at different ages so the
// pads glow at several levels).
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_instrument_run_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
