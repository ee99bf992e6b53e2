/*
 * Reduces the modulation rows to the routes of one source, turns their ids into a card header
 * caption and paints it, or paints nothing when the header is too narrow.
 */
#include "panels/devices/zarv/mod/zarv_routes.hpp"

#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/kit/text.hpp"

namespace brovane {

ZarvRouteNames zarv_route_names(std::span<const zarv::ActiveModRow> rows, std::size_t source) {
  ZarvRouteNames out;
  for (const zarv::ActiveModRow& row : rows) {
    // Routes beyond the array's capacity are left out, so count stays a valid length for the view.
    if (row.source == source && out.count < out.names.size()) out.names[out.count++] = zarv::param_rows()[row.dst_row].id;
  }
  return out;
}

ZarvCaption zarv_route_caption(std::span<const std::string_view> names) {
  ZarvCaption out;
  if (names.empty()) {
    out.add("NOT ROUTED YET");
    return out;
  }
  out.add("\u2192 ");
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) out.add(", ");
    for (const char ch : names[k]) {
      const char up = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
      out.add(std::string_view(&up, 1));
    }
  }
  return out;
}

bool paint_card_caption(Painter& p, const Rect& card, float tabs_right, std::string_view text, Rgba colour) {
  const float left = tabs_right + 12.0f;
  const float right = card.right - 10.0f;
  // The size counts bytes, so the three-byte arrow adds 4.8 px where one letter adds 1.6.
  // Measuring at 9.5 while painting at 8.8 leaves some slack too.
  const float needed = measure_text(p, text, 9.5f) + 1.6f * static_cast<float>(text.size());
  if (!(right - left > needed)) return false;
  Painter clipped = p.with_clip({left, card.top + 4.0f, right, card.top + 24.0f});
  paint_spaced_text(clipped, {right, card.top + 14.0f}, Align2::right_centre(), text, 8.8f, 1.6f, colour);
  return true;
}

}  // namespace brovane
