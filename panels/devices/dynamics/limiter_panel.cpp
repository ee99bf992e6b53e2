/*
 * Draws the limiter's level history with a draggable ceiling, a reduction bar, four readout cards,
 * three knobs and a look-ahead note. limiter_layout turns the panel rectangle and the ceiling into
 * areas, and limiter_panel paints into them and applies edits. The tap supplies both the traces,
 * by lane, and the single readouts behind the bar and the cards. The ceiling is read once per call
 * and serves the line, its label and the colour of the peak cards. Text, colour test and sample
 * count are separate functions that need no painter.
 */
#include "panels/devices/dynamics/limiter_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/dynamics/level_history.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

namespace {

constexpr Rgba kLimiterPanelDimmed = Rgba::hex(0x6e757f);
constexpr Rgba kLimiterPanelWhite = Rgba::hex(0xffffff);
constexpr float kSpanDb = kLimiterHighDb - kLimiterLowDb;
constexpr float kBarFullScaleDb = 18.0f;
// Stands in for a readout when there is no tap; it lies under the -90 cut-off of
// limiter_card_text, so the card shows a dash.
constexpr float kNoReadout = -120.0f;
constexpr double kLookAheadSeconds = 0.005;

struct LimiterPanelKnobEntry {
  std::string_view id;
  std::string_view caption;
};
constexpr std::array<LimiterPanelKnobEntry, 3> kLimiterPanelKnobs = {{{"gain_db", "GAIN"}, {"ceiling_db", "CEILING"}, {"release_ms", "RELEASE"}}};

struct Card {
  std::string_view title;
  // Index passed to the tap's level(). Index 0 is the gain reduction and belongs to the bar, so
  // the cards start at 1.
  std::size_t readout;
  std::string_view unit;
  // Set for the cards that are compared with the ceiling; the loudness cards keep the normal
  // colour at any value.
  bool peak;
};
constexpr std::array<Card, 4> kCards = {{
    {"TRUE PEAK", 1, "dBTP", true},
    {"TRUE PEAK MAX", 4, "dBTP", true},
    {"MOMENTARY", 2, "LUFS", false},
    {"SHORT-TERM", 3, "LUFS", false},
}};

}  // namespace

// Cards stack down the right column with 6 pixel gaps: at a height of 60 the second starts 66
// below the graph's top. The 6 here and the 18 in limiter_layout belong together.
Rect LimiterLayout::card(std::size_t k) const {
  const float top = graph.top + static_cast<float>(k) * (card_height + 6.0f);
  return {graph.right - column_width, top, graph.right, top + card_height};
}

LimiterLayout limiter_layout(const Rect& panel, double ceiling_db) {
  Painter none;
  const PanelLayout l = fx_panel_layout(none, panel, 1);
  LimiterLayout out;
  out.graph = l.graph;
  out.band = l.band;
  out.knob = l.knob_size;
  out.row_height = l.row_height;
  const Rect& g = l.graph;
  const float w = l.wide ? 150.0f : 104.0f;
  out.column_width = w;
  // Bar and plot are placed leftwards from the readout column. With the graph's right edge at 1000
  // and a 150 column, the cards take 850 to 1000, the bar 808 to 842, and the plot ends at 800.
  out.bar = {g.right - w - 42.0f, g.top, g.right - w - 8.0f, g.bottom};
  out.plot = {g.left, g.top, g.right - w - 50.0f, g.bottom};
  out.levels = {out.plot.left, out.plot.top + 21.0f, out.plot.right, out.plot.bottom};
  const Rect& a = out.levels;
  const float h = std::max(a.height(), 0.0f);
  const float c = std::isnan(ceiling_db) ? 0.0f : static_cast<float>(ceiling_db);
  // The scale spans 42 dB, so a ceiling of 0 dB lies 36/42 of the way up: 180 pixels above the
  // bottom of a 210 pixel area. The ceiling isn't clamped here, so the line stays within the
  // levels for values from -36 to 6 dB. NaN is taken as 0 dB.
  out.ceiling_y = a.bottom - h * (c - kLimiterLowDb) / kSpanDb;
  if (h > 0.0f && a.width() > 0.0f) out.ceiling_handle = {a.left, out.ceiling_y - 6.0f, a.right, out.ceiling_y + 6.0f};
  // Four cards and three gaps of 6 share the height: 218 gives cards of 50, and 300 would give
  // 70.5 but stops at 64. A graph of 18 or less leaves a height of 0, which makes limiter_panel
  // skip the cards.
  const float card = std::min((g.height() - 18.0f) / 4.0f, 64.0f);
  out.card_height = card > 0.0f ? card : 0.0f;
  return out;
}

std::string limiter_card_text(float readout, bool live, std::string_view unit) {
  std::string out;
  // NaN and infinities get the dash as well, so the number formatter receives finite values only.
  if (live && std::isfinite(readout) && readout >= -90.0f) {
    out = fixed_text(readout, 1);
    out += ' ';
  } else {
    out = "\u2014  ";
  }
  out += unit;
  return out;
}

bool limiter_peak_over(float peak_db, double ceiling_db) {
  // With a ceiling of -1 dB, a peak of -0.6 is over and -0.8 is not. A NaN on either side compares
  // false and keeps the normal colour.
  return peak_db > static_cast<float>(ceiling_db) + 0.3f;
}

