#pragma once
// Scenes of the effect panels for tools/panelshot and the picture tests: the compressor
// panel over synthetic meter data or over the tap of a real offline run, and any effect
// device through the dispatcher.
#include <memory>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

// A tap shaped like a compressor's after two seconds of drums: input peaks, the output
// and gain reduction the editor's settings give them (with attack and release), the
// latest reduction in readout 0.
std::shared_ptr<MeterTap> synthetic_compressor_tap(EditorSurface& editor);

// The tap of a real compressor processor with the editor's settings after three seconds
// of a drum loop (kick, snare, hats and a bass note at 120 BPM, 48 kHz).
std::shared_ptr<MeterTap> offline_compressor_tap(EditorSurface& editor);

void draw_compressor_scene(EditorSurface& editor, Ui& ui, const Rect& r);
void draw_compressor_run_scene(EditorSurface& editor, Ui& ui, const Rect& r);
// The editor's device through fx_panel, with the editor's own tap.
void draw_fx_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
