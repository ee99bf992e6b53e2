#pragma once
// The pitch-correction panel over a tap shaped as the processor writes it: a sung line
// with vibrato and a slide, its correction toward the allowed notes of the editor's key
// and scale (stepped under HARD TUNE), and the held-note and voiced slots.
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_tune_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
