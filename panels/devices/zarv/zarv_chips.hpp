#pragma once
// Zarv's modulation source chips: a grid of grabbable sources with a live level bar, the
// in-use border and the source's label. A drag started on a chip is written into the
// panel state; the knobs take the drop and the panel root clears it on release.
#include <cstddef>
#include <cstdint>
#include <span>

#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The grid for `count` chips in a strip `width` wide: rows filled evenly.
struct ZarvChipGrid {
  std::size_t columns = 1;
  std::size_t rows = 1;
  float chip_width = 0.0f;
};
ZarvChipGrid zarv_chip_grid(float width, std::size_t count);
// Chip k's rect in `rect`.
Rect zarv_chip_rect(const ZarvChipGrid& grid, const Rect& rect, std::size_t k);
// The level bar's height for a source level (none below half a point).
float zarv_chip_bar(float level);

void zarv_source_chip(Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                      std::span<const std::uint8_t> sources);

}  // namespace brovane
