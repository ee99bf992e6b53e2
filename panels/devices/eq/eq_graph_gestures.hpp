#pragma once
// The pointer and the keyboard on the equalizer's graph: the band under the pointer,
// selecting, dragging a handle (frequency and gain, Q with the command key, the dynamic
// range on the selected band's second handle, listening with Alt), double-clicks that
// reset a gain or add a band, scrolling for Q, the context menu's position and the
// Delete key.
#include <cstddef>
#include <optional>

#include "panels/devices/eq/eq_graph_map.hpp"
#include "panels/devices/eq/eq_panel_state.hpp"
#include "panels/devices/eq/eq_panel_values.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// Among the bands that are on, the handle nearest to `at` (the selected band's distance
// counts 2 points less) when below 12 points; ties go to the lower band.
std::optional<std::size_t> eq_nearest_band_handle(const EqGraphMap& map, const EqPanelValues& v,
                                                  std::optional<std::size_t> selected, Vec2 at);
// The selected band when its dynamic handle is within 9 points of `at` and its main
// handle is not.
std::optional<std::size_t> eq_dyn_handle_hit(const EqGraphMap& map, const EqPanelValues& v,
                                             std::optional<std::size_t> selected, Vec2 at);

struct EqGestureOutcome {
  std::optional<std::size_t> hover;  // the band under the pointer
  bool hover_dynamic = false;        // on its dynamic handle
  Response area;                     // the graph area's record (for the context menu)
};

// Runs one frame of the graph's input. `selected` is the selection the frame draws with;
// changes go to `state` and show from the next frame.
EqGestureOutcome eq_graph_gestures(EditorSurface& editor, Ui& ui, EqPanelState& state, const EqGraphMap& map,
                                   const EqPanelValues& v, std::optional<std::size_t> selected,
                                   std::string_view salt, const PanelSnapshot& snapshot);

// The Delete key: removes the selected band while the pointer is over the graph or left
// it at most 0.25 s ago; true when it removed one.
bool eq_editor_hook(EditorSurface& editor, EqPanelState& state, const PanelSnapshot& snapshot);

}  // namespace brovane
