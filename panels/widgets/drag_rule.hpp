#pragma once
// The drag rule of every control that changes a parameter by dragging. A mapping turns
// the value at the press and the whole pointer displacement since the press into a new
// value (it never accumulates per-frame deltas, so pressing or releasing Shift re-maps
// the whole displacement at once). The rule decides when a value may be written: at
// most once per 33 ms during the drag and only on change, never in the drag's first
// frame, and once at release when the value differs from the press value. After the
// release the control keeps showing the dragged value until the store reads it back
// (within 1e-9) or for 0.5 s.
//
// The state lives in the toolkit's per-widget memory under the control's id combined
// with "drag_state". drag_step is the rule itself on plain values (testable with a fake
// clock); drag_value runs it on a toolkit area.
#include <cmath>
#include <cstdint>
#include <optional>

#include "panels/ui/ui.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

inline constexpr double kDragWriteInterval = 0.033;  // seconds between writes
inline constexpr double kDragReleaseHold = 0.5;      // seconds the dragged value is held
inline constexpr double kDragChange = 1e-12;         // smallest change that is written
inline constexpr double kDragReadBack = 1e-9;        // the store holds the dragged value

struct DragState {
  enum class Phase : std::uint8_t { Dragging, Released };
  Phase phase = Phase::Dragging;
  double released_at = 0.0;  // input time of the release (Released only)
  double start = 0.0;        // stored value at the press
  double value = 0.0;        // dragged value (mapped, snapped, limited)
  double last_sent = 0.0;
  double last_sent_time = 0.0;
};

struct DragOutcome {
  std::optional<double> release;  // write once: the drag ended this frame
  std::optional<double> emit;     // write now, during the drag
  double shown = 0.0;             // the value the control shows this frame
  bool dragging = false;
  bool repaint = false;           // dragging or holding: another frame is wanted
};

// One frame of an area's drag as the rule sees it.
struct DragFrame {
  bool started = false;
  bool dragged = false;
  bool stopped = false;
  std::optional<Vec2> origin;
  std::optional<Vec2> pointer;
  bool shift = false;
  double now = 0.0;
};

DragFrame drag_frame_of(const Ui& ui, const Response& r);

// The rule for one frame. `state` is the control's stored state (empty when idle), `x`
// the parameter's stored value, `map` a callable (start, dx, dy, shift) -> value that
// already includes any snapping and limiting.
template <typename Map>
DragOutcome drag_step(std::optional<DragState>& state, const DragFrame& f, double x, const Map& map) {
  DragOutcome out;
  out.shown = x;
  if (f.started) {
    state = DragState{DragState::Phase::Dragging, 0.0, x, x, x, f.now};
  } else if (!state) {
    return out;
  } else if (state->phase == DragState::Phase::Released) {
    if (std::fabs(x - state->value) < kDragReadBack || f.now - state->released_at > kDragReleaseHold) {
      state.reset();
      return out;
    }
    out.shown = state->value;
    out.repaint = true;
    return out;
  }
  DragState& s = *state;
  if (f.dragged) {
    if (f.origin && f.pointer) {
      const float dx = f.pointer->x - f.origin->x;
      const float dy = f.pointer->y - f.origin->y;
      s.value = map(s.start, dx, dy, f.shift);
    }
    if (std::fabs(s.value - s.last_sent) > kDragChange && f.now - s.last_sent_time >= kDragWriteInterval) {
      out.emit = s.value;
      s.last_sent = s.value;
      s.last_sent_time = f.now;
    }
    s.phase = DragState::Phase::Dragging;
    out.shown = s.value;
    out.dragging = true;
    out.repaint = true;
    return out;
  }
  if (f.stopped && std::fabs(s.value - s.start) > kDragChange) {
    s.phase = DragState::Phase::Released;
    s.released_at = f.now;
    out.release = s.value;
    out.shown = s.value;
    return out;
  }
  state.reset();
  return out;
}

// The memory key of a control's drag state.
inline WidgetId drag_state_key(WidgetId control) { return control.with("drag_state"); }

// The rule on a toolkit area: reads and writes the state in the widget memory and asks
// for another frame while dragging or holding.
template <typename Map>
DragOutcome drag_value(Ui& ui, const Response& r, double x, const Map& map) {
  const WidgetId key = drag_state_key(r.id);
  std::optional<DragState> state;
  if (const DragState* s = ui.memory().get<DragState>(key)) state = *s;
  const DragOutcome out = drag_step(state, drag_frame_of(ui, r), x, map);
  if (state) {
    ui.memory().put(key, *state);
  } else {
    ui.memory().remove(key);
  }
  if (out.repaint) ui.request_repaint();
  return out;
}

// The standard form's last steps: snap by kind, then hold to min..max (NaN stays NaN,
// so a mapping that fails writes nothing).
struct DragLimits {
  UnitKind kind = UnitKind::Other;
  double min = 0.0;
  double max = 0.0;
};
double snap_and_limit(const DragLimits& limits, double v);

// The toolkit knob's mapping: position = value_to_norm(start) - dy / points (fine_points
// with Shift), value = norm_to_value(position). Without a row the value stays.
struct KnobDragMapping {
  const ParamSpec* row = nullptr;
  float points = 190.0f;
  float fine_points = 1000.0f;
  double operator()(double start, float dx, float dy, bool shift) const;
};

}  // namespace brovane
