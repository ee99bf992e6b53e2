#pragma once
// The resonance suppressor's editor: the input and output spectra with the cut applied
// per band hanging from the top, the focus band with its two draggable edges and the
// depth limit; the depth as the side column's large knob over the cut now; stereo mode,
// delta listening and six knobs along the bottom.
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr float kResonanceSideWidth = 170.0f;

void resonance_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                     EditorViewState& view);

}  // namespace brovane
