#pragma once
// Pictures of Snib's panel for tools/panelshot: a sung phrase cut into eight notes with
// two slices sounding and the play line in the third; --level 47=1 the empty box as a drop
// target. Try --size 1280x778 or 779x500.
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_snib_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
