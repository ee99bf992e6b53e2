/*
 * Draws one draggable gain handle on the total response and applies its drag to a parameter.
 * tube_eq_curve_grab finds the handle's place from the filter sections, lets Ui track the pointer
 * there, passes the movement to param_drag, then draws the circle and its label. The points-per-dB
 * scale of a running drag is kept in the Ui memory under the handle's own id.
 */
#include "panels/devices/colour/tube_eq_curve_grab.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/colour/section_response.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/param_drag.hpp"

namespace brovane {
namespace {
constexpr Rgba kHandleFill = Rgba::hex(0x0d0e10);
constexpr Rgba kTubeEqCurveGrabWhite = Rgba::hex(0xffffff);
}  // namespace

std::string curve_grab_label(std::string_view label, double value, float direction) {
  std::string out(label);
  // The negated comparison also sends NaN to the plain zero. The sign comes from the direction, so
  // a cut is passed as a positive amount.
  if (!(std::fabs(value) >= 0.05)) return out + " 0";
  out += direction > 0.0f ? " +" : " \u2212";
  append_fixed(out, value, 1);
  return out;
}

Vec2 curve_grab_position(const TubeEqGraph& g, double freq) {
  // The response is evaluated at the exact frequency, so the handle doesn't depend on how densely
  // the curve is sampled.
  return {g.x_of(freq), g.y_of(cascade_db(g.sections, g.rate, freq))};
}

void tube_eq_curve_grab(EditorSurface& editor, Ui& ui, Painter& p, const TubeEqGraph& g, const Rect& clip,
                        std::string_view panel_id, const CurveGrab& grab) {
  if (!(g.per_db > 0.0f) || !std::isfinite(g.per_db)) return;
  const Vec2 at = curve_grab_position(g, grab.freq);
  // Cutting the 18-point square to the clip means a part of the handle outside the plot can't be
  // pressed.
  const Rect area = Rect{at.x - 9.0f, at.y - 9.0f, at.x + 9.0f, at.y + 9.0f}.intersect(clip);
  const Response r = ui.interact(area, ui.make_id("cgrab", panel_id, grab.param_id), Sense::drags());
  // The scale of the press holds for the whole drag: a gain that changes the graph's
  // range mid-drag must not make the handle run ahead of the pointer.
  const WidgetId scale_key = r.id.with("per_db");
  float per_db = g.per_db;
  if (r.drag_started) {
    ui.memory().put(scale_key, per_db);
  } else if (const float* held = ui.memory().get<float>(scale_key); held != nullptr && (r.dragged || r.drag_stopped)) {
    per_db = *held;
  }
  // The entry is removed after it was read, so the last movement of the drag still uses the held
  // scale.
  if (r.drag_stopped) ui.memory().remove(scale_key);
  // At 10 points per dB, a boost gains 1 dB for 10 points upwards; a cut with scale 0.6 gains 1 dB
  // for 6 points downwards.
  param_drag(editor, ui, r, grab.param_id,
             PerPointDrag{DragAxis::Y, -1.0, static_cast<double>(grab.scale * per_db * grab.direction), 0.25});
  const bool active = r.hovered || r.dragged;
  if (active) ui.set_cursor(CursorShape::ResizeVertical);
  p.circle_filled(at, active ? 6.5f : 5.5f, kHandleFill);
  p.circle_stroke(at, active ? 6.5f : 5.5f, Stroke{2.0f, active ? kTubeEqCurveGrabWhite : grab.colour});
  // In a clip narrower than 68 points the right limit would fall below the left one, which
  // std::clamp doesn't allow; the inner max then pins the label to the left limit.
  const float lx = std::clamp(at.x, clip.left + 34.0f, std::max(clip.left + 34.0f, clip.right - 34.0f));
  const float ly = grab.direction > 0.0f ? at.y - 15.0f : at.y + 15.0f;
  label_at(p, lx, ly, Align2::centre_centre(), curve_grab_label(grab.label, grab.value, grab.direction),
           active ? kTubeEqCurveGrabWhite : grab.colour);
}

}  // namespace brovane
