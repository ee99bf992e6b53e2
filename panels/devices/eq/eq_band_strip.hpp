#pragma once
// The strip under the equalizer's graph: every setting of the selected band (type,
// frequency, note, gain, slope, Q, placement, dynamics, bypass, listen, delete), or the
// hints and the band count when none is selected.
#include <optional>

#include "panels/devices/eq/eq_graph_map.hpp"
#include "panels/devices/eq/eq_panel_state.hpp"
#include "panels/devices/eq/eq_panel_values.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// "{} / 24 bands".
std::string eq_band_count_text(std::size_t on);

void eq_band_strip(EditorSurface& editor, Ui& ui, const EqLayout& layout, EqPanelState& state,
                   const EqPanelValues& v, std::optional<std::size_t> selected);

}  // namespace brovane
