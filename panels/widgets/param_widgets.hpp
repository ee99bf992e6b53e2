#pragma once
// Parameters bound to a switch, a segmented row, a numeric field, and several values
// written at once from a JSON object. All reads and writes go through the editor
// surface. Widget ids: the area's id with ("tog" | "seg" | "fld", "plugin", id).
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

// A pill switch: on when the stored value is above 0.5; a click writes the other state
// (0 or 1) as one complete change. Returns the state before any click of this frame.
bool param_toggle(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view param_id,
                  std::string_view label, Rgba accent);

// A segmented row over a stepped value (the nearest whole number, at least 0); a click
// on another segment writes its index as one complete change. Returns the index shown
// before any click.
std::size_t param_segmented(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view param_id,
                            std::span<const std::string_view> labels, Rgba accent);

// The numeric field's record between the frames of one interaction (under the field's
// id combined with "kit_field").
struct FieldState {
  double value = 0.0;
  double last_sent = 0.0;
  double last_sent_time = 0.0;
};

struct FieldWrite {
  double value = 0.0;
  bool write = false;
};

inline constexpr double kFieldChange = 1e-9;

// Drag speed in value units per point: log scale max(|v| x 0.008, 0.001), else
// (max - min) / 400.
double field_drag_speed(double value, double min, double max, bool log);

// The numeric field (dragged vertically, typed into on double-click or Enter) and its
// write rule: during a drag at most every 33 ms and never in its first frame; when the
// drag or the typing ends, once if the value differs from the last written one or from
// the incoming one.
FieldWrite drag_field(Ui& ui, const Rect& rect, WidgetId id, double value, double min, double max,
                      UnitKind kind, bool log);

// A field bound to a parameter, with an optional caption above it (the rect's top moves
// down 12 points when one is drawn). Writes keep the gesture open: the editor closes it
// at the end of the first frame without a held button. Returns the value read at the
// start; a device without the parameter draws nothing and gives 0.
double param_field(EditorSurface& editor, Ui& ui, Rect& rect, std::string_view param_id,
                   std::string_view caption, UnitKind kind);

// The number entries of a JSON object, in ascending key order, as one edit_params
// call. Anything else (non-number entries, a value that is not an object) is ignored.
void set_params_json(EditorSurface& editor, const nlohmann::json& value, bool keep_open);

}  // namespace brovane
