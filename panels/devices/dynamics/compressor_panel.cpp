/*
 * Draws one frame of the compressor's editor and turns drags on its graphs into parameter edits.
 * Threshold, ratio, knee and make-up are read once into a CompCurve; the layout and that curve
 * give the handle rectangles, and curve, handles and the live dot share the same dB-to-point
 * mappings, so they line up. Live data comes from the meter tap, which may be null: the graphs,
 * handles and knobs still work then, without traces or dot. Geometry is kept in functions that
 * paint nothing, apart from the drawing and interaction in compressor_panel.
 */
#include "panels/devices/dynamics/compressor_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/dsp/tap.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/dynamics/key_strip.hpp"
#include "panels/fx/dynamics/level_history.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

namespace {

constexpr Rgba kUnity = Rgba::hex(0x3a3e45);
constexpr Rgba kCompressorPanelWhite = Rgba::hex(0xffffff);
constexpr float kGridDb[] = {-48.0f, -36.0f, -24.0f, -12.0f, 0.0f};
// 161 points make 160 equal steps across the dB span, both ends included.
constexpr std::size_t kCompressorPanelCurvePoints = 161;
constexpr std::size_t kKneePoints = 25;
constexpr float kRatioProbeDb = 3.0f;  // the ratio handle sits at +3 dB input

struct CompressorPanelKnobEntry {
  std::string_view id;
  std::string_view caption;
};
// The array order is the left-to-right order on screen. The knob row divides its width by 7 and
// centres on index 3, so adding or removing an entry means changing both numbers there.
constexpr std::array<CompressorPanelKnobEntry, 7> kCompressorPanelKnobs = {{
    {"threshold_db", "THRESHOLD"},
    {"ratio", "RATIO"},
    {"attack_ms", "ATTACK"},
    {"release_ms", "RELEASE"},
    {"knee_db", "KNEE"},
    {"makeup_db", "MAKE-UP"},
    {"mix", "MIX"},
}};

// A round handle: active with a white ring, at rest with an accent ring.
void paint_handle(Painter& p, Vec2 c, bool active, Rgba accent) {
  const float r = active ? 6.0f : 5.0f;
  p.circle_filled(c, r, fx_colour::kGraphBg);
  p.circle_stroke(c, r, Stroke{2.0f, active ? kCompressorPanelWhite : accent});
}

void dashed_threshold(Painter& p, Vec2 a, Vec2 b, bool active, Rgba accent) {
  const Stroke s = active ? Stroke{1.5f, accent} : Stroke{1.0f, at_alpha(accent, 178)};
  p.dashed_line(a, b, s, 4.0f, 3.0f);
}

// The newest detector peak (linear), from the last four values of the lane.
float detector_peak(const MeterTap& tap, std::size_t lane) {
  // The peak starts at 0, so an empty lane or one with only negative values gives 0, which the
  // caller must floor before taking a logarithm.
  const std::vector<float> last = tap_read_last(tap.lane(lane), 4);
  float peak = 0.0f;
  for (float v : last) {
    if (v > peak) peak = v;  // NaN never wins
  }
  return peak;
}

}  // namespace

// Gain reduction in dB for an input of x dB, before make-up. A ratio below 1 counts as 1 and gives
// no reduction.
float CompCurve::reduction(float x) const {
  const float over = x - threshold;
  const float c = 1.0f - 1.0f / std::max(ratio, 1.0f);
  // Testing knee > 0 first keeps a hard knee away from the division below, even exactly at the
  // threshold. The quadratic meets the straight line at the knee's upper edge: with ratio 4 and
  // knee 6, c is 0.75, so 3 dB over gives 0.75 * 36 / 12 = 2.25, the same as 0.75 * 3. At the
  // threshold itself it is already 0.5625 dB.
  if (knee > 0.0f && knee >= 2.0f * std::fabs(over)) {
    const float k = over + knee / 2.0f;
    return c * k * k / (2.0f * knee);
  }
  return over > 0.0f ? c * over : 0.0f;
}

