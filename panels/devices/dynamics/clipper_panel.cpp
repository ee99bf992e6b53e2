/*
 * Shows what the clipper does to the signal: a meter of the amount clipped off, the transfer curve
 * with a draggable ceiling, a dot for the current input level and the level history.
 * clipper_layout gives the areas, and clip_plot_x and clip_plot_y place the grid, curve, ceiling
 * line and dot on one linear scale, so these stay aligned. Each frame first moves the held level
 * kept in the view, then paints from the tap and the editor's parameters, with edits going through
 * the parameter widgets. The curve's points are cached per thread.
 */
#include "panels/devices/dynamics/clipper_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/devices/dynamics/clipper/clipper.hpp"
#include "engine/devices/dynamics/clipper/clipper_kernels.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/dynamics/classic_layout.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/dynamics/level_history.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

constexpr Rgba kClipperPanelDiagonal = Rgba::hex(0x3a3e45);
constexpr Rgba kClipperPanelWhite = Rgba::hex(0xffffff);
constexpr float kDomain = 2.0f;          // linear amplitude at the plot's far edges (+6 dB)
constexpr float kCeilingFloor = 0.063f;  // the ceiling drag's lowest linear value
constexpr float kHeldFall = 0.12f;
constexpr float kHeldRest = 1e-4f;  // below this the held level is at rest (0)
// Lowest held level that still shows the dot; it lies above kHeldRest, so the dot is gone before
// the level comes to rest.
constexpr float kDotFrom = 0.003f;

// One set of points with the inputs it was built from. Two clippers with different settings drawn
// in turn on a thread replace each other's entry and rebuild it each time.
struct CurveCache {
  Rect q;
  float ceiling = NAN;
  float shape = NAN;
  bool valid = false;
  std::array<Vec2, kClipCurvePoints> points{};
  std::uint64_t builds = 0;
};
// One per thread, so the points need no lock.
thread_local CurveCache g_curve;

float ceiling_linear(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }


}  // namespace

// Must match what classic_meter draws, hence the same face height and the gap of 6. A middle
// column 400 wide and 250 high has a face of 54 and leaves 190; the curve box is then min(180,
// 190) = 180 wide, its plot 164 by 158, and the history takes the remaining 212 after a gap of 8.
ClipperLayout clipper_layout(const Rect& panel) {
  // Only the rectangles are wanted here, so the layout gets a painter of its own instead of the
  // panel's.
  Painter none;
  const PanelLayout l = fx_panel_layout(none, panel, 1);
  const ClassicColumns cols = classic_columns(l);
  ClipperLayout out;
  if (cols.middle.is_empty()) return out;
  const float face = classic_meter_face(cols.middle);
  const Rect r0{cols.middle.left, cols.middle.top + face + 6.0f, cols.middle.right, cols.middle.bottom};
  if (r0.is_empty()) return out;
  const float s = std::min(0.45f * r0.width(), r0.height());
  const Rect c{r0.left, r0.top, r0.left + s, r0.bottom};
  if (!c.is_empty()) out.curve_box = c;
  const Rect q{c.left + 8.0f, c.top + 24.0f, c.right - 8.0f, c.bottom - 8.0f};
  // The box can have room when its plot has none, so callers test the two separately.
  if (!out.curve_box.is_empty() && !q.is_empty()) out.plot = q;
  const Rect h{c.right + 8.0f, r0.top, r0.right, r0.bottom};
  if (!h.is_empty()) out.history = h;
  return out;
}

// An amplitude of 1.0 falls in the middle of the plot and 2.0 on its far edge. Nothing is clamped:
// larger values land outside, and the caller clips or limits them.
float clip_plot_x(const Rect& q, float v) { return q.left + q.width() * v / kDomain; }
// Screen y grows downwards, so amplitude is taken off the bottom edge.
float clip_plot_y(const Rect& q, float v) { return q.bottom - q.height() * v / kDomain; }

// The reference points into this thread's cache, and the next call with other arguments overwrites
// the points behind it. Use it before calling again, or copy the array.
const std::array<Vec2, kClipCurvePoints>& clip_curve_points(const Rect& q, float ceiling, float shape) {
  CurveCache& c = g_curve;
  // Exact comparison is intended: any change to the plot, ceiling or shape needs new points. A NaN
  // equals nothing, so it forces a rebuild.
  if (c.valid && c.q == q && c.ceiling == ceiling && c.shape == shape) return c.points;
  for (std::size_t i = 0; i < kClipCurvePoints; ++i) {
    // 161 points make 160 steps of 0.0125, which puts point 80 exactly at 1.0 and the last one at
    // 2.0.
    const float x = kDomain * static_cast<float>(i) / static_cast<float>(kClipCurvePoints - 1);
    c.points[i] = {clip_plot_x(q, x), clip_plot_y(q, clipper_kernels::clip_value(x, ceiling, shape))};
  }
  c.q = q;
  c.ceiling = ceiling;
  c.shape = shape;
  c.valid = true;
  ++c.builds;
  return c.points;
}

