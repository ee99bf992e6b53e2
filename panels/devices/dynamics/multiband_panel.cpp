/*
 * Draws three compressor bands over a frequency graph, with spectra, reductions, thresholds,
 * levels and two crossover lines, and applies edits to them and to the knobs below.
 * multiband_layout fixes the line positions and knob areas from the panel and the two frequencies;
 * multiband_x and ThresholdScale map values to pixels, and multiband_hz_at leads back from a drag.
 * multiband_panel paints in layers: grid and band tints, spectra, per-band readings, crossovers,
 * then the well. Band k uses the same index in the colours, the parameter prefixes and the tap's
 * readouts. The spectrum displays belong to the caller and are passed in for each frame.
 */
#include "panels/devices/dynamics/multiband_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/devices/dynamics/multiband/multiband.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/fx_panel.hpp"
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

constexpr Rgba kMultibandPanelDimmed = Rgba::hex(0x6e757f);
constexpr Rgba kMultibandPanelWhite = Rgba::hex(0xffffff);
constexpr Rgba kChipFill = Rgba::hex(0x2a2e33);
constexpr Rgba kOutputSpectrum = Rgba::hex(0xe8e6e0);
constexpr float kReductionFullScaleDb = 24.0f;
constexpr float kNoLevel = -120.0f;
// The two signal lanes feed the spectra. The panel checks that the tap has more than kOutputLane
// lanes before it reads either one.
constexpr std::size_t kMultibandPanelInputLane = 6;
constexpr std::size_t kOutputLane = 7;

// Builds a band's parameter id from its prefix and a suffix that brings its own underscore. The
// band indexes the prefix table unchecked, so callers must keep it in range.
std::string band_param(std::size_t band, std::string_view suffix) {
  std::string id(kMultibandPrefixes[band]);
  id += suffix;
  return id;
}

// A crossover handle follows the pointer from where its line stands: the line's x at the
// press value (held as the line is), moved by dx, back to a frequency.
struct CrossoverDrag {
  Rect g;
  double floor_hz = 0.0;  // the line stands at least here (the high one's limit)
  // The offset is measured from the press value, not from the previous frame. With a floor of 600
  // Hz, a high crossover stored as 500 starts from the line at 600, so the first pixel of movement
  // changes the value from where the user sees it.
  double operator()(const DragContext&, double start, float dx, float, bool) const {
    // Without a width, pixels have no frequency, so the value stays as it was; the negated test
    // covers a NaN width too.
    if (!(g.width() > 0.0f)) return start;
    return multiband_hz_at(g, multiband_x(g, std::max(start, floor_hz)) + dx);
  }
};

// The spectrum of one lane as a filled curve; true while it still shows anything above
// the floor (it is still falling, so the next frame differs).
bool draw_spectrum(Painter& p, Ui& ui, SpectrumDisplay& display, const MeterTap& tap, std::size_t lane,
                   const Rect& g, Rgba colour, std::uint8_t fill_alpha, std::uint8_t line_alpha) {
  const FreqAxis axis{g, kMultibandLowHz, kMultibandHighHz};
  // A frame after a long pause counts as at most 0.1 s, and a negative time step as none.
  const float dt = std::clamp(ui.delta_time(), 0.0f, 0.1f);
  const std::span<const float> bins = spectrum_view(display, tap.lane(lane), tap.sample_rate.load(), axis,
                                                    multiband_spectrum_points(g), dt, 4.5f);
  // Two separate questions are asked of the bins: whether any reaches -120 dB, which decides if a
  // curve is drawn, and whether any lies above the floor, which becomes the result. NaN bins
  // answer no to both.
  bool shown = false;
  bool above_floor = false;
  for (float v : bins) {
    shown = shown || v >= -120.0f;
    above_floor = above_floor || v > kSpectrumFloorDb;
  }
  if (shown) {
    const std::vector<Vec2> pts = curve_points(bins, g, -84.0f, -6.0f);
    fill_under_curve(p, pts, g.bottom, at_alpha(colour, fill_alpha), at_alpha(colour, 2));
    p.polyline(pts, Stroke{1.2f, at_alpha(colour, line_alpha)});
  }
  return above_floor;
}

}  // namespace

float multiband_x(const Rect& g, double hz) {
  const FreqAxis axis{g, kMultibandLowHz, kMultibandHighHz};
  // The upper bound is never allowed under the lower one, since std::clamp requires that order and
  // an inverted rectangle would break it. Frequencies off the axis stop at the graph's edges, and
  // NaN lands where the lowest frequency does.
  return std::clamp(axis.x_of(std::isnan(hz) ? kMultibandLowHz : hz), g.left, std::max(g.left, g.right));
}