CompressorLayout compressor_layout(const Rect& panel) {
  // A painter of its own lets the shared layout function run for its rectangles without drawing
  // the knob box on the panel.
  Painter none;
  const PanelLayout l = fx_panel_layout(none, panel, 1);
  CompressorLayout out;
  out.graph = l.graph;
  out.band = l.band;
  out.knob = l.knob_size;
  const Rect& g = l.graph;
  const float row_top = g.top;
  // The 30 points kept below the graphs are the 22 point key strip and an 8 point gap.
  const float row_bottom = g.bottom - 30.0f;
  // The transfer graph is as wide as the row is high, up to 42 % of the graph area. With a row 250
  // high, an area 600 wide gives a 250 point square, while one 400 wide gives 168 by 250, so the
  // two axes can differ in points per dB.
  const float s = std::max(0.0f, std::min(row_bottom - row_top, 0.42f * g.width()));
  out.transfer = {g.left, row_top, g.left + s, row_bottom};
  out.history = {out.transfer.right + 8.0f, row_top, g.right - 42.0f, row_bottom};
  out.plot = {out.history.left, out.history.top + 21.0f, out.history.right, out.history.bottom};
  out.bar = {g.right - 34.0f, row_top, g.right, row_bottom};
  out.key_strip = {g.left, g.bottom - 22.0f, g.right, g.bottom};
  return out;
}

// None of these mappings clamps: a level outside the window lands outside the rectangle, and
// callers rely on clipping or clamp for themselves.
float comp_x(const Rect& t, float db) { return t.left + (db - kCompLowDb) / kCompSpanDb * t.width(); }
float comp_y(const Rect& t, float db) { return t.bottom - (db - kCompLowDb) / kCompSpanDb * t.height(); }
float history_y(const Rect& plot, float db) { return plot.bottom - (db - kCompLowDb) / kCompSpanDb * plot.height(); }

CompressorHandles compressor_handles(const CompressorLayout& layout, const CompCurve& curve) {
  const Rect& t = layout.transfer;
  CompressorHandles h;
  const float tx = comp_x(t, curve.threshold);
  h.threshold = {tx - 6.0f, t.top, tx + 6.0f, t.bottom};
  // The knee handle sits at the lower edge of the knee, half a knee below the threshold, where
  // reduction begins.
  const float k = curve.threshold - curve.knee / 2.0f;
  h.knee_point = {comp_x(t, k), comp_y(t, curve.out(k))};
  h.knee = Rect::from_center_size(h.knee_point, {16.0f, 16.0f});
  // With a narrow knee the handle would cover the threshold line, so it counts as apart only
  // beyond 8 points.
  h.knee_apart = std::fabs(h.knee_point.x - tx) > 8.0f;
  h.ratio_point = {comp_x(t, kRatioProbeDb), comp_y(t, curve.out(kRatioProbeDb))};
  h.ratio = Rect::from_center_size(h.ratio_point, {18.0f, 18.0f});
  const float hy = history_y(layout.plot, curve.threshold);
  h.history_threshold = {layout.plot.left, hy - 6.0f, layout.plot.right, hy + 6.0f};
  return h;
}

std::vector<Vec2> transfer_curve_points(const Rect& t, const CompCurve& curve) {
  std::vector<Vec2> pts;
  pts.reserve(kCompressorPanelCurvePoints);
  for (std::size_t i = 0; i < kCompressorPanelCurvePoints; ++i) {
    const float x = kCompLowDb + kCompSpanDb * static_cast<float>(i) / static_cast<float>(kCompressorPanelCurvePoints - 1);
    // Points may run 20 points past the box, so the line leaves through the edge instead of
    // flattening along it; the painter's clip hides the rest.
    const float y = std::clamp(comp_y(t, curve.out(x)), t.top - 20.0f, t.bottom + 20.0f);
    pts.push_back({comp_x(t, x), y});
  }
  return pts;
}

