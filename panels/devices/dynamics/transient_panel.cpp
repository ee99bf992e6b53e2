/*
 * Splits the graph area into a modelled hit on the left and the measured gain over the levels on
 * the right, with two knobs below. The layout and curve functions paint nothing, so the geometry
 * can be computed without a screen; the panel function takes their rectangles and treats an empty
 * one as "skip this part". The left box depends only on the two amounts, the right one on the tap,
 * whose lanes 0 and 1 are the levels and lane 2 the gain.
 */
#include "panels/devices/dynamics/transient_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/devices/dynamics/transient/transient_hit_model.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/dynamics/level_history.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

namespace {

constexpr Rgba kTransientPanelDimmed = Rgba::hex(0x6e757f);
constexpr Rgba kCentreLine = Rgba::hex(0x3a3e45);
constexpr float kGainLimitDb = 12.0f;
constexpr std::size_t kHistoryValues = 240;
constexpr std::size_t kGainLane = 2;

// The region of a box its contents may use; empty where the box has none.
Rect inside_or_empty(float left, float top, float right, float bottom) {
  // Turns an inverted or zero-sized box into the default Rect, so callers need a single is_empty()
  // test however small the panel gets.
  const Rect r{left, top, right, bottom};
  return r.is_empty() ? Rect{} : r;
}

}  // namespace

TransientLayout transient_layout(const Rect& panel) {
  // The layout call paints the knob box as it measures, so a throwaway painter is passed here; the
  // panel function makes the painting call itself.
  Painter none;
  const PanelLayout l = fx_panel_layout(none, panel, 1);
  TransientLayout out;
  out.graph = l.graph;
  out.band = l.band;
  out.knob = l.knob_size;
  const Rect& g = l.graph;
  if (g.is_empty()) return out;
  // The hit box takes 42% of the width but at least 150: a 300 wide graph gives 150, a 400 wide
  // one 168. In a graph narrower than 150 it takes everything, which leaves the history empty and
  // the strip scale at 0.
  const float hit_right = std::min(g.left + std::max(0.42f * g.width(), 150.0f), g.right);
  out.hit = {g.left, g.top, hit_right, g.bottom};
  out.hit_plot = inside_or_empty(out.hit.left + 12.0f, out.hit.top + 28.0f, out.hit.right - 12.0f,
                                 out.hit.bottom - 18.0f);
  out.history = inside_or_empty(hit_right + 8.0f, g.top, g.right, g.bottom);
  if (out.history.is_empty()) return out;
  const Rect& r = out.history;
  const float y0 = r.top + 21.0f;
  // The strip keeps its 40 pt minimum only where the box has the room; a shorter box
  // gets what fits below its header.
  const float s = std::min(y0 + std::clamp((r.bottom - y0) * 0.26f, 40.0f, 110.0f), r.bottom);
  out.strip = inside_or_empty(r.left, y0, r.right, s);
  if (!out.strip.is_empty()) {
    // Pixels per dB, with 4 pixels kept free above +12 and below -12. A strip 52 high gives (26 -
    // 4) / 12, about 1.83; one of 8 or less gives 0, which turns the gain curve and its labels
    // off.
    out.strip_per_db = std::max((out.strip.height() / 2.0f - 4.0f) / kGainLimitDb, 0.0f);
  }
  out.levels = inside_or_empty(r.left, s, r.right, r.bottom);
  return out;
}

