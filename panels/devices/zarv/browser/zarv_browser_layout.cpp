/*
 * Works out browser columns, picker grid and scroll offsets from plain numbers, so the drawing
 * code can ask for them each frame; the list's selection and scroll are changed through
 * references.
 */
#include "panels/devices/zarv/browser/zarv_browser_layout.hpp"

#include <algorithm>
#include <cmath>

namespace brovane {

ZarvBrowserColumns zarv_browser_columns(const Rect& rect, bool compact) {
  ZarvBrowserColumns c;
  float left = rect.left, right = rect.right;
  if (!compact) {
    c.sidebar = Rect{rect.left, rect.top, rect.left + 196.0f, rect.bottom};
    left = c.sidebar->right + 10.0f;
    // At 1200 wide the detail pane fits and main keeps 1200 - 206 - 340 = 654, enough for both
    // buttons.
    if (rect.width() > 1080.0f) {
      c.detail = Rect{rect.right - 330.0f, rect.top, rect.right, rect.bottom};
      right = c.detail->left - 10.0f;
    }
  }
  c.main = {left, rect.top, right, rect.bottom};
  c.audition = c.main.width() > 520.0f;
  c.done = c.main.width() > 620.0f;
  return c;
}

void zarv_list_step(std::optional<std::size_t>& selection, float& scroll, int step, std::size_t rows, float pitch,
                    float view_height) {
  if (step == 0 || rows == 0) return;
  // Signed, so stepping up from row 0 clamps to 0 instead of wrapping.
  const long long last = static_cast<long long>(rows) - 1;
  const long long row = selection ? std::clamp(static_cast<long long>(*selection) + step, 0LL, last) : 0LL;
  selection = static_cast<std::size_t>(row);
  const float top = static_cast<float>(row) * pitch;
  if (scroll > top) {
    scroll = top;
  } else if (top + pitch > scroll + view_height) {
    scroll = top + pitch - view_height;
  }
}

float zarv_open_scroll(std::size_t row) { return std::max(0.0f, 44.0f * static_cast<float>(row) - 120.0f); }

ZarvPickerGrid zarv_picker_grid(float x0, float x1) {
  ZarvPickerGrid g;
  const float W = x1 - x0;
  g.preview = W > 900.0f;
  g.right = g.preview ? x1 - 312.0f : x1;
  const float G = g.right - x0;
  // From 0 to 1200 the grid is 888 wide: 5 columns of 176.
  const float fit = std::isfinite(G) ? std::floor(G / 150.0f) : 3.0f;
  g.columns = static_cast<std::size_t>(std::clamp(fit, 3.0f, 13.0f));
  g.column_width = (G - 8.0f) / static_cast<float>(g.columns);
  return g;
}

float zarv_clamped_scroll(float offset, float content, float visible) {
  // NaN would pass through the clamp and reach the row arithmetic.
  if (std::isnan(offset)) return 0.0f;
  return std::clamp(offset, 0.0f, std::max(content - visible, 0.0f));
}

}  // namespace brovane
