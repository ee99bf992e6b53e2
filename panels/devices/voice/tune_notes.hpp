#pragma once
// The middle bands of the pitch-correction panel: twelve note cells that cycle between
// on, off and bypass, the HARD TUNE and MIDI TARGET switches, and the row of mode, key,
// scale, follow and voice controls. Every edit is a parameter write of the device.
#include "panels/devices/voice/tune_frame.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The colour of a cell's fill before hovering.
Rgba tune_cell_fill(NoteState m, bool black, bool root, Rgba accent);

void draw_tune_note_grid(EditorSurface& editor, Ui& ui, const TuneFrame& f);
void draw_tune_controls(EditorSurface& editor, Ui& ui, const TuneFrame& f);

}  // namespace brovane