TransientHitCurves transient_hit_curves(const Rect& plot, float attack_db, float sustain_db) {
  TransientHitCurves out;
  if (plot.is_empty()) return out;
  const float wp = plot.width();
  const auto n = saturating_cast<std::size_t>(std::floor(wp / 1.5f));
  // One step per 1.5 pixels, so a plot 300 wide has 200 steps and 201 points. Below 1.5 pixels
  // there is no step, and u would divide by zero.
  if (n == 0) return out;
  const float a = transient_hit_normaliser(attack_db);
  const float top = plot.top;
  const float d = plot.bottom;
  out.input.reserve(n + 1);
  out.output.reserve(n + 1);
  for (std::size_t j = 0; j <= n; ++j) {
    const float u = static_cast<float>(j) / static_cast<float>(n);
    // Squaring u spreads the start of the hit over more of the width: the middle of the plot is at
    // t = 0.075, not 0.15. The ATTACK divider in the panel depends on this mapping.
    const float t = 0.3f * u * u;
    const float x = plot.left + u * wp;
    const float s = transient_hit_envelope(t);
    const float g = transient_hit_gain(t, attack_db, sustain_db);
    // Both curves are divided by the same normaliser, so their heights stay comparable, and are
    // then held to 0 .. 1 so that neither leaves the plot.
    out.input.push_back({x, d - std::min(std::max(s / a, 0.0f), 1.0f) * (d - top)});
    out.output.push_back({x, d - std::min(std::max(s * g / a, 0.0f), 1.0f) * (d - top)});
  }
  return out;
}

