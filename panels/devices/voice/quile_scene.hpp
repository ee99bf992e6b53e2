#pragma once
// Pictures of the vocoder's panel for tools/panelshot, and the taps they draw from: one
// shaped as the vocoder writes it (band frames of a sung vowel, a played chord, the gate
// and consonant lamps on) and one from an offline run of the vocoder on a sung vowel.
#include <cstddef>
#include <memory>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

// Sample n at 48 kHz of an "ah" sung on A3: harmonics of 220 Hz shaped by formants near
// 700 and 1200 Hz, peak about 0.2.
float quile_sung_ah(std::size_t n);

// 20 bands of an "ah" with formant peaks at bands 5 and 12, 24 frames in both lanes;
// sung A3 (57.3), played A3, A minor sounding, consonant 0.6, gate 0.9.
std::shared_ptr<MeterTap> quile_sample_tap();

// The vocoder at the editor's values after `seconds` of an "ah" sung on A3 (220 Hz,
// formants near 700 and 1200 Hz) at 48 kHz.
std::shared_ptr<MeterTap> quile_offline_tap(const EditorSurface& editor, double seconds);

// The panel over the sample tap; over an offline run when the editor's tap has slot 47
// above 0 (panelshot --level 47=1).
void draw_quile_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
