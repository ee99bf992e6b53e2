#pragma once
// Pictures of the amp matcher's panel for tools/panelshot: a fresh instance (START HERE),
// --level 0=1 a loaded capture (NAM CAPTURE), 0=2 a captured rig with its match report
// (MATCH), 0=3 the same report with a 59-value envelope (the cabinet plot). Try
// --size 1280x778 or 799x460 (compact).
#include <string>

#include "panels/devices/dolvek/dolvek_view.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The state text of scene k (0 to 3; none for 0).
std::optional<std::string> dolvek_scene_state_text(int k);
// The rig list rows the scenes show: two saved rigs and the eight starting rigs.
std::vector<RigRow> dolvek_scene_rows();

void draw_dolvek_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
