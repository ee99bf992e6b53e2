/*
 * Draws the gate's level history, threshold line, open badge, key strip, reduction bar and knobs,
 * and applies edits made on them. gate_layout is the pure half: it turns the panel rectangle and
 * the threshold into areas. gate_panel reads the threshold once, asks for that layout, then paints
 * from the background up to the well while handling the drag on the line. Levels come from the
 * tap, whose first readout is the gain reduction and whose lanes feed the traces; with no tap the
 * plot keeps its line and badge but has no grid or traces.
 */
#include "panels/devices/dynamics/gate_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "engine/dsp/tap.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/dynamics/key_strip.hpp"
#include "panels/fx/dynamics/level_history.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

namespace {

constexpr Rgba kDimmed = Rgba::hex(0x6e757f);
constexpr Rgba kGatePanelWhite = Rgba::hex(0xffffff);
constexpr Rgba kBadgeIdle = Rgba::hex(0x2a2e33);
// Reduction in dB below which the gate counts as open: 0.9 reads OPEN, 1.0 reads CLOSED.
constexpr float kOpenBelowDb = 1.0f;

struct GatePanelKnobEntry {
  std::string_view id;
  std::string_view caption;
};
constexpr std::array<GatePanelKnobEntry, 5> kGatePanelKnobs = {{
    {"threshold_db", "THRESHOLD"},
    {"range_db", "RANGE"},
    {"attack_ms", "ATTACK"},
    {"hold_ms", "HOLD"},
    {"release_ms", "RELEASE"},
}};

}  // namespace

GateLayout gate_layout(const Rect& panel, double threshold_db) {
  // A painter of its own lets the shared layout be computed without drawing on the panel.
  // gate_panel makes the same call with the real painter, so the column count of 1 must match in
  // both or the knob box and the graph would disagree.
  Painter none;
  const PanelLayout l = fx_panel_layout(none, panel, 1);
  GateLayout out;
  out.graph = l.graph;
  out.band = l.band;
  out.knob = l.knob_size;
  out.row_height = l.row_height;
  const Rect& g = l.graph;
  out.plot = {g.left, g.top, g.right - 42.0f, g.bottom - 30.0f};
  out.bar = {g.right - 34.0f, g.top, g.right, g.bottom - 30.0f};
  out.key_strip = {g.left, g.bottom - 22.0f, g.right, g.bottom};
  out.levels = {out.plot.left, out.plot.top + 21.0f, out.plot.right, out.plot.bottom};
  const Rect& a = out.levels;
  // Position of the threshold on the -84 to 0 dB scale: -21 dB gives 63/84 = 0.75, so the line
  // stands three quarters of the way up the levels. Values beyond the scale stop at its ends, and
  // NaN goes to the bottom.
  const double t = std::isnan(threshold_db) ? 0.0 : std::clamp((threshold_db - kGateLowDb) / -kGateLowDb, 0.0, 1.0);
  const float h = std::max(a.height(), 0.0f);
  out.threshold_y = a.bottom - h * static_cast<float>(t);
  out.closed_zone = {a.left, out.threshold_y, a.right, a.bottom};
  // Without an area the handle stays a default rectangle, and gate_panel then registers no drag
  // for it.
  if (h > 0.0f && a.width() > 0.0f) {
    out.threshold_handle = {a.left, out.threshold_y - 6.0f, a.right, out.threshold_y + 6.0f};
  }
  out.badge = Rect::from_min_size({out.plot.right - 56.0f, g.top + 3.0f}, {50.0f, 15.0f});
  return out;
}

float gate_bar_full_scale(double range_db) {
  // The range is negative, so its sign is flipped: -40 dB gives a 40 dB bar, while -3 dB still
  // gets 6. NaN is caught first because std::max would return it as its first argument.
  const double f = std::isnan(range_db) ? 6.0 : std::max(-range_db, 6.0);
  return static_cast<float>(f);
}

