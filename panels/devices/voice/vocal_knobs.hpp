#pragma once
// The vocal panels' two knobs: the large side-column knob with its caption and value
// text above it, and the stepped knob that moves through a list of note lengths.
#include <span>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

inline constexpr float kHeroKnobPoints = 260.0f;       // the full range
inline constexpr float kHeroKnobFinePoints = 1200.0f;  // with Shift

// The caption at the column's top + 10, the formatter's text of the value at + 30 and a
// knob of diameter `size` below them, dragged 260 points for the full range (1200 with
// Shift); a double-click writes the row's default as one complete change. Without a
// parameter row only the two texts are drawn. Returns the knob's bottom edge,
// column top + 46 + size.
float vocal_hero_knob(EditorSurface& editor, Ui& ui, const Rect& column, float size, const PanelSnapshot& snapshot,
                      std::string_view param_id, std::string_view caption, Rgba accent,
                      const ValueFormatter& formatter);

// A knob over at least two allowed values in quarter-note beats, stepped by
// vocal_knob_drag; its value text is the note length. Returns the value shown.
double vocal_knob(EditorSurface& editor, Ui& ui, float cx, float cy, float diameter, const PanelSnapshot& snapshot,
                  std::string_view param_id, std::string_view label, std::span<const double> steps, Rgba accent);

}  // namespace brovane
