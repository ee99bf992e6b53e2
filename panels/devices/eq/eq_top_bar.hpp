#pragma once
// The row above the equalizer's graph: the gain range, the analyser switches, the
// automatic gain switch, scale and output.
#include "panels/devices/eq/eq_graph_map.hpp"
#include "panels/devices/eq/eq_panel_state.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

// The range row's marked entry: "±3", "±6", "±30", else "±12".
std::size_t eq_range_index(float range_db);
// "Auto {:+.1}" of the tap's correction when wide, on and tapped; else "Auto".
std::string eq_auto_gain_label(bool wide, double auto_gain, const MeterTap* tap);

void eq_top_bar(EditorSurface& editor, Ui& ui, const EqLayout& layout, EqPanelState& state, const MeterTap* tap);

}  // namespace brovane
