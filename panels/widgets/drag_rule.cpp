/*
 * Feeds toolkit responses to the drag rule as plain values and maps knob drags through the
 * parameter's normalised position.
 */
#include "panels/widgets/drag_rule.hpp"

namespace brovane {

DragFrame drag_frame_of(const Ui& ui, const Response& r) {
  DragFrame f;
  f.started = r.drag_started;
  f.dragged = r.dragged;
  f.stopped = r.drag_stopped;
  f.origin = r.press_origin;
  f.pointer = r.pointer;
  f.shift = ui.modifiers().shift;
  f.now = ui.time();
  return f;
}

double snap_and_limit(const DragLimits& limits, double v) {
  // Limiting comes last, so a value snapped past a limit still ends on it.
  const double s = snap_by_kind(limits.kind, v);
  if (s < limits.min) return limits.min;
  if (s > limits.max) return limits.max;
  return s;
}

double KnobDragMapping::operator()(double start, float /*dx*/, float dy, bool shift) const {
  if (row == nullptr) return start;
  const double span = shift ? fine_points : points;
  if (!(span > 0.0)) return start;
  // A negative dy raises the position: with points = 190, dy = -19 adds 0.1.
  const double n = value_to_norm(*row, start) - static_cast<double>(dy) / span;
  return norm_to_value(*row, n);
}

}  // namespace brovane
