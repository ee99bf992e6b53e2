#pragma once
// The toolkit's numeric field: dragged vertically like the knobs (up increases, Shift
// for a tenth of the speed); a double-click, or Enter while it has the focus, opens
// typing, and the typed text goes through the caller's parser when Enter is pressed or
// the field loses the keyboard (Escape cancels).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "panels/ui/ui.hpp"

namespace brovane {

struct DragNumberStyle {
  FontFamily family = FontFamily::Monospace;
  float font_size = 10.5f;
  float margin_x = 2.0f;
  float radius = 3.0f;
  Rgba idle_fill = Rgba::hex(0x0d0e10);
  Rgba idle_outline = Rgba::hex(0x0a0b0c);
  Rgba hover_fill = Rgba::hex(0x2a2e33);
  Rgba active_fill = Rgba::hex(0x363b42);
  Rgba text = Rgba::hex(0xd9dce1);
};

struct DragNumberResult {
  Response response;
  bool changed = false;       // the value changed this frame (drag or typed text)
  bool dragging = false;      // being dragged this frame
  bool drag_stopped = false;
  bool editing = false;       // the text entry is open
  bool edit_ended = false;    // the text entry closed this frame (committed or not)
};

using NumberFormatter = std::function<std::string(double)>;
using NumberParser = std::function<std::optional<double>(std::string_view)>;

// `value` is read and written; it stays within min..max. `speed` is value units per
// point of vertical movement. During a drag the field goes on from its own unsnapped
// value, so a caller that snaps `value` each frame loses no movement.
DragNumberResult drag_number(Ui& ui, const Rect& r, WidgetId id, double& value, double min,
                             double max, double speed, const NumberFormatter& format,
                             const NumberParser& parse, const DragNumberStyle& style = {});

}  // namespace brovane
