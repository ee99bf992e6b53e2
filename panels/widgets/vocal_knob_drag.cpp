/*
 * Turns pointer drags on a stepped knob into parameter values. vocal_param_drag reads the
 * parameter and its limits, vocal_knob_drag loads the drag record from the widget memory, and
 * vocal_drag_step runs the shared drag rule with a mapping that moves by whole steps. The outcome
 * travels back the same way: the record is stored or removed, then a changed value is written
 * between the begin and the end of the gesture.
 */
#include "panels/widgets/vocal_knob_drag.hpp"

#include <atomic>
#include <cmath>

#include "panels/widgets/param_drag.hpp"

namespace brovane {
namespace {

// fetch_add returns the old count, so the first number handed out is 1. Relaxed order is enough
// because the numbers only have to differ, not order other memory.
std::uint64_t next_serial() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

std::size_t nearest_step(std::span<const double> values, double v) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < values.size(); ++i) {
    // The strict comparison keeps the earlier index on a tie.
    if (std::fabs(values[i] - v) < std::fabs(values[best] - v)) best = i;
  }
  return best;
}

VocalDragOutcome vocal_drag_step(std::optional<VocalDragState>& state, const DragFrame& f, double x,
                                 const VocalDragSteps& steps) {
  auto map = [&steps](double start, float, float dy, bool shift) {
    // Returning here also keeps size() - 1 below from wrapping around.
    if (steps.values.empty()) return start;
    const double i0 = static_cast<double>(nearest_step(steps.values, start));
    // dy is negative for upward travel: from step 2, dy = -50 gives 2 + 2.27, rounded to 4; with
    // Shift it gives 2 + 0.83, rounded to 3.
    const double i = std::round(i0 - static_cast<double>(dy) / (shift ? kFineStepPoints : kStepPoints));
    const double last = static_cast<double>(steps.values.size() - 1);
    // The test is false for NaN as well as for negatives, so both become index 0 before the cast
    // to an unsigned type.
    const std::size_t index = i > 0.0 ? static_cast<std::size_t>(std::min(i, last)) : 0;
    return snap_and_limit(DragLimits{steps.kind, steps.min, steps.max}, steps.values[index]);
  };
  std::optional<DragState> rule;
  if (state) rule = state->drag;
  const DragOutcome o = drag_step(rule, f, x, map);

  VocalDragOutcome out;
  out.shown = o.shown;
  out.dragging = o.dragging;
  out.write = o.emit;  // a stop never writes: the rule's release value is dropped
  if (!rule) {
    state.reset();
    out.serial = next_serial();
    return out;
  }
  // Later frames of a drag keep the number from its first frame, so a caller can tell one drag
  // from the next.
  const std::uint64_t serial = f.started || !state ? next_serial() : state->serial;
  state = VocalDragState{*rule, serial};
  out.serial = serial;
  out.holding = o.release.has_value();
  return out;
}

VocalDragOutcome vocal_knob_drag(const Response& r, Ui& ui, double x, const VocalDragSteps& steps) {
  const WidgetId key = drag_state_key(r.id);
  std::optional<VocalDragState> state;
  // The record is copied, so the step works on a local and the memory changes only in the put or
  // remove below.
  if (const VocalDragState* s = ui.memory().get<VocalDragState>(key)) state = *s;
  const VocalDragOutcome out = vocal_drag_step(state, drag_frame_of(ui, r), x, steps);
  if (state) {
    ui.memory().put(key, *state);
    ui.request_repaint();
  } else {
    ui.memory().remove(key);
  }
  return out;
}

VocalDragOutcome vocal_param_drag(EditorSurface& editor, Ui& ui, const Response& r, std::string_view param_id,
                                  std::span<const double> values) {
  const DragContext ctx = drag_context(editor.plugin_id(), param_id);
  const double x = editor.get_param(param_id);
  if (r.drag_started) editor.begin_param_gesture(param_id);
  const VocalDragOutcome out = vocal_knob_drag(r, ui, x, VocalDragSteps{ctx.kind, values, ctx.min, ctx.max});
  if (out.write) edit_param(editor, param_id, *out.write, true);
  if (r.drag_stopped) editor.end_param_gesture(param_id);
  return out;
}

}  // namespace brovane