void compressor_panel(EditorSurface& editor, const FxContext* /*musical*/, Ui& ui, const Rect& rect,
                      const PanelSnapshot& snapshot, const MeterTap* tap) {
  // Returns before anything is painted or any handle is registered.
  if (rect.is_empty()) return;
  Painter& p = ui.painter();
  const Rgba accent = snapshot.dimmed ? kDimmedAccent : kCompressorAccent;
  const bool key_source = snapshot.sidechain_source.has_value();
  const std::string_view salt = snapshot.scope;

  // Read before the drags are handled, so an edit made through a handle moves the curve and
  // handles from the next frame on.
  CompCurve curve;
  curve.threshold = static_cast<float>(editor.get_param("threshold_db"));
  curve.ratio = static_cast<float>(editor.get_param("ratio"));
  curve.knee = static_cast<float>(editor.get_param("knee_db"));
  curve.makeup = static_cast<float>(editor.get_param("makeup_db"));

  // Layout (the knob box is painted here).
  const PanelLayout frame = fx_panel_layout(p, rect, 1);
  // Made from the same rectangle and arguments as the painted frame, so its graph and band match
  // it.
  const CompressorLayout layout = compressor_layout(rect);
  const Rect& t = layout.transfer;
  const Rect& h = layout.history;
  const Rect& plot = layout.plot;
  const CompressorHandles handles = compressor_handles(layout, curve);
  const bool area = !layout.graph.is_empty();
  // The transfer graph and the history are tested separately, as either can run out of room while
  // the other still fits.
  const bool graphs = area && !t.is_empty();

  // ---- Transfer graph.
  Painter tp = p.with_clip(t.shrink(1.0f));
  if (graphs) {
    paint_graph_bg(p, t);
    for (float v : kGridDb) {
      const Rgba c = v == 0.0f ? fx_colour::kStrongGrid : fx_colour::kWeakGrid;
      // Rounding and adding half a point centres the one point line within a point, which keeps it
      // sharp.
      const float x = std::round(comp_x(t, v)) + 0.5f;
      const float y = std::round(comp_y(t, v)) + 0.5f;
      tp.line_segment({x, t.top}, {x, t.bottom}, Stroke{1.0f, c});
      tp.line_segment({t.left, y}, {t.right, y}, Stroke{1.0f, c});
      mono_text(tp, {comp_x(t, v) + 3.0f, t.bottom - 7.0f}, Align2::left_centre(), fixed_text(v, 0), 8.0f,
                fx_colour::kCaption);
    }
    tp.line_segment({comp_x(t, kCompLowDb), comp_y(t, kCompLowDb)}, {comp_x(t, kCompHighDb), comp_y(t, kCompHighDb)},
                    Stroke{1.0f, kUnity});
    const std::vector<Vec2> pts = transfer_curve_points(t, curve);
    fill_under_curve(tp, pts, t.bottom, at_alpha(accent, 40), at_alpha(accent, 5));
    tp.polyline(pts, Stroke{2.0f, accent});
    if (curve.knee > 0.2f) {
      std::array<Vec2, kKneePoints> band{};
      for (std::size_t j = 0; j < kKneePoints; ++j) {
        const float x = curve.threshold - curve.knee / 2.0f +
                        curve.knee * static_cast<float>(j) / static_cast<float>(kKneePoints - 1);
        band[j] = {comp_x(t, x), comp_y(t, curve.out(x))};
      }
      tp.polyline(band, Stroke{4.0f, at_alpha(accent, 89)});
    }
  }

  // Handles: registered in this order, so the ratio handle is on top of the knee handle
  // and both on top of the threshold strip.
  const double px_per_db_x = t.width() / kCompSpanDb;
  const double px_per_db_y = t.height() / kCompSpanDb;
  if (graphs) {
    const Response thr = ui.interact(handles.threshold, ui.make_id("grab", salt, "thr"), Sense::drags());
    param_drag(editor, ui, thr, "threshold_db", PerPointDrag{DragAxis::X, 1.0, px_per_db_x, 0.25});
    const bool thr_active = thr.hovered || thr.dragged;
    if (thr_active) ui.set_cursor(CursorShape::ResizeHorizontal);
    const float tx = comp_x(t, curve.threshold);
    dashed_threshold(tp, {tx, t.top}, {tx, t.bottom}, thr_active, accent);
    label_at(tp, tx + 5.0f, t.top + 30.0f, Align2::left_centre(), "THRESH", at_alpha(accent, 229));

    const Response knee = ui.interact(handles.knee, ui.make_id("grab", salt, "knee"), Sense::drags());
    // The factor is -2 because the handle marks threshold - knee / 2. With the threshold at -20
    // and a knee of 6 it sits at -23; moving it 1 dB left to -24 takes a knee of 8.
    param_drag(editor, ui, knee, "knee_db", PerPointDrag{DragAxis::X, -2.0, px_per_db_x, 1.0});
    const bool knee_active = knee.hovered || knee.dragged;
    if (knee_active) ui.set_cursor(CursorShape::ResizeHorizontal);
    // When too close to the threshold line the knee handle is not drawn until the pointer finds
    // it, though its area still reacts.
    if (knee_active || handles.knee_apart) paint_handle(tp, handles.knee_point, knee_active, accent);

    const Response ratio = ui.interact(handles.ratio, ui.make_id("grab", salt, "ratio"), Sense::drags());
    // The distance from the threshold to the +3 dB probe input, 23 dB for a threshold of -20. The
    // floor of 1 keeps it positive when the threshold reaches or passes the probe.
    const double over = std::max(3.0 - static_cast<double>(curve.threshold), 1.0);
    param_drag(editor, ui, ratio, "ratio", RatioHandleDrag{over, px_per_db_y});
    const bool ratio_active = ratio.hovered || ratio.dragged;
    if (ratio_active) ui.set_cursor(CursorShape::ResizeVertical);
    paint_handle(tp, handles.ratio_point, ratio_active, accent);
    std::string ratio_text = fixed_text(curve.ratio, 1);
    ratio_text += ":1";
    mono_text(tp, {handles.ratio_point.x - 9.0f, handles.ratio_point.y + 12.0f}, Align2::right_centre(), ratio_text,
              9.0f, fx_colour::kSecondary);

    const Rect title = label_at(tp, t.left + 8.0f, t.top + 10.0f, Align2::left_centre(), "TRANSFER", fx_colour::kCaption);
    constexpr std::string_view kAxes = "out / in dB";
    const float axes_width = measure_text(p, kAxes, FontFamily::Monospace, 9.0f, 0.0f);
    // The axis note is left out unless 14 points stay free between it and the title.
    if (t.right - 8.0f >= title.right + 14.0f + axes_width) {
      mono_text(tp, {t.right - 8.0f, t.top + 10.0f}, Align2::right_centre(), kAxes, 9.0f, fx_colour::kCaption);
    }
  }

  // ---- History.
  const bool history = area && !h.is_empty();
  Painter hp = p.with_clip(h.shrink(1.0f));
  if (history) {
    paint_graph_bg(p, h);
    graph_header_rule(hp, h);
    if (tap != nullptr) {
      const TraceView view{tap, plot, 240, kCompLowDb, kCompHighDb};
      paint_db_grid(hp, plot, kCompLowDb, kCompHighDb, 12.0f);
      draw_level_trace(view, hp, 0, fx_colour::kLaneIn, 0.3f, 0.7f);
      draw_level_trace(view, hp, 1, fx_colour::kLaneOut, 0.0f, 0.95f);
      draw_gr_trace(view, hp, 2, fx_colour::kLaneGr);
      if (key_source && tap->lane_count() >= 4) draw_level_trace(view, hp, 3, fx_colour::kLaneKey, 0.0f, 0.95f);
    }
  }
  // The detector dot: where the signal sits on the curve now, with the real reduction.
  if (graphs && tap != nullptr) {
    // With a sidechain source the dot follows the key lane if the tap has one, otherwise the input
    // lane.
    const std::size_t lane = key_source && tap->lane_count() >= 4 ? 3 : 0;
    if (lane < tap->lane_count()) {
      const float peak = detector_peak(*tap, lane);
      // The floor of 1e-7 turns silence into -140 dB instead of minus infinity, and the test below
      // then draws no dot.
      const float level = 20.0f * std::log10(std::max(peak, 1e-7f));
      if (level > kCompLowDb) {
        const float g = tap->level(0);
        const float x = comp_x(t, level);
        const Vec2 at_curve{x, comp_y(t, level + curve.makeup)};
        // The line shows the measured reduction as its length: a level of -10 dB with 3 dB make-up
        // and 5 dB reduction runs from -7 down to -12.
        const Vec2 dot{x, comp_y(t, level - g + curve.makeup)};
        tp.line_segment(at_curve, dot, Stroke{2.0f, fx_colour::kLaneGr});
        tp.circle_filled(dot, 4.0f, kCompressorPanelWhite);
      }
    }
  }
  if (history) {
    const Response thr_h =
        ui.interact(handles.history_threshold, ui.make_id("grab", salt, "thr_h"), Sense::drags());
    param_drag(editor, ui, thr_h, "threshold_db",
               PerPointDrag{DragAxis::Y, -1.0, plot.height() / kCompSpanDb, 0.25});
    const bool active = thr_h.hovered || thr_h.dragged;
    if (active) ui.set_cursor(CursorShape::ResizeVertical);
    const float y = history_y(plot, curve.threshold);
    dashed_threshold(hp, {plot.left, y}, {plot.right, y}, active, accent);
    mono_text(hp, {plot.left + 8.0f, y - 7.0f}, Align2::left_centre(),
              format_value_by_kind(UnitKind::Db, curve.threshold), 9.0f, accent);
    if (key_source) {
      meter_legend(hp, h, "LEVEL \u00b7 GAIN REDUCTION", "LEVEL", kLegendWithKey);
    } else {
      meter_legend(hp, h, "LEVEL \u00b7 GAIN REDUCTION", "LEVEL", kLegendNoKey);
    }
  }

  // ---- Key strip, borders, reduction bar, knobs.
  if (area) sidechain_key_strip(editor, ui, layout.key_strip, key_source, true);
  // The borders come after the curves and traces, so they lie on top of them.
  if (graphs) paint_well(p, t);
  if (history) paint_well(p, h);
  if (area && !layout.bar.is_empty()) {
    gr_bar(p, layout.bar, tap != nullptr ? tap->level(0) : 0.0f, kCompHistoryFullScaleDb);
  }
  const Rect& k = frame.band;
  if (!k.is_empty()) {
    const float d = frame.knob_size;
    // Spacing is a seventh of the band but at most the knob size plus 62, so a wide band keeps the
    // row grouped at its centre. A band 700 wide with 40 point knobs gives 100, placing the outer
    // knobs 300 points from the middle.
    const float sp = std::min(k.width() / 7.0f, 62.0f + d);
    const float cx = k.center().x;
    const float cy = k.top + 10.0f + d / 2.0f;
    for (std::size_t i = 0; i < kCompressorPanelKnobs.size(); ++i) {
      const float x = cx + (static_cast<float>(i) - 3.0f) * sp;
      param_knob(editor, ui, x, cy, d, kCompressorPanelKnobs[i].id, kCompressorPanelKnobs[i].caption, accent);
    }
  }
}

}  // namespace brovane
