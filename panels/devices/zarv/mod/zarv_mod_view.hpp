#pragma once
// Zarv's MOD view: the envelope and LFO editors, the 32-slot modulation matrix (rows
// edited in place, removed, or added through the ADD row on the first free slot) and,
// when there is room, the strip of live, draggable modulation sources.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The view's rects in the content rect.
struct ZarvModLayout {
  bool stacked = false;
  bool strip_shown = false;
  Rect envelope, lfo, matrix, strip;
};
ZarvModLayout zarv_mod_layout(const Rect& content);
// The source strip's height for a content width.
float zarv_mod_strip_height(float width);

// The matrix columns and list area in the matrix card's content rect.
struct ZarvMatrixColumns {
  bool wide = false;
  float source_w = 0, via_w = 0, dest_w = 0;
  float xs = 0, xv = 0, xd = 0, xe = 0, xa = 0, xb = 0;
  float list_top = 0, list_bottom = 0;
};
ZarvMatrixColumns zarv_matrix_columns(const Rect& inner);

// The list's largest scroll offset and the scroll bar thumb's height for `rows` rows in
// a list `view` points high.
float zarv_matrix_scroll_max(std::size_t rows, float view);
float zarv_matrix_thumb(std::size_t rows, float view);

// The lowest slot no active row uses; none when all 32 are.
std::optional<std::size_t> zarv_free_slot(const ZarvLive& live);
// The ADD row's destination pick for slot `slot` as one parameter object: the pick and
// the slot's depth, 0.25 when that is 0.
nlohmann::json zarv_add_pair(std::size_t slot, std::size_t pick, double depth);
// The row's live dot value: source x via source (when a via is set) x depth.
float zarv_mod_live_value(const ZarvLive& live, const zarv::ActiveModRow& row);

// The 22 strip sources in strip order.
extern const std::array<std::uint8_t, 22> kZarvStripSources;

void zarv_mod_matrix(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                     std::string_view track, const PanelSnapshot& snapshot);
void zarv_mod_view(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& content,
                   std::string_view track, const PanelSnapshot& snapshot);

}  // namespace brovane
