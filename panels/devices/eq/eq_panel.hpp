#pragma once
// The equalizer's editor: a top bar (gain range, analysers, output), the graph with the
// spectra, every band's curve, the totals and draggable handles, and the strip of the
// selected band. Bands are added by the engine's "eq_band_add" command; every other
// change is a parameter write.
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void eq_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, std::string_view salt, PanelSnapshot& snapshot,
              EditorViewState& view);

}  // namespace brovane
