#pragma once
// The amp matcher panel's controls in its palette: bordered text buttons, the underlined
// tab row, the tone knob bound to a device parameter, and the capture-file request.
#include <cstddef>
#include <span>
#include <string_view>

#include "panels/devices/dolvek/dolvek_view.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The colours of a button in one state (fill absent when transparent).
struct DolvekButtonLook {
  Rgba fill;
  Rgba border;
  Rgba label;
};
DolvekButtonLook dolvek_button_look(bool accented, bool enabled, bool lit);

Response dolvek_text_button(Ui& ui, const Rect& rect, std::string_view id, std::string_view label, bool accented,
                            bool enabled);
Response dolvek_row_button(Ui& ui, const Rect& rect, std::string_view id, std::size_t number, std::string_view label,
                           bool accented, bool enabled);

struct DolvekTabsResult {
  bool changed = false;
  std::size_t index = 0;
};
// Equal cells along a divider line; changed only for a click on another option while
// enabled.
DolvekTabsResult dolvek_tabs(Ui& ui, const Rect& rect, std::string_view id, std::span<const std::string_view> options,
                             std::size_t selected, bool enabled);

// The tone knob of a device parameter centred on (x, y); draws nothing for an id the
// device lacks.
void dolvek_knob(EditorSurface& editor, Ui& ui, float x, float y, float size, std::string_view param_id,
                 std::string_view label);

// Stores the instrument word and asks for the ".nam" file dialog under "dv_pick_nam".
void pick_nam_file(EditorSurface& editor, DolvekPanelState& state, std::string_view instrument);

}  // namespace brovane
