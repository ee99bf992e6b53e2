#pragma once
// A knob that steps a tempo-synced length through a list of note values: 16 points of
// drag a step (60 with Shift), the value named by its note length.
#include <span>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr float kNoteStepPoints = 16.0f;
inline constexpr float kNoteStepFinePoints = 60.0f;
inline constexpr std::string_view kNoteKnobHint = "Drag up/down to step through the note values";

// The index of the value nearest to v (the first on ties); 0 for an empty list.
std::size_t nearest_note_index(std::span<const double> values, double v);

// The value dragged to from `start` by dy points: the nearest index moved by
// round(-dy / step points), held to the list.
double note_step_value(std::span<const double> values, double start, float dy, bool shift);

// Draws and handles the knob; returns the value shown. A parameter the device has no row
// for draws nothing, takes no input and gives 0.
double note_value_knob(EditorSurface& editor, Ui& ui, float cx, float cy, float d, const PanelSnapshot& snapshot,
                       std::string_view param_id, std::string_view label, Rgba accent,
                       std::span<const double> values);

}  // namespace brovane
