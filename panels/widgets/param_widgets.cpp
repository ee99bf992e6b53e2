/*
 * Connects stored parameter values to a switch, a segmented row and a numeric field, and writes
 * sets of values from JSON. The three bound widgets read the parameter first, draw from that
 * reading and return it, so an edit made in a frame is not in that frame's result. param_field
 * leaves the interaction to drag_field, which keeps its working value in ui.memory() between
 * frames and only reports when a write is due.
 */
#include "panels/widgets/param_widgets.hpp"

#include <cmath>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/numeric.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/ui/drag_number.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/drag_rule.hpp"

namespace brovane {

bool param_toggle(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view param_id,
                  std::string_view label, Rgba accent) {
  const bool on = editor.get_param(param_id) > 0.5;
  const Response r = pill_toggle(ui, rect, ui.make_id("tog", "plugin", param_id), label, on, accent);
  if (r.clicked) edit_param(editor, param_id, on ? 0.0 : 1.0, false);
  if (r.hovered) {
    if (const ParamSpec* row = find_param_row(editor.plugin_id(), param_id)) ui.tooltip(row->help);
  }
  return on;
}

std::size_t param_segmented(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view param_id,
                            std::span<const std::string_view> labels, Rgba accent) {
  const double v = round_half_away(editor.get_param(param_id));
  // Negative values and NaN fail the comparison and select segment 0.
  const std::size_t i = v > 0.0 ? saturating_cast<std::size_t>(v) : 0;
  if (const auto k = segmented_row(ui, rect, ui.make_id("seg", "plugin", param_id), labels, i, accent)) {
    edit_param(editor, param_id, static_cast<double>(*k), false);
  }
  return i;
}

double field_drag_speed(double value, double min, double max, bool log) {
  // The speed follows the size of the value: at 1000 a point moves it by 8, while at 0.05 the
  // lower limit of 0.001 applies and keeps the drag from stalling near zero.
  if (log) return std::max(std::fabs(value) * 0.008, 0.001);
  return (max - min) / 400.0;
}

FieldWrite drag_field(Ui& ui, const Rect& rect, WidgetId id, double value, double min, double max,
                      UnitKind kind, bool log) {
  const WidgetId key = id.with("kit_field");
  const FieldState* rec = ui.memory().get<FieldState>(key);
  // During an interaction the stored value wins over the incoming one, since writes are spaced out
  // and the parameter can lag behind the pointer.
  double cur = rec != nullptr ? rec->value : value;
  const double speed = field_drag_speed(cur, min, max, log);
  const DragNumberResult res = drag_number(
      ui, rect, id, cur, min, max, speed, [kind](double v) { return format_value_by_kind(kind, v); },
      [kind](std::string_view t) { return parse_value_by_kind(kind, t); });
  cur = snap_and_limit(DragLimits{kind, min, max}, cur);

  const double now = ui.time();
  double last_sent = rec != nullptr ? rec->last_sent : value;
  // Without a record the clock starts now, so the elapsed time is 0 and the first frame of a drag
  // cannot write.
  double last_sent_time = rec != nullptr ? rec->last_sent_time : now;
  const bool ended = res.drag_stopped || res.edit_ended;
  const bool changed = res.dragging || res.changed;
  FieldWrite out{cur, false};
  // The end is tested before any change, so the last frame drops the record and settles the final
  // write without waiting for the interval.
  if (ended) {
    ui.memory().remove(key);
    out.write = std::fabs(cur - last_sent) > kFieldChange || std::fabs(cur - value) > kFieldChange;
  } else if (changed) {
    // Typing without a drag only updates the record; its write waits for the end. A frame that
    // sends nothing keeps last_sent and its time, so the pending change goes out in a later drag
    // frame once the interval has passed.
    if (res.dragging && now - last_sent_time >= kDragWriteInterval && std::fabs(cur - last_sent) > kFieldChange) {
      out.write = true;
      last_sent = cur;
      last_sent_time = now;
    }
    ui.memory().put(key, FieldState{cur, last_sent, last_sent_time});
  }
  return out;
}

double param_field(EditorSurface& editor, Ui& ui, Rect& rect, std::string_view param_id,
                   std::string_view caption, UnitKind kind) {
  const ParamSpec* row = find_param_row(editor.plugin_id(), param_id);
  if (row == nullptr) return 0.0;
  const double v = editor.get_param(param_id);
  if (!caption.empty()) {
    label_at(ui.painter(), rect.left + 1.0f, rect.top + 5.0f, Align2::left_centre(), caption, Rgba::hex(0x6e757f));
    rect.top += 12.0f;
  }
  const FieldWrite w =
      drag_field(ui, rect, ui.make_id("fld", "plugin", param_id), v, row->min, row->max, kind, is_log_scale(*row));
  if (w.write) edit_param(editor, param_id, w.value, true);
  return v;
}

void set_params_json(EditorSurface& editor, const nlohmann::json& value, bool keep_open) {
  if (!value.is_object()) return;
  std::vector<ParamEdit> edits;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it.value().is_number()) edits.push_back({it.key(), it.value().get<double>()});
  }
  // All values go out in one call, and an object without numbers causes no call at all.
  if (!edits.empty()) editor.edit_params(edits, keep_open);
}

}  // namespace brovane
