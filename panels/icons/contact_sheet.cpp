/*
 * Fills a rectangle with a grid of cells, one per icon, each showing the icon at three sizes above
 * its label.
 */
#include "panels/icons/contact_sheet.hpp"

#include <string>

#include "panels/icons/icons.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"

namespace brovane {

void draw_icon_sheet(Ui& ui, const Rect& r) {
  Painter& p = ui.painter();
  p.rect_filled(r, 0.0f, Rgba::hex(0x191b1e));
  constexpr int kColumns = 8;
  // Rounds up so that a partly filled last row still gets its height: 56 icons give 63 / 8 = 7
  // rows.
  constexpr int kRows = static_cast<int>((kIconCount + kColumns - 1) / kColumns);
  const float cw = r.width() / kColumns;
  const float ch = r.height() / kRows;
  // The negated comparisons also catch NaN sizes.
  if (!(cw > 0.0f) || !(ch > 0.0f)) return;
  const float sizes[3] = {12.0f, 20.0f, 30.0f};
  for (std::size_t i = 0; i < kIconCount; ++i) {
    const float x0 = r.left + cw * static_cast<float>(i % kColumns);
    const float y0 = r.top + ch * static_cast<float>(i / kColumns);
    const Rect cell{x0 + 2.0f, y0 + 2.0f, x0 + cw - 2.0f, y0 + ch - 2.0f};
    p.rect(cell, 3.0f, Rgba::hex(0x202327), Stroke{1.0f, Rgba::hex(0x0a0b0c)}, StrokeAlign::Inside);
    // The lowest 16 px of the cell belong to the label; the icons are centred in the rest.
    const float mid = cell.top + (cell.height() - 16.0f) / 2.0f;
    // Three boxes and two gaps of 8 px are 78 px wide, so the row starts 39 px left of the centre.
    float x = cell.center().x - (12.0f + 20.0f + 30.0f + 2.0f * 8.0f) / 2.0f;
    for (float s : sizes) {
      const Rect box = Rect::from_min_size({x, mid - s / 2.0f}, {s, s});
      p.rect_stroke(box, 0.0f, Stroke{1.0f, Rgba::hex(0x26292e)}, StrokeAlign::Outside);
      paint_icon(p, box, static_cast<Icon>(i), Rgba::hex(0xd9dce1));
      x += s + 8.0f;
    }
    std::string label;
    append_integer(label, static_cast<std::int64_t>(i));
    label += ' ';
    label += icon_name(static_cast<Icon>(i));
    label_elided(p, {cell.left + 5.0f, cell.bottom - 16.0f, cell.right - 4.0f, cell.bottom - 2.0f}, label, 9.5f,
                 Rgba::hex(0x9aa0a9));
  }
}

}  // namespace brovane
