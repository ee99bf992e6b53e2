#pragma once
// Named scenes that tools/panelshot and the picture tests can draw: a panel (or a
// toolkit sample) inside a rectangle, with its editor surface.
#include <span>
#include <string_view>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct PanelScene {
  std::string_view name;
  std::string_view about;
  void (*draw)(EditorSurface& editor, Ui& ui, const Rect& r);
};

std::span<const PanelScene> panel_scenes();
const PanelScene* find_panel_scene(std::string_view name);

// The toolkit sample: a graph frame with decibel and frequency grids, a response curve
// with its fill, the meter tap's level in a bar, and a read-out card of the device's
// "threshold_db" (or its first parameter).
void draw_graph_sample(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
