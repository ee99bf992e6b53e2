#pragma once
// The equalizer panel's picture for tools/panelshot: six mixed bands (a left and right
// pair, a dynamic band moving from a synthetic tap, a bypassed band) over pink-noise
// spectra; with "--level 40=1" the context menu of band 3 stands open.
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The six bands of the picture, written to the editor (as host values, no events).
void eq_scene_bands(EditorSurface& editor);

void draw_eq_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
