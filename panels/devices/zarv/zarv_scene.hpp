#pragma once
// A picture of Zarv's editor frame for tools/panelshot: the first factory preset loaded,
// five voices sounding, CPU at 23 % and the output peaks at 0.6 and 0.95 (one bar lit,
// one in alarm). Made for 1280 x 778 at scales 1 and 2.
#include <cstdint>

#include "engine/param_map.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_zarv_scene(EditorSurface& editor, Ui& ui, const Rect& r);

// Pictures of the views over the meter tap of an offline run of the processor holding a
// chord (C3, E3, G3, C4 for 0.65 s):
// - Mod: LFO 2 on Steps (shown) driving filter1_cutoff, envelope 2 (shown) driving
//   osc1_pos through velocity, lfo1 on osc1_level;
// - Fx: the delay open, reverb, chorus and comp also on;
// - Synth (the SYNTH view, compact in a small picture): filter 1 on at 600 Hz driven by
//   envelope 2, lfo1 on osc1_pos, oscillator 2 on Basic Shapes at 0.58, a shaped amp
//   envelope.
enum class ZarvScene : std::uint8_t { Mod, Fx, Synth };
// The values a picture shows: the editor's own with the scene's over them.
ParamMap zarv_scene_patch(const EditorSurface& editor, ZarvScene scene);
void draw_zarv_mod_scene(EditorSurface& editor, Ui& ui, const Rect& r);
void draw_zarv_fx_scene(EditorSurface& editor, Ui& ui, const Rect& r);
void draw_zarv_synth_scene(EditorSurface& editor, Ui& ui, const Rect& r);
// The preset browser searching "bass" with "Reese" loaded, selected and a favourite.
void draw_zarv_browser_scene(EditorSurface& editor, Ui& ui, const Rect& r);
// Oscillator 2's wavetable picker (a pointer over an entry previews that table).
void draw_zarv_picker_scene(EditorSurface& editor, Ui& ui, const Rect& r);
// The mark's vector form at time 0 on a clear ground, as large as the picture allows
// (--size 512x512 gives the embedded image).
void draw_zarv_mark_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