std::int64_t limiter_lookahead_samples(double sample_rate) {
  // Part samples are dropped: 44100 Hz gives 220.5 and so 220, and 48000 Hz gives 240. The test on
  // the next line is written so that NaN falls to 0.
  const double n = std::trunc(sample_rate * kLookAheadSeconds);
  return n > 0.0 ? saturating_cast<std::int64_t>(n) : 0;
}

void limiter_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   const MeterTap* tap) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const Rgba accent = snapshot.dimmed ? kLimiterPanelDimmed : kLimiterAccent;
  const std::string_view salt = snapshot.scope;
  const double ceiling = editor.get_param("ceiling_db");

  const PanelLayout frame = fx_panel_layout(p, rect, 1);  // paints the knob box
  const LimiterLayout layout = limiter_layout(rect, ceiling);
  const Rect& g = layout.graph;
  const Rect& pl = layout.plot;
  const Rect& a = layout.levels;

  if (!g.is_empty() && !pl.is_empty()) {
    paint_graph_bg(p, pl);
    Painter pp = p.with_clip(pl.shrink(1.0f));
    graph_header_rule(pp, pl);
    if (tap != nullptr && !a.is_empty()) {
      paint_db_grid(pp, a, kLimiterLowDb, kLimiterHighDb, 6.0f);
      const TraceView view{tap, a, 240, kLimiterLowDb, kLimiterHighDb};
      draw_level_trace(view, pp, 0, fx_colour::kLaneIn, 0.3f, 0.7f);
      draw_level_trace(view, pp, 1, fx_colour::kLaneOut, 0.22f, 0.95f);
      draw_gr_trace(view, pp, 2, fx_colour::kLaneGr);
    }
    const float y = layout.ceiling_y;
    bool active = false;
    if (!layout.ceiling_handle.is_empty()) {
      const Response r = ui.interact(layout.ceiling_handle, ui.make_id("grab", salt, "ceil"), Sense::click_and_drag());
      // The ends are the constants that limiter_layout used to place the line, and the height is
      // that of the same area, so line and drag share one scale. Line and label show the ceiling
      // read before this edit.
      param_drag(editor, ui, r, "ceiling_db", ValueAxisDrag{kLimiterHighDb, kLimiterLowDb, a.height(), 0.25});
      active = r.hovered || r.dragged;
      if (active) ui.set_cursor(CursorShape::ResizeVertical);
    }
    pp.line_segment({a.left, y}, {a.right, y}, active ? Stroke{2.0f, kLimiterPanelWhite} : Stroke{1.5f, accent});
    std::string label = "CEILING ";
    label += format_value_by_kind(UnitKind::Db, ceiling);
    label_at(pp, a.left + 8.0f, y - 8.0f, Align2::left_centre(), label, accent);
    meter_legend(pp, pl, "INPUT AFTER GAIN \u00b7 OUTPUT \u00b7 GAIN REDUCTION", "LEVEL", kLegendNoKey);
    paint_well(p, pl);
  }
  if (!g.is_empty() && !layout.bar.is_empty()) {
    const float gr = tap != nullptr ? tap->level(0) : 0.0f;
    gr_bar(p, layout.bar, std::isfinite(gr) ? gr : 0.0f, kBarFullScaleDb);
  }
  if (!g.is_empty() && layout.card_height > 0.0f) {
    for (std::size_t k = 0; k < kCards.size(); ++k) {
      const Card& c = kCards[k];
      const float v = tap != nullptr ? tap->level(c.readout) : kNoReadout;
      const Rgba colour = c.peak && limiter_peak_over(v, ceiling) ? kLimiterOverCeiling : fx_colour::kPrimary;
      paint_readout_card(p, layout.card(k), c.title, limiter_card_text(v, ctx.live, c.unit), colour);
    }
  }

  const Rect& k = frame.band;
  if (!k.is_empty()) {
    const float d = frame.knob_size;
    // Knobs share the left 70 percent of the band and the note starts where they end: in a band
    // from 0 to 1000 that is at 700.
    const float split = k.left + 0.7f * k.width();
    const KnobRowPlace row = knob_row_place(k.left, split, kLimiterPanelKnobs.size(), k.top, d, frame.row_height, 0);
    for (std::size_t i = 0; i < kLimiterPanelKnobs.size(); ++i) {
      param_knob(editor, ui, row.x(i), row.y, d, kLimiterPanelKnobs[i].id, kLimiterPanelKnobs[i].caption, accent);
    }
    const float m = (k.top + k.bottom) / 2.0f;
    label_at(p, split, m - 8.0f, Align2::left_centre(), "LOOK-AHEAD", fx_colour::kCaption);
    // Without musical context the note assumes 48 kHz and reads 240 samples.
    const double rate = ctx.musical ? ctx.musical->sample_rate : 48000.0;
    std::string note = "5 ms \u00b7 ";
    note += std::to_string(limiter_lookahead_samples(rate));
    note += " smp";
    mono_text(p, {split, m + 8.0f}, Align2::left_centre(), note, 10.0f, fx_colour::kSecondary);
  }
}

}  // namespace brovane
