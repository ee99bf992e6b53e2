#pragma once
// The pitch-correction editor: the pitch graph with the cents card, the note grid with
// the HARD TUNE and MIDI TARGET switches, the key controls and the knob card. It shows
// the key and scale the engine applies (the project's when the engine receives one and
// the track follows it, else the track's own).
#include "engine/panel_snapshot.hpp"
#include "panels/devices/voice/tune_frame.hpp"
#include "panels/devices/voice/tune_view_state.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

// "+1.5 st"; "0.0 st" below 0.05 in magnitude.
std::string tune_formant_text(double value);

void tune_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                TuneViewState& view, const MeterTap* tap);

// The panel table's entry: the panel with its state in the effect panels' view state.
void draw_tune_panel(EffectPanelCall& call);

}  // namespace brovane
