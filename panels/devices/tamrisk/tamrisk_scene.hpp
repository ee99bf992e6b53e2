#pragma once
// Pictures of the chord tool's panel for tools/panelshot: the default set with main 3
// held (its notes sounding, its key down), main 2 fading and the next-chord marks; the
// set browser with a mood chosen (--level 47=1); the pads layout (--param layout=1).
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_tamrisk_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
