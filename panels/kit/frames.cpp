/*
 * Splits an effect panel into a graph area above a painted box of knob rows, and hashes the keys
 * of cached items. Both layouts measure upward from the panel's bottom edge, so the graph gets the
 * height that is left. They paint the box while they compute, so they must run before anything is
 * drawn on it.
 */
#include "panels/kit/frames.hpp"

#include <bit>

#include "panels/ui/id.hpp"

namespace brovane {

void paint_knob_box(Painter& p, const Rect& r) {
  if (r.is_empty()) return;
  p.rect_filled(r, 4.0f, Rgba::hex(0x202327));
  p.rect_stroke(r, 4.0f, Stroke{1.0f, Rgba::hex(0x0a0b0c)}, StrokeAlign::Inside);
}

PanelLayout fx_panel_layout(Painter& p, const Rect& panel, unsigned rows) {
  PanelLayout out;
  out.wide = panel.width() >= kWidePanelWidth;
  const float m = out.wide ? 12.0f : 8.0f;
  out.knob_size = out.wide ? 44.0f : 30.0f;
  const float left = panel.left + m;
  const float right = panel.right - m;
  const float bottom = panel.bottom - m;
  // For a wide panel with two rows this is 34 + 44 + 7 = 85, which makes the band 2 * 85 + 8 = 178
  // high.
  out.row_height = 34.0f + out.knob_size + (rows >= 2 ? 7.0f : 0.0f);
  const float band_top = bottom - (static_cast<float>(rows) * out.row_height + 8.0f);
  out.band = {left, band_top, right, bottom};
  out.graph = {left, panel.top + m, right, band_top - 8.0f};
  paint_knob_box(p, out.band);
  return out;
}

PanelFrame fx_panel_frame(Painter& p, const Rect& panel) {
  PanelFrame out;
  out.wide = panel.width() >= kWidePanelWidth;
  const float m = out.wide ? 12.0f : 8.0f;
  out.large_knob = out.wide ? 54.0f : 34.0f;
  out.small_knob = out.wide ? 34.0f : 23.0f;
  const float left = panel.left + m;
  const float right = panel.right - m;
  const float bottom = panel.bottom - m;
  const float top = panel.top + m;
  // The 12 is spent as 6 above the first row, 4 between the rows and 2 below the second. A wide
  // box is 90 + 67 + 12 = 169 high.
  const float b = bottom - (36.0f + out.large_knob) - (33.0f + out.small_knob) - 12.0f;
  const Rect box{left, b, right, bottom};
  paint_knob_box(p, box);
  out.first_row = {left, b + 6.0f, right, b + 6.0f + 36.0f + out.large_knob};
  const float r1 = out.first_row.bottom;
  if (!box.is_empty() && right - 10.0f > left + 10.0f) {
    p.line_segment({left + 10.0f, r1 + 1.5f}, {right - 10.0f, r1 + 1.5f},
                   Stroke{1.0f, Rgba::hex(0x2c3035)});
  }
  out.second_row = {left, r1 + 4.0f, right, r1 + 4.0f + 33.0f + out.small_knob};
  out.graph = {left, top, right, b - 8.0f};
  return out;
}

std::uint64_t id_hash_str_u8(std::string_view word, std::uint8_t tag) {
  IdHasher h;
  h.write(word.data(), word.size());
  // 0xff never occurs in UTF-8 text, so it marks where the word ends.
  h.write_u8(0xff);
  h.write_u8(tag);
  return h.finish();
}

std::uint64_t hash_panel_id(std::span<const std::uint64_t> values, const Rect& r,
                            std::uint64_t extra) {
  IdHasher h;
  for (std::uint64_t v : values) h.write_u64_le(v);
  for (float f : {r.left, r.top, r.right, r.bottom}) h.write_u32_le(std::bit_cast<std::uint32_t>(f));
  h.write_u64_le(extra);
  return h.finish();
}

}  // namespace brovane
