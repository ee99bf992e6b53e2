#pragma once
// Zarv's FX view: the 17 effect units as tiles in signal order (switched, opened and
// reordered by dragging), the open unit's card with its move buttons, the other units
// that are on with their main knobs, and the output and voice settings.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/zarv/zarv_fx_units.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct ZarvFxUnit {
  std::string_view word;
  std::size_t offset;  // of its first row from the first effect row
  std::string_view description;
};
extern const std::array<ZarvFxUnit, 17> ZARV_FX_UNITS;

// The order after dropping unit `dragged` on unit `target`; none when they are one unit.
std::optional<ZarvFxOrder> zarv_fx_drop_order(const ZarvFxOrder& order, std::size_t dragged, std::size_t target);
// The "synth_patch" arguments for an order.
nlohmann::json zarv_fx_order_args(std::string_view track, const ZarvFxOrder& order);

// "fx_eq_low_hz" of "eq" gives LOW.
std::string fx_knob_label(std::string_view param_id, std::string_view word);
// An effect row's label in its unit's card, made once for every row of the rack (empty
// outside it).
std::string_view fx_row_label(std::size_t row);
struct ZarvKnobEntry {
  std::size_t row = 0;
  std::string_view label;
};
// Up to one entry for every row of the largest unit.
struct ZarvKnobList {
  std::array<ZarvKnobEntry, 32> entries{};
  std::size_t count = 0;
  std::span<const ZarvKnobEntry> view() const { return {entries.data(), count}; }
  const ZarvKnobEntry* begin() const { return entries.data(); }
  const ZarvKnobEntry* end() const { return entries.data() + count; }
};
// The unit's continuous settings as knob entries, its rows within first..end-1, in table
// order.
ZarvKnobList unit_knob_rows(std::size_t unit, std::size_t first, std::size_t end);

// The tile card's geometry for a view width.
struct ZarvFxTiles {
  bool wide = false;
  std::size_t cols = 9;
  float card_height = 130.0f;
};
ZarvFxTiles zarv_fx_tiles(float width);
// The tile at chain position j in the tile card's content rect, and in the view's rect.
Rect zarv_fx_tile_in(const Rect& content, const ZarvFxTiles& grid, std::size_t j);
Rect zarv_fx_tile(const Rect& rect, std::size_t j);

void zarv_fx_view(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                  std::string_view track, const PanelSnapshot& snapshot);

}  // namespace brovane