void transient_panel(EditorSurface& editor, Ui& ui, const Rect& rect, bool grey, const MeterTap* tap) {
  if (rect.is_empty()) return;
  Painter& p = ui.painter();
  const Rgba accent = grey ? kTransientPanelDimmed : kTransientAccent;
  const float attack = static_cast<float>(editor.get_param("attack_db"));
  const float sustain = static_cast<float>(editor.get_param("sustain_db"));

  const PanelLayout frame = fx_panel_layout(p, rect, 1);  // paints the knob box
  const TransientLayout layout = transient_layout(rect);

  // ---- The modelled hit.
  const Rect& l = layout.hit;
  if (!l.is_empty()) {
    paint_graph_bg(p, l);
    Painter lp = p.with_clip(l.shrink(1.0f));
    graph_header_rule(lp, l);
    const Rect& plot = layout.hit_plot;
    if (!plot.is_empty()) {
      // The inverse of the curve's time axis: u = sqrt(0.1) is t = 0.3 * 0.1 = 0.03, about 32%
      // across. Changing the mapping in transient_hit_curves means changing this too.
      const float divider = plot.left + plot.width() * std::sqrt(0.1f);
      lp.line_segment({divider, l.top + 20.0f}, {divider, l.bottom}, Stroke{1.0f, fx_colour::kStrongGrid});
      lp.rect_filled({l.left, l.top + 21.0f, divider, l.bottom}, 0.0f, at_alpha(accent, 10));
      label_at(lp, divider - 6.0f, l.bottom - 9.0f, Align2::right_centre(), "ATTACK", fx_colour::kCaption);
      label_at(lp, divider + 6.0f, l.bottom - 9.0f, Align2::left_centre(), "SUSTAIN", fx_colour::kCaption);
      const TransientHitCurves curves = transient_hit_curves(plot, attack, sustain);
      if (!curves.input.empty()) {
        fill_under_curve(lp, curves.input, plot.bottom, at_alpha(fx_colour::kLaneIn, 56), at_alpha(fx_colour::kLaneIn, 12));
        lp.polyline(curves.input, Stroke{1.0f, at_alpha(fx_colour::kLaneIn, 204)});
        fill_under_curve(lp, curves.output, plot.bottom, at_alpha(accent, 51), at_alpha(accent, 7));
        lp.polyline(curves.output, Stroke{2.0f, accent});
      }
    }
    const LegendRow rows[] = {{"IN", fx_colour::kLaneIn}, {"OUT", accent}};
    meter_legend(lp, l, "ONE HIT", "HIT", rows);
    // The frame goes on after the contents and through the unclipped painter, since the clip stops
    // one pixel inside the box.
    paint_well(p, l);
  }

  // ---- Gain applied over the level history.
  const Rect& r = layout.history;
  if (!r.is_empty()) {
    paint_graph_bg(p, r);
    Painter rp = p.with_clip(r.shrink(1.0f));
    graph_header_rule(rp, r);
    const Rect& strip = layout.strip;
    const float b = layout.strip_per_db;
    const float c = strip.is_empty() ? 0.0f : (strip.top + strip.bottom) / 2.0f;
    if (!strip.is_empty()) {
      rp.line_segment({r.left, strip.bottom + 0.5f}, {r.right, strip.bottom + 0.5f}, Stroke{1.0f, fx_colour::kStrongGrid});
      rp.line_segment({r.left, c}, {r.right, c}, Stroke{1.0f, kCentreLine});
      if (b > 0.0f) {
        mono_text(rp, {r.right - 5.0f, c - kGainLimitDb * b + 6.0f}, Align2::right_centre(), "+12", 8.0f,
                  fx_colour::kCaption);
        mono_text(rp, {r.right - 5.0f, c + kGainLimitDb * b - 6.0f}, Align2::right_centre(), "-12", 8.0f,
                  fx_colour::kCaption);
      }
    }
    if (tap != nullptr) {
      if (!layout.levels.is_empty()) {
        const TraceView view{tap, layout.levels, kHistoryValues, -60.0f, 6.0f};
        paint_db_grid(rp, layout.levels, -60.0f, 6.0f, 12.0f);
        draw_level_trace(view, rp, 0, fx_colour::kLaneIn, 0.28f, 0.7f);
        draw_level_trace(view, rp, 1, accent, 0.0f, 1.0f);
      }
      // A tap with fewer than three lanes still gets its level traces; only the gain curve is left
      // out.
      if (b > 0.0f && tap->lane_count() > kGainLane) {
        const std::vector<float> gains = tap_read_last(tap->lane(kGainLane), kHistoryValues);
        std::vector<Vec2> pts;
        std::vector<Vec2> centre;
        pts.reserve(gains.size());
        centre.reserve(gains.size());
        // The x step is fixed by the full 240 values rather than by how many were read, so a short
        // read keeps its time scale: 120 values start at the left edge and end about halfway.
        const float span = static_cast<float>(kHistoryValues - 1);
        for (std::size_t i = 0; i < gains.size(); ++i) {
          // NaN is replaced first because clamp would pass it through; infinities end up at +-12.
          // Limiting to +-12 also keeps the curve inside the strip.
          const float v = std::isnan(gains[i]) ? 0.0f : std::clamp(gains[i], -kGainLimitDb, kGainLimitDb);
          const float x = r.left + r.width() * static_cast<float>(i) / span;
          pts.push_back({x, c - v * b});
          centre.push_back({x, c});
        }
        if (pts.size() >= 2) {
          fill_between_curves(rp, pts, centre, at_alpha(fx_colour::kAmber, 76));
          rp.polyline(pts, Stroke{1.3f, fx_colour::kAmber});
        }
      }
    }
    // The readout is not held to +-12 as the curve is, so it can show more than the strip does.
    // Without a tap, or with a value that is not finite, it shows 0.
    const float now = tap != nullptr ? tap->level(0) : 0.0f;
    std::string readout = "GAIN ";
    readout += format_value_by_kind(UnitKind::Db, std::isfinite(now) ? now : 0.0f);
    mono_text(rp, {r.left + 8.0f, r.top + 31.0f}, Align2::left_centre(), readout, 9.5f, fx_colour::kAmber);
    const LegendRow rows[] = {{"IN", fx_colour::kLaneIn}, {"OUT", accent}, {"GAIN", fx_colour::kAmber}};
    meter_legend(rp, r, "LEVEL \u00b7 GAIN APPLIED", "LEVEL", rows);
    paint_well(p, r);
  }

  // ---- Knobs.
  const Rect& k = frame.band;
  if (!k.is_empty()) {
    const float d = frame.knob_size;
    // Half the distance between the knobs. With d = 40, a band 400 wide gives 65 (130 apart), and
    // one 200 wide gives 50, each knob centred in its half.
    const float a2 = std::min(k.width() / 2.0f, 90.0f + d) / 2.0f;
    const float cx = k.center().x;
    const float cy = k.top + 10.0f + d / 2.0f;
    param_knob(editor, ui, cx - a2, cy, d, "attack_db", "ATTACK", accent);
    param_knob(editor, ui, cx + a2, cy, d, "sustain_db", "SUSTAIN", accent);
  }
}

}  // namespace brovane
