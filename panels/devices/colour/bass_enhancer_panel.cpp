/*
 * Paints one frame of an editor with a log frequency graph, a meter column and a row of knobs, in
 * that order. Geometry comes from one pure layout function, and parameter values are read once at
 * the top, so a change made by a control during the frame shows in the next one. Audio data
 * arrives through the view's meter tap, which may be null; the graph then has bars but no spectra,
 * and the meter falls to its floor. What lasts between frames is kept in the view state (spectrum
 * smoothing, held meter level, started flag) and in the shared curve cache.
 */
#include "panels/devices/colour/bass_enhancer_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/devices/colour/bassenh/bassenh_partials.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/colour/curve_cache.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/spectrum_view.hpp"

namespace brovane {
namespace {

// The two ends of the frequency axis; x_of, the grid, the spectra and the crossover drag share
// them, so that they agree on where a frequency lies.
constexpr double kLowHz = 20.0;
constexpr double kHighHz = 2000.0;
// Fraction of the width, not a screen x: 150 / 20 = 7.5 over 2000 / 20 = 100. It has to be worked
// out again if either end of the axis changes.
constexpr float kPhoneAt = 0.43753064f;  // ln 7.5 / ln 100: 150 Hz
constexpr Rgba kWhite = Rgba::hex(0xffffff);
constexpr Rgba kTagFill = Rgba::hex(0x2a2e33);

}  // namespace

float BassEnhancerLayout::x_of(double f) const {
  return main.left + static_cast<float>(std::log(std::max(f, 1.0) / kLowHz) / std::log(kHighHz / kLowHz)) * width;
}

// Works on a Painter of its own, so the geometry can be had without the panel's one. The right 40
// points go to the meter, after a gap of 8; the plot starts 21 points down to leave a row for the
// legend.
BassEnhancerLayout bass_enhancer_layout(const Rect& panel) {
  Painter none;
  const PanelLayout f = fx_panel_layout(none, panel, 1);
  BassEnhancerLayout l;
  l.graph = f.graph;
  l.band = f.band;
  l.knob = f.knob_size;
  const Rect& g = f.graph;
  l.main = {g.left, g.top, g.right - 48.0f, g.bottom};
  l.width = g.right - 48.0f - g.left;
  l.plot = {g.left, g.top + 21.0f, g.right - 48.0f, g.bottom};
  l.meter = {g.right - 40.0f, g.top, g.right, g.bottom};
  l.bar = {g.right - 26.0f, g.top + 22.0f, g.right - 14.0f, g.bottom - 20.0f};
  return l;
}

// Works in dB and per call, so the fall is counted in frames: held -10 with level -60 gives -14,
// then about -17.7. A non-finite level counts as silence at -140, and a non-finite held value
// restarts at -90, so one bad sample can't stick in the view state.
float bass_meter_step(float held, float level) {
  if (!std::isfinite(level)) level = -140.0f;
  if (!std::isfinite(held)) held = -90.0f;
  return level > held ? level : held + (level - held) * 0.08f;
}

void bass_enhancer_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                         EditorViewState& view) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const bool grey = snapshot.dimmed;
  const Rgba note = grey ? fx_colour::kCaption : kBassNote;
  const Rgba added = grey ? fx_colour::kCaption : kBassHarmonics;
  // Used only for the partials; 48 kHz stands in when there is no musical context.
  const double rate = ctx.musical ? ctx.musical->sample_rate : 48000.0;
  const float freq = static_cast<float>(editor.get_param("freq"));
  const float harmonics = static_cast<float>(editor.get_param("harmonics"));
  const float bass_db = static_cast<float>(editor.get_param("bass_db"));
  const MeterTap* tap = view.meter_tap.get();

  const PanelLayout frame = fx_panel_layout(p, rect, 1);
  const BassEnhancerLayout l = bass_enhancer_layout(rect);
  const Rect& m = l.main;
  const Rect& pl = l.plot;
  const float gx0 = l.graph.left, gy0 = l.graph.top, gy1 = l.graph.bottom;

  if (!m.is_empty()) {
    paint_graph_bg(p, m);
    // The clip stays one point inside the box; paint_well comes last and goes through p, outside
    // this clip, to finish the edge over the content.
    Painter c = p.with_clip(m.shrink(1.0f));
    c.line_segment({gx0, gy0 + 20.5f}, {m.right, gy0 + 20.5f}, Stroke{1.0f, fx_colour::kStrongGrid});
    const FreqAxis axis{pl, kLowHz, kHighHz};
    paint_freq_grid(axis, c);
    const float xf = l.x_of(freq);
    c.rect_filled({gx0, gy0 + 21.0f, xf, gy1}, 0.0f, at_alpha(note, 20));

    const float xp = gx0 + kPhoneAt * l.width;
    c.dashed_line({xp, gy0 + 39.0f}, {xp, gy1 - 16.0f}, Stroke{1.0f, fx_colour::kCaption}, 3.0f, 3.0f);
    label_at(c, xp + 5.0f, gy0 + 33.0f, Align2::left_centre(), "PHONE SPEAKERS PLAY FROM HERE \u2192",
             fx_colour::kCaption);

    // Lanes 1 and 2 are read below, hence at least three.
    if (tap != nullptr && tap->lane_count() >= 3 && !pl.is_empty()) {
      // One point per 3 of width, within 48..400: a width of 600 gives 200, a width of 90 gives
      // 48. The time step is capped at 0.1 s so that a long pause between frames doesn't count in
      // full.
      const auto n = static_cast<std::size_t>(std::clamp(std::floor(l.width / 3.0f), 48.0f, 400.0f));
      const float dt = std::min(ui.delta_time(), 0.1f);
      const float tap_rate = tap->sample_rate.load(std::memory_order_relaxed);
      const std::array<std::pair<std::size_t, Rgba>, 2> lanes = {{{1, fx_colour::kLaneOut}, {2, kBassHarmonics}}};
      for (std::size_t i = 0; i < lanes.size(); ++i) {
        const auto [lane, colour] = lanes[i];
        // The smoothing state goes by position i, not by lane number, so the order of the list
        // must stay the same from frame to frame.
        const std::span<const float> bins = spectrum_view(view.spectra[i], tap->lane(lane), tap_rate, axis, n, dt, 0.0f);
        // Below -120 dB throughout, the lane is neither drawn nor a reason to repaint, so silence
        // lets the redraws stop.
        if (std::none_of(bins.begin(), bins.end(), [](float v) { return v >= -120.0f; })) continue;
        ui.request_repaint();
        const std::vector<Vec2> pts = curve_points(bins, pl, -84.0f, 0.0f);
        fill_under_curve(c, pts, gy1, at_alpha(colour, 35), at_alpha(colour, 2));
        c.polyline(pts, Stroke{1.0f, at_alpha(colour, 153)});
      }
    }

    // The key must hold every value the builder reads, or old bars would stay on screen after a
    // change.
    const std::uint64_t key = curve_key_hash(
        {freq, harmonics, bass_db, static_cast<float>(rate), pl.left, pl.top, pl.width(), pl.height()});
    // The points hold Hz and dB, not screen positions; those are worked out below on each frame.
    // The number 30 keeps this entry apart from the retro cards, which use 20 to 25 with the scope
    // in the same table.
    const std::vector<Vec2> partials = cached_curve(id_hash_str_u8(snapshot.scope, 30), key, [&] {
      std::vector<Vec2> out;
      for (const BassPartial& b : bass_partials(static_cast<float>(rate), freq, bass_db, harmonics)) {
        out.push_back({b.hz, b.db});
      }
      return out;
    });
    for (std::size_t i = 0; i < partials.size(); ++i) {
      const float x = l.x_of(partials[i].x);
      const float level = partials[i].y;
      // Maps -54..0 dB to 0..1 between 16 points above the bottom and 43 below the top; -27 dB
      // gives a bar of half that height.
      const float t = std::clamp((level + 54.0f) / 54.0f, 0.0f, 1.0f);
      const float y = (gy1 - 16.0f) - t * (gy1 - gy0 - 59.0f);
      const Rgba colour = i == 0 ? note : added;
      // The second test matters when the graph is 59 points high or less: the scale is then zero
      // or negative and no bar fits. The label is drawn either way.
      if (level > -54.0f && y < gy1 - 16.0f) {
        c.rect_filled({x - 5.0f, y, x + 5.0f, gy1 - 16.0f}, 2.0f, at_alpha(colour, 114));
      }
      // Names come from the position, so the list has to start with the note: index 1 reads 2×,
      // index 2 reads 3×.
      const std::string label = i == 0 ? std::string("NOTE") : std::to_string(i + 1) + "\u00d7";
      // The label sits 9 points above its bar but no higher than 49 below the top, so on a tall
      // bar it moves inside instead of running into the legend.
      label_at(c, x, std::max(y - 9.0f, gy0 + 49.0f), Align2::centre_centre(), label, colour);
    }

    if (l.width > 0.0f) {
      // A grab area 12 points wide around a thin line, cut to the clip so it can't take the
      // pointer outside the graph.
      const Rect strip = Rect{xf - 6.0f, gy0 + 21.0f, xf + 6.0f, gy1}.intersect(c.clip_rect());
      const Response r = ui.interact(strip, ui.make_id("bxo"), Sense::drags());
      // The same ends and width as x_of, so the line stays under the pointer while it is dragged.
      param_drag(editor, ui, r, "freq", LogFreqAxisDrag{gx0, gx0 + l.width, kLowHz, kHighHz});
      const bool active = r.hovered || r.dragged;
      if (active) ui.set_cursor(CursorShape::ResizeHorizontal);
      c.line_segment({xf, gy0 + 21.0f}, {xf, gy1}, active ? Stroke{2.0f, kWhite} : Stroke{1.5f, note});
    }
    const Rect tag{xf - 28.0f, gy1 - 35.5f, xf + 28.0f, gy1 - 20.5f};
    c.rect_filled(tag, 3.0f, kTagFill);
    c.rect_stroke(tag, 3.0f, Stroke{1.0f, fx_colour::kInnerBorder}, StrokeAlign::Inside);
    mono_text(c, {xf, gy1 - 28.0f}, Align2::centre_centre(), format_hz(freq), 8.5f, fx_colour::kPrimary);

    // This is 8 points inside the graph's right edge. Each legend entry starts where the last one
    // ended, and the first that doesn't fit ends the row.
    const float limit = l.graph.right - 56.0f;
    Rect last = label_at(c, gx0 + 8.0f, gy0 + 10.0f, Align2::left_centre(), "LOW END", fx_colour::kCaption);
    const std::array<std::pair<std::string_view, Rgba>, 2> legend = {{{"BASS", note}, {"ADDED HARMONICS", added}}};
    float gap = 14.0f;
    for (const auto& [text, colour] : legend) {
      const float x = last.right + gap;
      if (x + measure_text(c, text, FontFamily::Proportional, kCaptionSize, kCaptionSpacing) > limit) break;
      last = label_at(c, x, gy0 + 10.0f, Align2::left_centre(), text, colour);
      gap = 12.0f;
    }
    paint_well(p, m);
  }

  // Meter column.
  float& held = view.display[kBassMeterSlot];
  // A held level of 0 would mean 0 dB, a full bar, so the first frame, known by the flag still
  // being 0, starts from -90 instead.
  if (view.display[kBassStartedSlot] == 0.0f) {
    held = -90.0f;
    view.display[kBassStartedSlot] = 1.0f;
  }
  // Amplitude to dB: 0.5 gives about -6. The floor of 1e-7 keeps the logarithm finite and makes
  // silence -140.
  const float level = tap != nullptr ? 20.0f * std::log10(std::max(finite_or_zero(tap->level(1)), 1e-7f)) : -90.0f;
  held = bass_meter_step(held, level);
  // Repaints go on only while the fall can be seen: from 0 dB into silence the seventh frame is at
  // about -62 and asks for no more.
  if (held > -60.0f) ui.request_repaint();
  const Rect& col = l.meter;
  if (!col.is_empty()) {
    paint_graph_bg(p, col);
    Painter c = p.with_clip(col.shrink(1.0f));
    const float gx1 = l.graph.right;
    label_at(c, gx1 - 20.0f, gy0 + 10.0f, Align2::centre_centre(), "ADDED", fx_colour::kCaption);
    const Rect& b = l.bar;
    if (!b.is_empty()) {
      c.rect_filled(b, 2.0f, fx_colour::kGraphBg);
      // The bar covers -48..0 dB, so -12 fills three quarters. Between -60 and -48 it is empty
      // while the number below still shows.
      const float t = std::clamp((held + 48.0f) / 48.0f, 0.0f, 1.0f);
      if (t > 0.0f) c.rect_filled({gx1 - 25.0f, (gy1 - 20.0f) - b.height() * t, gx1 - 15.0f, gy1 - 21.0f}, 1.0f, added);
      c.rect_stroke(b, 2.0f, Stroke{1.0f, fx_colour::kInnerBorder}, StrokeAlign::Inside);
    }
    std::string value = "\u2014";
    if (held > -60.0f) {
      value.clear();
      append_fixed(value, held, 0);
    }
    mono_text(c, {gx1 - 20.0f, gy1 - 9.0f}, Align2::centre_centre(), value, 8.5f, fx_colour::kSecondary);
    paint_well(p, col);
  }

  // Knobs.
  const Rect& k = frame.band;
  if (k.is_empty()) return;
  const float d = frame.knob_size;
  const float wk = k.width();
  param_knob(editor, ui, k.left + 0.16f * wk, k.top + 8.0f + d / 2.0f - 2.0f, 1.2f * d, "harmonics", "HARMONICS", added,
             knob_text_percent);
  const float s0 = k.left + 0.32f * wk;
  // The three small knobs share the rest of the row but move no further apart than 62 + 0.9 d:
  // with d = 40 the pitch stops at 98.
  const float pitch = std::min((k.right - s0) / 3.0f, 62.0f + 0.9f * d);
  const std::array<std::pair<std::string_view, std::string_view>, 3> small = {
      {{"freq", "FREQUENCY"}, {"bass_db", "ORIGINAL BASS"}, {"output_db", "OUTPUT"}}};
  for (std::size_t i = 0; i < small.size(); ++i) {
    // The centres are one pitch left of the middle of the remaining space, on it, and one pitch
    // right.
    param_knob(editor, ui, (s0 + k.right) / 2.0f - 1.5f * pitch + (static_cast<float>(i) + 0.5f) * pitch,
               k.top + 8.0f + 0.45f * d + 2.0f, 0.9f * d, small[i].first, small[i].second, note);
  }
}

}  // namespace brovane
