#pragma once
// A picture of Zarv's editor frame for tools/panelshot: the first factory preset loaded,
// five voices sounding, CPU at 23 % and the output peaks at 0.6 and 0.95 (one bar lit,
// one in alarm). Made for 1280 x 778 at scales 1 and 2.
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_zarv_scene(EditorSurface& editor, Ui& ui, const Rect& r);
// The preset browser searching "bass" with "Reese" loaded, selected and a favourite.
void draw_zarv_browser_scene(EditorSurface& editor, Ui& ui, const Rect& r);
// Oscillator 2's wavetable picker (a pointer over an entry previews that table).
void draw_zarv_picker_scene(EditorSurface& editor, Ui& ui, const Rect& r);
// The mark's vector form at time 0 on a clear ground, as large as the picture allows
// (--size 512x512 gives the embedded image).
void draw_zarv_mark_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
