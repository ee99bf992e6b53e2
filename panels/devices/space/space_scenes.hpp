#pragma once
// A picture scene for tools/panelshot: the delay picture (--device delay) with the
// ducking shade of the tap's slot 1, or the reverb picture (--device reverb) with its
// tail ripple (movement from mod_depth) and the level marker at slot 0 in dB.
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_space_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
