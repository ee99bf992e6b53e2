#pragma once
// Binding a dragged area to one parameter: the binding protocol around the drag rule
// (gesture begin at the drag's first frame, values written with the gesture kept open,
// gesture end when the drag stops) and the mappings the panels bind with.
//
// A host sees, for each drag: one gesture begin, values at most every 33 ms while the
// value moves, the final value at release when it differs from the press value, and one
// gesture end. Ids the instance does not hold are skipped by the editor surface, so an
// area bound to such an id runs its drag but never writes.
#include <cmath>
#include <string_view>

#include "panels/editor_surface.hpp"
#include "panels/widgets/drag_rule.hpp"

namespace brovane {

// The binding protocol with a finished mapping (start, dx, dy, shift) -> value. Returns
// the stored value while dragging, else the rule's shown value.
template <typename Map>
double bind_param_drag(EditorSurface& editor, Ui& ui, const Response& r, std::string_view param_id,
                       const Map& map) {
  const double x = editor.get_param(param_id);
  if (r.drag_started) editor.begin_param_gesture(param_id);
  const DragOutcome o = drag_value(ui, r, x, map);
  if (o.release) {
    edit_param(editor, param_id, *o.release, true);
  } else if (o.emit) {
    edit_param(editor, param_id, *o.emit, true);
  }
  if (r.drag_stopped) editor.end_param_gesture(param_id);
  return o.dragging ? editor.get_param(param_id) : o.shown;
}

// What a binding knows of its parameter: the kind derived from the row's unit text and
// the row's limits; without a row, Other and the widest finite limits. Cents,
// Semitones and Note are never derived here.
struct DragContext {
  UnitKind kind = UnitKind::Other;
  double min = 0.0;
  double max = 0.0;
};
DragContext drag_context(std::string_view plugin_id, std::string_view param_id);

// Whether the binding snaps by kind and limits to the row after the mapping.
enum class DragForm : std::uint8_t { Standard, Raw };

// An area's drag bound to `param_id`. `map` is called as
// map(context, start, dx, dy, shift) -> value; in the standard form its result is then
// snapped by the context's kind and held to its limits. Call once per frame after
// registering the area, before drawing its marker at the returned value.
template <typename Map>
double param_drag(EditorSurface& editor, Ui& ui, const Response& r, std::string_view param_id,
                  const Map& map, DragForm form = DragForm::Standard) {
  const DragContext ctx = drag_context(editor.plugin_id(), param_id);
  const DragLimits limits{ctx.kind, ctx.min, ctx.max};
  auto finished = [&](double start, float dx, float dy, bool shift) {
    const double v = map(ctx, start, dx, dy, shift);
    return form == DragForm::Standard ? snap_and_limit(limits, v) : v;
  };
  return bind_param_drag(editor, ui, r, param_id, finished);
}

// ---- Mappings. Each takes (context, start, dx, dy, shift) and gives the new value. A
// degenerate size (a zero width, height or span) leaves the value at the start.

// Which displacement a per-point mapping follows.
enum class DragAxis : std::uint8_t { X, Y };

// start + sign * d / points_per_unit along one axis; Shift scales the displacement by
// `fine` (1 for no fine scale). The compressor's transfer-graph threshold handle is
// {X, +1, P, 0.25}, its knee handle {X, -2, P, 1}, the band-threshold and level-line
// handles {Y, -1, P, 0.25}.
struct PerPointDrag {
  DragAxis axis = DragAxis::Y;
  double sign = -1.0;
  double points_per_unit = 1.0;
  double fine = 1.0;
  double operator()(const DragContext&, double start, float dx, float dy, bool shift) const;
};

// A vertical value axis: start - dy * (top - bottom) / height; Shift x fine.
struct ValueAxisDrag {
  double top_value = 0.0;
  double bottom_value = -60.0;
  double height = 1.0;
  double fine = 0.25;
  double operator()(const DragContext&, double start, float dx, float dy, bool shift) const;
};

// A handle on a log-frequency axis follows the pointer: the handle's x from the press
// value, moved by dx, back to a frequency. No fine scale.
struct LogFreqAxisDrag {
  double x0 = 0.0;
  double x1 = 1.0;
  double f_lo = 20.0;
  double f_hi = 20000.0;
  double operator()(const DragContext&, double start, float dx, float dy, bool shift) const;
};

// The compressor's ratio handle: q = clamp(R / max(start, 1) - dy / H, R / 20, R),
// value = R / q. No fine scale.
struct RatioHandleDrag {
  double r = 1.0;
  double h = 1.0;
  double operator()(const DragContext&, double start, float dx, float dy, bool shift) const;
};

// The clipper's ceiling line: g = 10^(start / 20) - dy / height * span, value =
// 20 log10(max(g, 0.063)); Shift x 0.25.
struct AmplitudeLineDrag {
  double height = 1.0;
  double span = 1.0;
  double operator()(const DragContext&, double start, float dx, float dy, bool shift) const;
};

// The synthesizer panel's resonance: start * e^(-0.012 dy). No fine scale.
struct ExponentialDrag {
  double rate = 0.012;
  double operator()(const DragContext&, double start, float dx, float dy, bool shift) const;
};

// The toolkit knob rule on a bound area (the dolvek knob, the vocal header strip): the
// row of the context's device, `points` for the full scale, `fine_points` with Shift.
struct NormDrag {
  const ParamSpec* row = nullptr;
  float points = 190.0f;
  float fine_points = 1000.0f;
  double operator()(const DragContext&, double start, float dx, float dy, bool shift) const {
    return KnobDragMapping{row, points, fine_points}(start, dx, dy, shift);
  }
};

}  // namespace brovane
