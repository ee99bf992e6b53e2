#pragma once
// Zarv's parameter widgets, addressed by row of the synthesizer's parameter table: the
// row read and write, the signed number field, the percent field, the lamp, the latch
// and the choice dropdown. Clicks, picks and resets write one complete gesture; drags
// keep theirs open from drag start to drag stop.
#include <cstddef>
#include <string_view>
#include <utility>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

double get_zarv_param(EditorSurface& editor, std::size_t row);
void set_zarv_param(EditorSurface& editor, std::size_t row, double value);

// A row whose unit is "bool", "enum", "slot", "steps", "voices" or "oct".
bool zarv_integer_row(std::size_t row);
// The number field's text: "0" below 0.5 in magnitude, else signed ("+3", "-12").
std::string zarv_number_text(std::size_t row, double value);

Response zarv_number_field(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                           std::size_t row);
Response zarv_percent(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                      std::size_t row);
std::pair<bool, Response> zarv_lamp(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                                    std::size_t row, Rgba colour);
std::pair<bool, Response> zarv_latch(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                                     std::size_t row, std::string_view label, Rgba accent);
void zarv_dropdown(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot, std::size_t row,
                   Rgba text_colour);

}  // namespace brovane