// Equal distances multiply the frequency by equal factors, so the middle of the graph gives the
// geometric mean of the two ends. The result isn't clamped: an x outside the graph gives a
// frequency beyond them.
double multiband_hz_at(const Rect& g, float x) {
  const double w = g.width();
  if (!(w > 0.0)) return kMultibandLowHz;
  return kMultibandLowHz * std::pow(kMultibandHighHz / kMultibandLowHz, (x - g.left) / w);
}

// Maps -60 dB to base and 0 dB to span pixels above it: -15 dB gives 45/60 = 0.75, which is 150
// pixels up on a span of 200. NaN sits at the base, and a negative span counts as 0.
float ThresholdScale::y(float db) const {
  const float t = std::isnan(db) ? 0.0f : std::clamp((db + 60.0f) / 60.0f, 0.0f, 1.0f);
  return base - t * std::max(span, 0.0f);
}

// Keeps 16 pixels free at the bottom and 30 at the top for the band names. In a graph from 0 to
// 300, -60 dB is at 284 and 0 dB at 30.
ThresholdScale multiband_threshold_scale(const Rect& g) { return {g.bottom - 16.0f, g.height() - 46.0f}; }

// Neighbouring bands meet at the same crossover x, so each line moves the end of one band and the
// start of the next. The outer bands run to the graph's edges.
float MultibandLayout::band_left(std::size_t k) const {
  const float e = k == 0 ? graph.left : k == 1 ? low_x : high_x;
  return std::max(e, graph.left);
}

float MultibandLayout::band_right(std::size_t k) const {
  const float e = k == 0 ? low_x : k == 1 ? high_x : graph.right;
  return std::min(e, graph.right);
}

MultibandLayout multiband_layout(const Rect& panel, double low_freq, double high_freq) {
  Painter none;
  const bool wide = panel.width() >= kWidePanelWidth;
  const PanelLayout l = fx_panel_layout(none, panel, wide ? 1 : 2);
  MultibandLayout out;
  out.graph = l.graph;
  out.band = l.band;
  out.knob = l.knob_size;
  out.row_height = l.row_height;
  out.wide = wide;
  const Rect& g = l.graph;
  out.low_x = multiband_x(g, low_freq);
  // The high line stands at the frequency multiband_high_crossover returns for the pair, not at
  // the raw parameter, so moving the low crossover can shift it as well.
  out.high_x = multiband_x(g, multiband_high_crossover(static_cast<float>(low_freq), static_cast<float>(high_freq)));
  const Rect& k = l.band;
  const float w = k.width();
  const float h = l.row_height;
  const float d = l.knob_size;
  // One row: each strip takes 27 percent and the shared knobs start at 82. A band 1000 wide has
  // strips at 0, 270 and 540, then shared knobs from 820 to 1000.
  if (wide) {
    for (std::size_t i = 0; i < 3; ++i) {
      const float fi = static_cast<float>(i);
      out.strips[i] = {k.left + 0.27f * fi * w, k.top + 8.0f, k.left + 0.27f * (fi + 1.0f) * w, k.top + 8.0f + h};
    }
    out.shared_left = k.left + 0.82f * w;
    out.shared_right = k.right;
    out.shared_y = k.top + 13.0f + d / 2.0f;
  } else {
    // Two rows: low and mid share the upper one, high takes the left half of the lower one, and
    // the shared knobs use 55 to 95 percent of the width beside it.
    out.strips[0] = {k.left, k.top + 8.0f, k.left + w / 2.0f, k.top + 8.0f + h};
    out.strips[1] = {k.left + w / 2.0f, k.top + 8.0f, k.right, k.top + 8.0f + h};
    out.strips[2] = {k.left, k.top + 8.0f + h, k.left + w / 2.0f, k.top + 8.0f + 2.0f * h};
    out.shared_left = k.left + 0.55f * w;
    out.shared_right = k.left + 0.95f * w;
    out.shared_y = k.top + 8.0f + h + 3.0f + 2.0f + d / 2.0f;
  }
  return out;
}

// One point for every two pixels, within limits: a width of 900 gives 450, 100 gives 64 and 2000
// gives 640.
std::size_t multiband_spectrum_points(const Rect& g) {
  const auto half = saturating_cast<std::size_t>(std::floor(g.width() / 2.0f));
  return std::clamp<std::size_t>(half, 64, 640);
}

std::string multiband_reduction_text(float reduction_db) {
  // Anything that would round to zero is written without a sign, which avoids "-0.0 dB"; NaN and
  // negative values end here too. A reduction of 3.24 becomes "-3.2 dB".
  if (!(reduction_db >= 0.05f)) return "0.0 dB";
  std::string out = "-";
  append_fixed(out, reduction_db, 1);
  out += " dB";
  return out;
}

