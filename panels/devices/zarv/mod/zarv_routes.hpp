#pragma once
// What the envelope and LFO cards say of one source's routes: the destination ids of its
// active rows, the caption built from them, and that caption painted beside the cards'
// tabs when it fits. Nothing here allocates.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// Up to one destination id per modulation slot, in slot order.
struct ZarvRouteNames {
  std::array<std::string_view, zarv::kModSlotCount> names{};
  std::size_t count = 0;
  std::span<const std::string_view> view() const { return {names.data(), count}; }
  bool empty() const { return count == 0; }
};
// The destination ids of the active rows whose source number is `source`.
ZarvRouteNames zarv_route_names(std::span<const zarv::ActiveModRow> rows, std::size_t source);

// Room for a route to every slot.
using ZarvCaption = ZarvText<1024>;
// "NOT ROUTED YET" without names, else "→ " and the ids in upper case joined by ", ".
ZarvCaption zarv_route_caption(std::span<const std::string_view> names);

// Paints `text` right-aligned at the top right of `card` in the band from the tabs'
// right edge, only when its one-line width (9.5 px plus 1.6 per byte) fits that band;
// returns whether it did.
bool paint_card_caption(Painter& p, const Rect& card, float tabs_right, std::string_view text, Rgba colour);

}  // namespace brovane
