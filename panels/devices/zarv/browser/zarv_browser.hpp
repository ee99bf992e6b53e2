#pragma once
// The PRESETS view of Zarv's panel: sidebar of sources and categories, search with tag
// chips, the list of presets with their stars, the detail pane with Load and Audition,
// the save section and the audition queue.
#include <string_view>

#include "panels/devices/zarv/zarv_panel.hpp"

namespace brovane {

void zarv_preset_browser(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const Rect& rect,
                         std::string_view track, bool compact);
// One sidebar row; moves `y` down by the row height.
void zarv_category_row(Ui& ui, ZarvPanelState& state, const Rect& content, float& y, float h, ZarvLibraryFilter filter,
                       std::string_view label);

}  // namespace brovane