void gate_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                const MeterTap* tap) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const Rgba accent = snapshot.dimmed ? kDimmed : kGateAccent;
  const bool key_source = snapshot.sidechain_source.has_value();
  const std::string_view salt = snapshot.scope;
  const double threshold = editor.get_param("threshold_db");

  const PanelLayout frame = fx_panel_layout(p, rect, 1);  // paints the knob box
  const GateLayout layout = gate_layout(rect, threshold);
  const Rect& g = layout.graph;
  const Rect& pl = layout.plot;
  const Rect& a = layout.levels;
  float gr = 0.0f;
  if (tap != nullptr) {
    const float v = tap->level(0);
    // Negative readouts also become 0, so gr is finite and not negative for both the badge and the
    // bar.
    gr = std::isfinite(v) && v > 0.0f ? v : 0.0f;  // NaN and infinities read as open
  }

  if (!g.is_empty() && !pl.is_empty()) {
    paint_graph_bg(p, pl);
    // The clipped painter keeps traces and labels one pixel inside the plot; the well is painted
    // later with the unclipped one.
    Painter pp = p.with_clip(pl.shrink(1.0f));
    graph_header_rule(pp, pl);
    if (!layout.closed_zone.is_empty()) pp.rect_filled(layout.closed_zone, 0.0f, with_alpha(accent, 0.05f));
    if (tap != nullptr && !a.is_empty()) {
      paint_db_grid(pp, a, kGateLowDb, 0.0f, 12.0f);
      const TraceView view{tap, a, 240, kGateLowDb, 0.0f};
      draw_level_trace(view, pp, 0, fx_colour::kLaneIn, 0.28f, 0.7f);
      draw_level_trace(view, pp, 1, accent, 0.3f, 1.0f);
      // The key trace needs both a chosen source and a tap that has a third lane, since lane 2 is
      // read here.
      if (key_source && tap->lane_count() >= 3) draw_level_trace(view, pp, 2, fx_colour::kLaneKey, 0.0f, 0.95f);
    }
    const float y = layout.threshold_y;
    bool active = false;
    if (!layout.threshold_handle.is_empty()) {
      const Response r = ui.interact(layout.threshold_handle, ui.make_id("grab", salt, "thr"), Sense::click_and_drag());
      // The drag gets the same dB ends and height that placed the line in gate_layout; change one
      // and the other must follow. The threshold and layout were read earlier, so an edit moves
      // the line in the next frame.
      param_drag(editor, ui, r, "threshold_db", ValueAxisDrag{0.0, kGateLowDb, a.height(), 0.25});
      active = r.hovered || r.dragged;
      if (active) ui.set_cursor(CursorShape::ResizeVertical);
    }
    pp.line_segment({a.left, y}, {a.right, y}, active ? Stroke{2.0f, kGatePanelWhite} : Stroke{1.5f, fx_colour::kAmber});
    std::string label = "THRESHOLD ";
    label += format_value_by_kind(UnitKind::Db, threshold);
    label_at(pp, a.left + 8.0f, y - 8.0f, Align2::left_centre(), label, fx_colour::kAmber);

    const bool open = gr < kOpenBelowDb;
    // The word follows the reduction alone, while the highlight also needs a live panel. An idle
    // panel without a tap therefore says OPEN in the unlit colours.
    const bool lit = open && ctx.live;
    pp.rect_filled(layout.badge, 3.0f, lit ? mix_colour(fx_colour::kGraphBg, accent, 0.45f) : kBadgeIdle);
    label_at(pp, layout.badge.center().x, layout.badge.center().y, Align2::centre_centre(), open ? "OPEN" : "CLOSED",
             lit ? kGatePanelWhite : fx_colour::kSecondary);
    label_at(pp, g.left + 8.0f, g.top + 10.0f, Align2::left_centre(),
             key_source ? "INPUT \u00b7 GATED OUTPUT \u00b7 KEY" : "INPUT \u00b7 GATED OUTPUT", fx_colour::kCaption);
  }
  if (!g.is_empty()) {
    sidechain_key_strip(editor, ui, layout.key_strip, key_source, false);
    if (!pl.is_empty()) paint_well(p, pl);
    if (!layout.bar.is_empty()) gr_bar(p, layout.bar, gr, gate_bar_full_scale(editor.get_param("range_db")));
  }

  const Rect& k = frame.band;
  if (!k.is_empty()) {
    const float d = frame.knob_size;
    const KnobRowPlace row = knob_row_place(k.left, k.right, kGatePanelKnobs.size(), k.top, d, frame.row_height, 0);
    for (std::size_t i = 0; i < kGatePanelKnobs.size(); ++i) {
      param_knob(editor, ui, row.x(i), row.y, d, kGatePanelKnobs[i].id, kGatePanelKnobs[i].caption, accent);
    }
  }
}

}  // namespace brovane
