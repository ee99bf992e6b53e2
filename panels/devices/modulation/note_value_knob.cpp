/*
 * Implements a knob that moves through a list of note lengths by index instead of by value. A drag
 * goes through param_drag, whose mapping calls note_step_value; the value that comes back is then
 * matched to its nearest index to place the pointer. The list should be sorted, since neighbouring
 * indices are taken as neighbouring steps.
 */
#include "panels/devices/modulation/note_value_knob.hpp"

#include <cmath>
#include <string>

#include "engine/builtin_spec.hpp"
#include "engine/tempo/sync_division.hpp"
#include "panels/devices/modulation/space_knob.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

std::size_t nearest_note_index(std::span<const double> values, double v) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < values.size(); ++i) {
    // The strict comparison keeps the earlier entry on a tie: 1.5 between 1 and 2 gives the index
    // of 1.
    if (std::fabs(values[i] - v) < std::fabs(values[best] - v)) best = i;
  }
  return best;
}

double note_step_value(std::span<const double> values, double start, float dy, bool shift) {
  // Guards the size() - 1 below, which would wrap for an empty list.
  if (values.empty()) return start;
  const double step = shift ? kNoteStepFinePoints : kNoteStepPoints;
  // Upward drags have negative dy and raise the index. In {0.25, 0.5, 1, 2} from 0.5, dy = -32
  // moves from index 1 to 3 and gives 2; with Shift it reaches 1.53, rounds to 2 and gives 1.
  const double moved = static_cast<double>(nearest_note_index(values, start)) - static_cast<double>(dy) / step;
  const double last = static_cast<double>(values.size() - 1);
  const double index = std::round(std::clamp(moved, 0.0, last));
  return values[static_cast<std::size_t>(index)];
}

double note_value_knob(EditorSurface& editor, Ui& ui, float cx, float cy, float d, const PanelSnapshot& snapshot,
                       std::string_view param_id, std::string_view label, Rgba accent,
                       std::span<const double> values) {
  const ParamSpec* row = find_param_row(snapshot.plugin_id, param_id);
  if (row == nullptr) return 0.0;
  const WidgetId id = ui.make_id("nknob", snapshot.scope, param_id);
  const Response resp = ui.interact(Rect::from_center_size({cx, cy}, {d, d}), id, Sense::click_and_drag());
  auto map = [&](const DragContext&, double start, float, float dy, bool shift) {
    return note_step_value(values, start, dy, shift);
  };
  const double v = param_drag(editor, ui, resp, param_id, map);

  const std::size_t index = nearest_note_index(values, v);
  // The pointer is spaced evenly by index: the second of four values sits at 1/3. A list of one
  // would divide by zero, so it rests at 0.
  const float pos = values.size() > 1 ? static_cast<float>(index) / static_cast<float>(values.size() - 1) : 0.0f;
  const bool active = resp.hovered || resp.dragged;
  Painter& p = ui.painter();
  paint_knob(p, cx, cy, d, pos, 0.0f, snapshot.dimmed ? fx_colour::kCaption : accent, active);
  const float r = d / 2.0f;
  label_at(p, cx, cy + r + 10.0f, Align2::centre_centre(), label, fx_colour::kPrimary);
  // The text names v itself, so a value absent from the list shows its own name while the pointer
  // sits at the nearest entry.
  mono_text(p, {cx, cy + r + 24.0f}, Align2::centre_centre(), sync_division_label(v), 11.0f,
            active ? Rgba::hex(0xffffff) : knob_value_colour(accent));
  knob_help_tooltip(ui, resp, *row, kNoteKnobHint);
  return v;
}

}  // namespace brovane
