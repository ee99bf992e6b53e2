#pragma once
// The SYNTH view of a small panel: oscillator cards, one filter at a time, the macros and
// the amp envelope; below 236 points high a single card with one row of knobs.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The single row's knob size, count and slot width for a rect.
struct ZarvCompactRow {
  float size = 0;
  std::size_t count = 0;
  float slot = 0;
  bool divider = false;
};
ZarvCompactRow zarv_compact_row(const Rect& rect);

// The card form's sizes and columns for a rect at least 236 high.
struct ZarvCompactCards {
  float knob = 0, macro_knob = 0, bottom = 0;
  std::size_t oscillators = 1;
  float column = 0, card_width = 0;
  bool amp = false;
  float amp_width = 0;
};
ZarvCompactCards zarv_compact_cards(const Rect& rect);
bool zarv_compact_single_row(const Rect& rect);

// The macro labels for macros first .. end - 1: the destinations' names cut to 8
// characters, "M1" .. "M4" for one that drives nothing.
std::array<std::string, 4> compact_macro_labels(const ZarvLive& live, std::size_t first, std::size_t end);

void zarv_compact_view(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                       std::string_view track, const PanelSnapshot& snapshot);

}  // namespace brovane
