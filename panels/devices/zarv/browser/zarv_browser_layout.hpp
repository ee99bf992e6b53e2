#pragma once
// The geometry of Zarv's preset browser and wavetable picker that does not depend on
// drawing: the browser's columns, the list's keyboard step, and the picker's grid.
#include <cstddef>
#include <optional>

#include "panels/ui/geometry.hpp"

namespace brovane {

struct ZarvBrowserColumns {
  std::optional<Rect> sidebar, detail;
  Rect main;
  bool audition = false;  // the main column has room for the AUDITION switch
  bool done = false;      // and for the Done button
};
ZarvBrowserColumns zarv_browser_columns(const Rect& rect, bool compact);

// Moves the selection by `step` rows (none selected: row 0) and the scroll so that it
// shows; nothing without rows or without a step.
void zarv_list_step(std::optional<std::size_t>& selection, float& scroll, int step, std::size_t rows, float pitch,
                    float view_height);
// The scroll that shows row j when the browser opens.
float zarv_open_scroll(std::size_t row);

struct ZarvPickerGrid {
  bool preview = false;  // the preview pane has its column
  float right = 0.0f;    // the grid's right edge
  std::size_t columns = 3;
  float column_width = 0.0f;
};
ZarvPickerGrid zarv_picker_grid(float x0, float x1);
// The offset kept within [0, max(content - visible, 0)]; NaN gives 0.
float zarv_clamped_scroll(float offset, float content, float visible);

}  // namespace brovane
