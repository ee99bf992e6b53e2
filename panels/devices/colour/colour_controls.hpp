#pragma once
// Two parameter controls of the colour panels: a switch with a tooltip, written as one
// complete change (0 when it was on, 1 when off), and a captioned segmented choice whose
// lit item is the stored value to the nearest whole number (negative as 0).
#include <optional>
#include <span>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// Id: the area's id with ("csw", the snapshot's scope, the parameter id).
Response param_switch(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                      std::string_view param_id, std::string_view label, bool on, Rgba colour,
                      std::string_view tooltip);

// The caption at (left + 1, top - 8) in #6e757f, the row in the rectangle under the id
// ("seg", "plugin", parameter id). Returns the item clicked this frame.
std::optional<std::size_t> captioned_segmented(EditorSurface& editor, Ui& ui, const Rect& rect,
                                               std::string_view param_id, std::string_view caption,
                                               std::span<const std::string_view> items, Rgba colour);

// The lit item of a stored value: nearest whole number, negative and NaN as 0.
std::size_t segment_index(double value);

}  // namespace brovane