void multiband_band_strip(EditorSurface& editor, Ui& ui, const Rect& strip, std::size_t band, float d,
                          Rgba colour) {
  // The range check has to come before band_param, which indexes the prefix table.
  if (strip.is_empty() || band >= kMultibandPrefixes.size()) return;
  Painter& p = ui.painter();
  p.rect_filled({strip.left + 6.0f, strip.top - 3.0f, strip.right - 6.0f, strip.top - 1.0f}, 1.0f,
                with_alpha(colour, 0.8f));
  // Knobs sit a third of the strip apart, up to 62 plus the knob size. With knobs of 40, a strip
  // of 270 spaces them by 90 and one of 400 by 102 instead of 133.
  const float s = std::min(strip.width() / 3.0f, 62.0f + d);
  const float cx = (strip.left + strip.right) / 2.0f;
  const float y = strip.top + 6.0f + d / 2.0f;
  const std::string ids[3] = {band_param(band, "_threshold_db"), band_param(band, "_ratio"),
                              band_param(band, "_gain_db")};
  constexpr std::string_view kCaptions[3] = {"THRESH", "RATIO", "GAIN"};
  for (std::size_t i = 0; i < 3; ++i) {
    param_knob(editor, ui, cx + (static_cast<float>(i) - 1.0f) * s, y, d, ids[i], kCaptions[i], colour);
  }
}

