#pragma once
// Picture scenes of the resonance suppressor and half-time panels for tools/panelshot:
// the editor's device through the dispatcher over the tap of an offline run of its own
// processor with the editor's values (noise with a ringing band for the suppressor, a
// riff of plucked notes on a running transport for the half-time effect).
#include <memory>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

// The tap after the run at 48 kHz; none for another device. Kept for the next call with
// the same device and values.
std::shared_ptr<MeterTap> resonance_halftime_tap(EditorSurface& editor);

void draw_resonance_halftime_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