std::uint64_t clip_curve_builds() { return g_curve.builds; }

// With no input, a held level of 1.0 goes to 0.88 and then to about 0.774. The fall is counted in
// frames, not in time.
float clipper_held_level(float held, float x) {
  const float h = std::isfinite(held) ? held : 0.0f;
  const float v = std::isfinite(x) ? x : 0.0f;
  if (v > h) return v;
  const float next = h + (v - h) * kHeldFall;
  // Without the snap to 0 the level would creep down for a very long time, and clipper_panel would
  // ask for a repaint on each of those frames. The input must be at rest too, so a steady level
  // above kHeldRest is kept.
  return next < kHeldRest && v < kHeldRest ? 0.0f : next;
}

// 48 samples are 1.0 ms at 48000 and 0.5 ms at 96000. A rate that is zero, negative or NaN counts
// as 48000.
std::string clipper_latency_text(double sample_rate) {
  const double rate = sample_rate > 0.0 ? sample_rate : 48000.0;
  std::string out = fixed_text(static_cast<double>(kClipperLatency) / rate * 1000.0, 1);
  out += " ms \u00b7 ";
  out += std::to_string(kClipperLatency);
  out += " smp";
  return out;
}

void clipper_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   EditorViewState& view) {
  const MeterTap* tap = view.meter_tap.get();
  const bool lit = ctx.live && !snapshot.dimmed;

  // The held input level moves every frame, drawn or not.
  float& held = view.display[kClipperHeldSlot];
  // Cleaned in the same way as in clipper_held_level, so the comparison below is between finite
  // numbers.
  const float before = std::isfinite(held) ? held : 0.0f;
  // A panel that is dimmed or not live feeds 0, so the dot sinks away instead of freezing.
  held = clipper_held_level(held, lit ? tap_readout(tap, 1) : 0.0f);
  // Keeps frames coming while the level falls, even when nothing else changes; at rest the two are
  // equal and the requests stop.
  if (held < before) ui.request_repaint();

  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const Rgba accent = snapshot.dimmed ? kClassicGrey : kClipperAccent;
  // Goes into the ceiling line's widget id, so panels with different scopes do not share a drag.
  const std::string_view salt = snapshot.scope;

  const PanelLayout l = fx_panel_layout(p, rect, 1);
  const ClassicColumns cols = classic_layout(p, l);
  const ClipperLayout areas = clipper_layout(rect);

  std::optional<MeterTag> tag;
  if (editor.get_param("delta") > 0.5) tag = MeterTag{"LISTENING TO WHAT IS CLIPPED", accent};
  // The returned rectangle is not needed, because clipper_layout has already divided the space
  // below the face.
  classic_meter(p, cols.middle, "CLIPPED OFF", tap_readout(tap, 0), 12.0f, lit, tag);

  // The clipping curve.
  const Rect& c = areas.curve_box;
  const Rect& q = areas.plot;
  const double ceiling_db = editor.get_param("ceiling_db");
  const float ceiling = ceiling_linear(ceiling_db);
  const float shape = static_cast<float>(editor.get_param("shape"));
  if (!c.is_empty()) {
    paint_graph_bg(p, c);
    // Keeps the curve, dot and labels inside the box border, including points beyond the plot's
    // range.
    Painter cp = p.with_clip(c.shrink(1.0f));
    if (!q.is_empty()) {
      auto x_of = [&](float v) { return clip_plot_x(q, v); };
      auto y_of = [&](float v) { return clip_plot_y(q, v); };
      // The stronger line marks 1.0, which is 0 dB.
      for (float v : {0.5f, 1.0f, 1.5f}) {
        const Stroke s{1.0f, v == 1.0f ? fx_colour::kStrongGrid : fx_colour::kWeakGrid};
        cp.line_segment({x_of(v), q.top}, {x_of(v), q.bottom}, s);
        cp.line_segment({q.left, y_of(v)}, {q.right, y_of(v)}, s);
      }
      // Output equal to input; the distance from here down to the curve is what the clipper
      // removes.
      cp.line_segment({x_of(0.0f), y_of(0.0f)}, {x_of(kDomain), y_of(kDomain)}, Stroke{1.0f, kClipperPanelDiagonal});
      const auto& pts = clip_curve_points(q, ceiling, shape);
      fill_under_curve(cp, pts, q.bottom, at_alpha(accent, 40), at_alpha(accent, 5));
      cp.polyline(pts, Stroke{2.0f, accent});

      // The ceiling line.
      const float y = y_of(ceiling);
      // The grab strip is 12 high around a thin line, to make it easy to hit.
      const Response r =
          ui.interact({q.left, y - 6.0f, q.right, y + 6.0f}, ui.make_id("grab", salt, "clip_ceil"), Sense::drags());
      // The drag gets the plot's height and domain, the two numbers clip_plot_y scales with. On a
      // plot 160 high, 8 points stand for 0.1 in amplitude.
      const double shown = param_drag(editor, ui, r, "ceiling_db", AmplitudeLineDrag{q.height(), kDomain});
      const bool active = r.hovered || r.dragged;
      if (active) ui.set_cursor(CursorShape::ResizeVertical);
      const Stroke s = active ? Stroke{1.5f, accent} : Stroke{1.0f, at_alpha(accent, 191)};
      cp.dashed_line({q.left, y}, {q.right, y}, s, 4.0f, 3.0f);
      std::string text = "ceiling ";
      text += format_value_by_kind(UnitKind::Db, shown);
      mono_text(cp, {q.right - 4.0f, y + 9.0f}, Align2::right_centre(), text, 9.0f, accent);

      // The held input level on the curve: the segment is what is clipped off.
      if (lit && held > kDotFrom) {
        // Inputs above +6 dB stay at the plot's right edge.
        const float x = std::min(held, kDomain);
        // The same function and arguments as the curve's points, so the dot sits on the curve.
        const float o = clipper_kernels::clip_value(x, ceiling, shape);
        cp.line_segment({x_of(x), y_of(x)}, {x_of(x), y_of(o)}, Stroke{2.0f, fx_colour::kLaneGr});
        cp.circle_filled({x_of(x), y_of(o)}, 4.0f, kClipperPanelWhite);
      }
    }
    const Rect title = label_at(cp, c.left + 8.0f, c.top + 10.0f, Align2::left_centre(), "CURVE", fx_colour::kCaption);
    std::string drive = "drive ";
    drive += format_value_by_kind(UnitKind::Db, editor.get_param("input_db"));
    const float drive_w = measure_text(p, drive, FontFamily::Monospace, 9.0f, 0.0f);
    const float right = q.is_empty() ? c.right - 8.0f : q.right;
    // The drive text is left out unless 14 points stay free between it and the title.
    if (right >= title.right + 14.0f + drive_w) {
      mono_text(cp, {right, c.top + 10.0f}, Align2::right_centre(), drive, 9.0f, fx_colour::kCaption);
    }
    paint_well(p, c);
  }
  if (!areas.history.is_empty()) level_history(p, areas.history, tap, -36.0f, false);

  classic_side_knob(editor, ui, cols.left, cols.knob, "input_db", "INPUT", "DRIVE IN", accent);
  classic_side_knob(editor, ui, cols.right, cols.knob, "ceiling_db", "CEILING", "NEVER ABOVE", accent);

  // Knob row.
  const Rect& k = l.band;
  // A panel with no knob band still has its curve and side knobs, which are done by now.
  if (k.is_empty()) return;
  const float d = l.knob_size;
  const float kw = k.width();
  const float y = k.top + 10.0f + d / 2.0f;
  param_knob(editor, ui, k.left + 0.155f * kw, y, d, "shape", "SHAPE", accent, format_shape);
  param_knob(editor, ui, k.left + 0.465f * kw, y, d, "output_db", "OUTPUT TRIM", accent);
  const float tl = k.left + 0.64f * kw;
  const Rect toggle = classic_row_control(l, tl, l.wide ? 120.0f : 86.0f);
  param_toggle(editor, ui, toggle, "delta", "Delta", accent);
  label_at(p, toggle.center().x, toggle.bottom + 12.0f, Align2::centre_centre(), "HEAR CLIPPING",
           fx_colour::kSecondary);
  // The oversampling note needs 84 free points to the right of the switch, 14 of them as a gap.
  if (k.right > toggle.right + 84.0f) {
    const float cy = k.center().y;
    label_at(p, toggle.right + 14.0f, cy - 8.0f, Align2::left_centre(), "4X OVERSAMPLED", fx_colour::kCaption);
    // Without a musical context the latency is given for 48000.
    const double rate = ctx.musical ? ctx.musical->sample_rate : 48000.0;
    mono_text(p, {toggle.right + 14.0f, cy + 8.0f}, Align2::left_centre(), clipper_latency_text(rate), 10.0f,
              fx_colour::kSecondary);
  }
}

}  // namespace brovane