void multiband_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                     const MeterTap* tap, std::span<SpectrumDisplay, 2> spectra) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const bool grey = snapshot.dimmed;
  const std::string_view salt = snapshot.scope;
  const double low_freq = editor.get_param("low_freq");
  const double high_freq = editor.get_param("high_freq");

  // The same width test as in multiband_layout; if they differed, the knob box would be painted
  // for another number of rows than the knobs use.
  const bool wide = rect.width() >= kWidePanelWidth;
  fx_panel_layout(p, rect, wide ? 1 : 2);  // paints the knob box
  const MultibandLayout layout = multiband_layout(rect, low_freq, high_freq);
  const Rect& g = layout.graph;
  const ThresholdScale scale = multiband_threshold_scale(g);

  if (!g.is_empty()) {
    paint_graph_bg(p, g);
    Painter gp = p.with_clip(g.shrink(1.0f));
    const FreqAxis axis{g, kMultibandLowHz, kMultibandHighHz};
    paint_freq_grid(axis, gp);
    for (std::size_t k = 0; k < 3; ++k) {
      const Rect column{layout.band_left(k), g.top, layout.band_right(k), g.bottom};
      if (!column.is_empty()) gp.rect_filled(column, 0.0f, at_alpha(kMultibandColours[k], grey ? 5 : 15));
    }
    // The spectra need the compressor's two signal lanes; a smaller tap has none.
    if (tap != nullptr && tap->lane_count() > kOutputLane) {
      const bool in_falling = draw_spectrum(gp, ui, spectra[0], *tap, kMultibandPanelInputLane, g, fx_colour::kLaneIn, 35, 127);
      const bool out_falling = draw_spectrum(gp, ui, spectra[1], *tap, kOutputLane, g, kOutputSpectrum, 25, 216);
      // Both curves are drawn before this test; calling draw_spectrum inside the condition would
      // skip the output curve whenever the input's was still falling. The repaint lets them sink
      // to the floor without any user input.
      if (in_falling || out_falling) ui.request_repaint();
    }

    for (std::size_t k = 0; k < 3; ++k) {
      const Rgba c = grey ? kMultibandPanelDimmed : kMultibandColours[k];
      const float a = layout.band_left(k);
      const float b = layout.band_right(k);
      float gr = 0.0f;
      float level = kNoLevel;
      if (tap != nullptr) {
        // Readouts 0 to 2 are the bands' reductions and 3 to 5 their levels. Unusable values
        // become no reduction and -120 dB, which draws no level bar.
        const float v = tap->level(k);
        gr = std::isfinite(v) && v > 0.0f ? v : 0.0f;
        const float l = tap->level(3 + k);
        level = std::isfinite(l) ? l : kNoLevel;
      }
      // Full scale reaches half the graph's height: 12 dB of 24 in a graph 300 high gives a bar of
      // 75 pixels. Bars of half a pixel or less are left out.
      const float r = std::clamp(gr / kReductionFullScaleDb, 0.0f, 1.0f) * g.height() / 2.0f;
      if (r > 0.5f) gp.rect_filled({a + 3.0f, g.top + 20.0f, b - 3.0f, g.top + 20.0f + r}, 2.0f, at_alpha(fx_colour::kLaneGr, 140));
      const std::string name = k == 0 ? "LOW" : k == 1 ? "MID" : "HIGH";
      label_at(gp, a + 8.0f, g.top + 10.0f, Align2::left_centre(), name, c);
      mono_text(gp, {b - 8.0f, g.top + 10.0f}, Align2::right_centre(), multiband_reduction_text(gr), 9.5f,
                gr > 0.05f ? fx_colour::kLaneGr : fx_colour::kCaption);

      // A graph too low for the scale still shows the band's name and reduction, which were drawn
      // above; only threshold and level are skipped.
      if (!scale.usable()) continue;
      const std::string id = band_param(k, "_threshold_db");
      const float v = static_cast<float>(editor.get_param(id));
      const float yt = scale.y(v);
      bool active = false;
      const Rect strip{a + 8.0f, yt - 6.0f, b - 8.0f, yt + 6.0f};
      if (!strip.is_empty()) {
        const Response resp = ui.interact(strip, ui.make_id("grab", salt, id), Sense::click_and_drag());
        // The ends and span match ThresholdScale, so the drag and the line use one scale. The line
        // below is drawn from the value read before the edit.
        param_drag(editor, ui, resp, id, ValueAxisDrag{0.0, -60.0, scale.span, 0.25});
        active = resp.hovered || resp.dragged;
        if (active) ui.set_cursor(CursorShape::ResizeVertical);
      }
      gp.line_segment({a + 4.0f, yt}, {b - 4.0f, yt}, active ? Stroke{2.0f, kMultibandPanelWhite} : Stroke{1.5f, c});
      mono_text(gp, {(a + b) / 2.0f, yt - 8.0f}, Align2::centre_centre(), format_value_by_kind(UnitKind::Db, v), 9.0f, c);
      if (ctx.live && level > -60.0f) {
        const Rect bar{b - 9.0f, scale.y(level), b - 5.0f, g.bottom - 16.0f};
        // The level bar is stronger while the level exceeds the band's threshold: at a threshold
        // of -20 dB, a level of -12 gets 242 and -30 gets 102.
        if (!bar.is_empty()) gp.rect_filled(bar, 1.0f, at_alpha(c, v < level ? 242 : 102));
      }
    }

    struct Crossover {
      std::string_view id;
      double value;
      float x;
      double floor_hz;
    };
    const Crossover crossovers[2] = {
        {"low_freq", low_freq, layout.low_x, 0.0},
        {"high_freq", high_freq, layout.high_x, 1.5 * low_freq},
    };
    for (const Crossover& x : crossovers) {
      const Response resp =
          ui.interact({x.x - 6.0f, g.top, x.x + 6.0f, g.bottom}, ui.make_id("grab", salt, x.id), Sense::click_and_drag());
      param_drag(editor, ui, resp, x.id, CrossoverDrag{g, x.floor_hz});
      const bool active = resp.hovered || resp.dragged;
      if (active) ui.set_cursor(CursorShape::ResizeHorizontal);
      gp.line_segment({x.x, g.top}, {x.x, g.bottom}, active ? Stroke{2.0f, kMultibandPanelWhite} : Stroke{1.0f, fx_colour::kSecondary});
      const Rect chip{x.x - 27.0f, g.bottom - 33.5f, x.x + 27.0f, g.bottom - 18.5f};
      gp.rect(chip, 3.0f, kChipFill, Stroke{1.0f, fx_colour::kInnerBorder}, StrokeAlign::Inside);
      mono_text(gp, {x.x, g.bottom - 26.0f}, Align2::centre_centre(), format_hz(x.value), 8.5f, fx_colour::kPrimary);
    }
    paint_well(p, g);
  }

  // Strips are drawn even when the graph is empty; multiband_band_strip itself returns on an empty
  // strip.
  const float d = layout.knob;
  for (std::size_t k = 0; k < 3; ++k) {
    multiband_band_strip(editor, ui, layout.strips[k], k, d, grey ? kMultibandPanelDimmed : kMultibandColours[k]);
  }
  const float span = layout.shared_right - layout.shared_left;
  if (!layout.band.is_empty() && span > 0.0f) {
    // The pair sits half a spacing to either side of the centre: a span of 180 with knobs of 40
    // gives a spacing of 90, so they stand at a quarter and three quarters of the span.
    const float s = std::min(span / 2.0f, 62.0f + d);
    const float cx = (layout.shared_left + layout.shared_right) / 2.0f;
    param_knob(editor, ui, cx - s / 2.0f, layout.shared_y, d, "attack_ms", "ATTACK", fx_colour::kSecondary);
    param_knob(editor, ui, cx + s / 2.0f, layout.shared_y, d, "release_ms", "RELEASE", fx_colour::kSecondary);
  }
}

}  // namespace brovane
