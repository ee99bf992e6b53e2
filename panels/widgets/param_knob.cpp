/*
 * Draws a rotary knob and turns its gestures into parameter edits. param_knob finds the
 * parameter's row, registers the pointer area, lets bind_param_drag apply the drag and give the
 * value for this frame, and converts that value to a position. paint_knob works on positions alone
 * and takes its sizes from knob_geometry and its angles from knob_angle, so the arc and the
 * pointer agree. The row is looked up first, because the limits, the scale, the default and the
 * tooltip all come from it.
 */
#include "panels/widgets/param_knob.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "panels/icons/arcs.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"

namespace brovane {

namespace {

constexpr float kParamKnobPi = std::numbers::pi_v<float>;
constexpr float kArcStart = 0.75f * kParamKnobPi;
constexpr float kArcEnd = 2.25f * kParamKnobPi;
// The full sweep of 1.5π (about 4.712) divided by the 0.09 step of the value arc, rounded up: both
// arcs have the same smoothness.
constexpr std::uint32_t kBackArcSegments = 53;

constexpr Rgba kBackArc = Rgba::hex(0x0b0c0e);
constexpr Rgba kTrackArc = Rgba::hex(0x2b2f35);
constexpr Rgba kControlFill = Rgba::hex(0x2a2e33);
constexpr Rgba kShadow = Rgba::premultiplied(0, 0, 0, 120);
constexpr Rgba kBody = Rgba::hex(0x34383f);
constexpr Rgba kBodyActive = Rgba::hex(0x41464e);
constexpr Rgba kRim = Rgba::hex(0x4a4f58);
constexpr Rgba kCap = Rgba::hex(0x272a2f);
constexpr Rgba kCapActive = Rgba::hex(0x30343a);
constexpr Rgba kPointer = Rgba::hex(0xd9dce1);
constexpr Rgba kPointerActive = Rgba::hex(0xffffff);
constexpr Rgba kLabel = Rgba::hex(0x9aa0a9);
constexpr Rgba kLabelActive = Rgba::hex(0xd9dce1);
constexpr Rgba kKnobValue = Rgba::hex(0xd9dce1);
constexpr Rgba kValueActive = Rgba::hex(0xffffff);

Vec2 polar(float cx, float cy, float r, float a) { return {cx + r * std::cos(a), cy + r * std::sin(a)}; }

}  // namespace

KnobGeometry knob_geometry(float d) {
  KnobGeometry g;
  // Each size builds on the one before. For d = 40 the arc is 3 wide, its centre line lies at 20 -
  // 1.5 - 0.5 = 18, the body ends at 18 - 1.5 - 2.5 = 14 and the pointer is 2 wide.
  g.arc_width = std::clamp(0.075f * d, 2.0f, 3.5f);
  g.arc_radius = d / 2.0f - g.arc_width / 2.0f - 0.5f;
  g.body_radius = g.arc_radius - g.arc_width / 2.0f - 2.5f;
  g.pointer_width = std::clamp(0.05f * d, 1.5f, 2.2f);
  return g;
}

// The clamp lets callers pass positions outside 0..1; the arc and the pointer then stop at the
// ends of the track.
float knob_angle(float q) { return kArcStart + 1.5f * kParamKnobPi * std::clamp(q, 0.0f, 1.0f); }

void paint_knob(Painter& p, float cx, float cy, float d, float pos, float zero, Rgba accent, bool active) {
  const KnobGeometry g = knob_geometry(d);
  const float w = g.arc_width;
  const float r = g.arc_radius;
  std::vector<Vec2> pts;
  arc_points_into(pts, cx, cy, r, kArcStart, kArcEnd, kBackArcSegments, 0, kBackArcSegments);
  // Two strokes over the same points: the wider dark one goes first, and the narrower track leaves
  // half a point of it visible on either side.
  p.polyline(pts, Stroke{w, kBackArc});
  p.polyline(pts, Stroke{w - 1.0f, kTrackArc});

  // Ordering the two ends lets the arc grow either way from zero. With zero = 0.5 and pos = 0.25
  // it runs from 1.125π to 1.5π.
  const float lo = knob_angle(std::min(pos, zero));
  const float hi = knob_angle(std::max(pos, zero));
  // Under 0.015 radians, about 0.3 % of the sweep, an arc would hardly show, so a short tick
  // across the track marks the zero position instead.
  if (hi - lo > 0.015f) {
    // One segment per 0.09 radians, and at least two. Half the sweep, 2.356, gives 26.2 and so 27
    // segments.
    const auto k = static_cast<std::uint32_t>(std::max(std::ceil((hi - lo) / 0.09f), 2.0f));
    arc_points_into(pts, cx, cy, r, lo, hi, k, 0, k);
    p.polyline(pts, Stroke{w - 1.0f, active ? lighten_toward_white(accent, 0.18f) : accent});
  } else {
    const float a = knob_angle(zero);
    p.line_segment(polar(cx, cy, r - w / 2.0f, a), polar(cx, cy, r + w / 2.0f, a),
                   Stroke{1.5f, move_toward(accent, kControlFill, 0.30f)});
  }

  const float rb = g.body_radius;
  // Painted from back to front: the shadow sits one point lower and is slightly larger, so the
  // body drawn next leaves only its lower rim in view.
  p.circle_filled({cx, cy + 1.0f}, rb + 0.5f, kShadow);
  p.circle_filled({cx, cy}, rb, active ? kBodyActive : kBody);
  p.circle_stroke({cx, cy}, rb - 0.5f, Stroke{1.0f, kRim});
  p.circle_filled({cx, cy}, rb - 3.0f, active ? kCapActive : kCap);
  const float a = knob_angle(pos);
  p.line_segment(polar(cx, cy, 0.34f * rb, a), polar(cx, cy, rb, a),
                 Stroke{g.pointer_width, active ? kPointerActive : kPointer});
}

std::string knob_value_text(const ParamSpec& row, double v, const ValueFormatter& formatter) {
  if (formatter) return formatter(v);
  const std::string_view unit = row.unit;
  if (unit.empty()) return format_value_by_kind(UnitKind::Percent, v);
  // "Q" needs its own case, or it would reach the last line and be formatted with "Q" as its unit.
  if (unit == "Q") return format_value_by_kind(UnitKind::Other, v);
  if (unit == "Hz") return format_value_by_kind(UnitKind::Hz, v);
  if (unit == "dB") return format_value_by_kind(UnitKind::Db, v);
  if (unit == "ms") return format_value_by_kind(UnitKind::Ms, v);
  if (unit == ":1") return format_value_by_kind(UnitKind::Ratio, v);
  return format_value_with_unit(v, unit);
}

double param_knob(EditorSurface& editor, Ui& ui, float cx, float cy, float d, std::string_view param_id,
                  std::string_view label, Rgba accent, const ValueFormatter& formatter) {
  const ParamSpec* row = find_param_row(editor.plugin_id(), param_id);
  // Leaves before an id or a pointer area is made, so an unknown parameter takes no input either.
  if (row == nullptr) return 0.0;
  const WidgetId id = ui.make_id("knob", "plugin", param_id);
  const Response resp = ui.interact(Rect::from_center_size({cx, cy}, {d, d}), id, Sense::click_and_drag());
  const double before = editor.get_param(param_id);

  const ParamLimits limits = param_limits(editor.plugin_id(), param_id);
  const DragLimits snap{limits.kind, limits.min, limits.max};
  const KnobDragMapping knob{row, 190.0f, 1000.0f};
  // The knob mapping runs first and its result is then snapped and limited, so edits keep to the
  // row's kind and range. The lambda holds local objects by reference and must not outlive this
  // call.
  auto mapping = [&](double start, float dx, float dy, bool shift) {
    return snap_and_limit(snap, knob(start, dx, dy, shift));
  };
  const double v = bind_param_drag(editor, ui, resp, param_id, mapping);

  // The comparison avoids an edit when the value already is the default. v was fixed before this
  // point, so this frame still draws and returns the value from before the reset.
  if (resp.double_clicked && std::fabs(before - row->default_value) > 1e-9) {
    edit_param(editor, param_id, row->default_value, false);
  }

  // A range that crosses zero fills from its zero point: -6 to 18 puts it at 6 / 24 = 0.25. Other
  // ranges fill from the lower end.
  const float zero = row->min < 0.0 && row->max > 0.0 ? static_cast<float>(value_to_norm(*row, 0.0)) : 0.0f;
  const float pos = static_cast<float>(value_to_norm(*row, v));
  const bool active = resp.hovered || resp.dragged;
  Painter& p = ui.painter();
  paint_knob(p, cx, cy, d, pos, zero, accent, active);
  label_at(p, cx, cy + d / 2.0f + 9.0f, Align2::centre_centre(), label, active ? kLabelActive : kLabel);

  mono_text(p, {cx, cy + d / 2.0f + 22.0f}, Align2::centre_centre(), knob_value_text(*row, v, formatter), 9.5f,
            active ? kValueActive : kKnobValue);

  if (resp.hovered) {
    std::string tip(row->help);
    tip += '\n';
    tip += kKnobHint;
    ui.tooltip(tip);
  }
  return v;
}

}  // namespace brovane
