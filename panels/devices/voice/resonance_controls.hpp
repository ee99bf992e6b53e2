#pragma once
// The resonance suppressor's controls around its graph: the cut read-out and meter at
// the foot of the side column, and the bottom strip (stereo mode, delta switch, six
// knobs and the latency caption).
#include <string>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// "LATENCY {:.0} MS · COMPENSATED": 2048 samples above 60 kHz, else 1024 (48 kHz when
// the rate is not a positive number).
std::string resonance_latency_text(double sample_rate);
// "0.0 dB" below 0.05 dB of cut, else "-{:.1} dB".
std::string resonance_cut_text(float cut_db);

// "CUTTING NOW", the cut value and the cut meter at the bottom of the side column.
void resonance_cut_readout(Painter& p, const Rect& side, float cut_db, double depth_db, const PanelSnapshot& snapshot);

// The bottom strip B with knob diameter d.
void resonance_bottom_strip(EditorSurface& editor, Ui& ui, const Rect& strip, float d, bool wide,
                            const PanelSnapshot& snapshot, double sample_rate);

}  // namespace brovane
