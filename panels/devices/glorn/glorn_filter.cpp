/*
 * Draws the ladder filter's response as a graph that doubles as a two-axis drag pad, with knobs
 * and switches below it. A frame first moves the smoothed cutoff and glow in the panel state, then
 * rebuilds the cached curve if its key changed, then takes input, and finally paints. Two sets of
 * values run side by side: the curve follows live engine values when there are any, while the
 * handle and readouts follow the parameters. The state persists between frames, so the smoothing
 * advances once per call and its speed depends on the frame rate.
 */
#include "panels/devices/glorn/glorn_filter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "engine/devices/glorn/glorn_params.hpp"
#include "panels/devices/glorn/glorn_controls.hpp"
#include "panels/devices/glorn/glorn_painters.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

namespace {

using namespace glorn_ui;

// Position in this array is the parameter value and also the slope index given to the response
// functions, so the order must not change.
constexpr std::string_view kGlornSlopeLabels[] = {"6", "12", "18", "24"};
constexpr std::string_view kGlornKeytrackLabels[] = {"0", "\u2153", "\u2154", "1"};
constexpr float kGlornGridHz[] = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
constexpr float kGlornGridDb[] = {12, 0, -12, -24, -36};

// Clamps before scaling, since converting an out-of-range double to a byte is undefined. The
// result is truncated: 0.22 gives 56.
std::uint8_t glorn_alpha(double fraction) {
  return static_cast<std::uint8_t>(std::clamp(fraction, 0.0, 1.0) * 255.0);
}

// The id must have a row in the table; the lookup result is dereferenced unchecked.
const ParamSpec& glorn_filter_row(std::string_view id) { return GLORN_PARAMS[*glorn_param_row(id)]; }

// Compact replacement for the segmented slope choice, used when the column is too narrow for four
// segments.
void glorn_slope_button(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                        std::uint64_t slope) {
  Painter& p = ui.painter();
  const Response resp = ui.interact(r, ui.make_id("qb_slope", snapshot.scope), Sense::clicks());
  p.rect_filled(r, 4.0f, resp.hovered ? kHeaderBand : kWell);
  p.rect_stroke(r, 4.0f, Stroke{1.0f, Rgba::hex(0xc14c2f)}, StrokeAlign::Inside);
  const float cy = (r.top + r.bottom) / 2.0f;
  p.circle_filled({r.left + 9.0f, cy}, 5.0f, at_alpha(kAccent, 63));
  p.circle_filled({r.left + 9.0f, cy}, 2.8f, kAccent);
  text_at(p, {r.left + 17.0f, cy}, Align2::left_centre(), std::string(kGlornSlopeLabels[std::min<std::uint64_t>(slope, 3)]) + " dB", 10.5f, kText);
  if (resp.hovered) ui.tooltip("Filter slope: click for the next (6, 12, 18, 24 dB per octave)");
  // Limiting to 3 before adding 1 makes an out-of-range index wrap like the last slope: 5 counts
  // as 3 and goes to 0, where 5 + 1 modulo 4 would have given 2.
  if (resp.clicked) glorn_write_param(editor, "slope", static_cast<double>((std::min<std::uint64_t>(slope, 3) + 1) % 4));
}

}  // namespace

std::uint64_t glorn_slope_index(double v) {
  // Written as a negated comparison so that NaN also lands on 0.
  if (!(v > 0.0)) return 0;
  const double r = std::round(v);
  // The literal rounds to 2^64 as a double, and casting that or more to 64 bits is undefined.
  // Large values therefore saturate; callers limit the result to 3 before indexing.
  if (r >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

// Logarithmic axis of three decades: 20 Hz is 0, 200 Hz a third, 20 kHz the full width. In a graph
// 312 px wide, 200 Hz lies at left + 106. The frequency is not clamped, so callers keep it
// positive and in range.
float glorn_graph_x(const Rect& g, float hz) {
  return g.left + 6.0f + (g.width() - 12.0f) * std::log10(hz / 20.0f) / 3.0f;
}

// Spans 72 dB from +24 at the top, with levels outside pinned to the edges. In a graph 160 px high
// a decibel is 2 px, so 0 dB lies at top + 56.
float glorn_graph_y(const Rect& g, float db) {
  return g.top + 8.0f + (g.height() - 16.0f) * (24.0f - std::clamp(db, -48.0f, 24.0f)) / 72.0f;
}

std::vector<Vec2> response_curve_points(std::span<const LadderPoint> pairs, const Rect& graph) {
  std::vector<Vec2> out;
  out.reserve(pairs.size());
  for (const LadderPoint& pt : pairs) out.push_back({glorn_graph_x(graph, pt.hz), glorn_graph_y(graph, pt.db)});
  return out;
}

// Dropping the low 8 bits of a float ignores tiny changes, so the curve is not recomputed for the
// last invisible steps of the cutoff glide. Just below 1000 Hz the remaining step is 1/64 Hz. A
// size that is negative, infinite or NaN counts as 0.
std::array<std::uint32_t, 6> glorn_curve_key(float cutoff, float resonance, std::uint64_t slope, float bass_comp,
                                             float width, float height) {
  auto whole = [](float v) { return v > 0.0f && std::isfinite(v) ? static_cast<std::uint32_t>(v) : 0u; };
  return {std::bit_cast<std::uint32_t>(cutoff) >> 8, std::bit_cast<std::uint32_t>(resonance) >> 8,
          static_cast<std::uint32_t>(slope), std::bit_cast<std::uint32_t>(bass_comp), whole(width), whole(height)};
}

Rect glorn_filter_graph(const Rect& inner, bool expanded) {
  // The strip left below the graph must hold the controls: the expanded column reaches 102 px
  // below the graph, inside its 112.
  return {inner.left, inner.top, inner.right, inner.bottom - (expanded ? 112.0f : 70.0f)};
}

void glorn_filter_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                          GlornPanelState& state, const GlornLive& live, bool expanded) {
  Painter& p = ui.painter();
  const Rect inner = glorn_section_frame(p, r, "LADDER FILTER", kAccent);
  const Rect g = glorn_filter_graph(inner, expanded);
  const float W = g.width(), H = g.height();
  GlornFilterView& view = state.filter;
  const bool is_live = live.live();

  // Displayed cutoff, glow and the curve's resonance.
  const double cutoff_param = editor.get_param("cutoff");
  const float live_cutoff = live.slot(4);
  // A live cutoff of 0 or less is ignored in favour of the parameter, which keeps the ratio in the
  // glide below usable.
  const float target = is_live && live_cutoff > 0.0f ? live_cutoff : static_cast<float>(cutoff_param);
  if (view.displayed_cutoff > 0.0f && std::isfinite(view.displayed_cutoff)) {
    // Covers 45% of the remaining distance on a logarithmic scale, so the glide looks even on the
    // graph. From 100 Hz towards 1600 Hz the first frame reaches about 348 Hz.
    view.displayed_cutoff = view.displayed_cutoff * std::pow(target / view.displayed_cutoff, 0.45f);
  } else {
    // With no usable previous value, as when it is 0 or NaN, the display jumps straight to the
    // target.
    view.displayed_cutoff = target;
  }
  const float shown_cutoff = std::isfinite(view.displayed_cutoff) ? std::clamp(view.displayed_cutoff, 20.0f, 20000.0f) : 20.0f;
  if (is_live) {
    const float decayed = view.glow * 0.9f;
    // Rises at once with the live level and falls by a tenth per frame. A NaN left in the state is
    // replaced by the live level instead of being carried on.
    view.glow = std::isnan(decayed) ? live.slot(3) : std::max(live.slot(3), decayed);
  } else {
    view.glow *= 0.85f;
  }
  const float glow = std::isfinite(view.glow) ? std::min(view.glow, 1.0f) : 0.0f;
  const float curve_res = is_live ? live.slot(17) : static_cast<float>(editor.get_param("resonance"));
  const std::uint64_t slope_now = glorn_slope_index(editor.get_param("slope"));
  const auto bass = static_cast<float>(editor.get_param("bass_comp"));

  const auto key = glorn_curve_key(shown_cutoff, curve_res, slope_now, bass, W, H);
  // Besides saving work, this guarantees that a curve exists before it is dereferenced in the
  // drawing below.
  if (!view.curve || view.curve_key != key) {
    // Resonance 0..1 becomes a ladder feedback of 0..4.5; the handle's level further down uses the
    // same factor, so both describe the same filter.
    view.curve = ladder_response_curve(shown_cutoff, kGlornCurveRate, 4.5f * std::clamp(curve_res, 0.0f, 1.0f), bass,
                                       static_cast<std::size_t>(std::min<std::uint64_t>(slope_now, 3)));
    view.curve_key = key;
    ++view.curve_builds;
  }

  // Input first: the readouts and the handle show this frame's dragged values.
  const Response resp = ui.interact(g, ui.make_id("qb_graph", snapshot.scope), Sense::click_and_drag());
  // One drag on the graph changes both parameters, so each gets a copy of the response with its
  // own derived id.
  Response cutoff_resp = resp;
  cutoff_resp.id = resp.id.with("cutoff");
  Response res_resp = resp;
  res_resp.id = resp.id.with("resonance");
  const ParamSpec& cutoff_row = glorn_filter_row("cutoff");
  const double cutoff = param_drag(editor, ui, cutoff_resp, "cutoff",
                                   [&](const DragContext&, double start, float dx, float, bool shift) {
                                     if (!(W > 0.0f)) return start;
                                     const double pos = std::clamp(param_to_knob_position(cutoff_row, start) +
                                                                       dx / (shift ? 4.0 * W : W), 0.0, 1.0);
                                     // Turns a position back into hertz over the same three
                                     // decades as the graph: 0.5 is about 632 Hz, and a third of
                                     // the width is a factor of ten. Shift makes the movement four
                                     // times finer.
                                     return 20.0 * std::pow(1000.0, pos);
                                   });
  const double resonance = param_drag(editor, ui, res_resp, "resonance",
                                      [&](const DragContext&, double start, float, float dy, bool shift) {
                                        if (!(H > 0.0f)) return start;
                                        // Upward movement has a negative dy and raises resonance:
                                        // a quarter of the height adds 0.25, or 0.0625 with Shift.
                                        return std::clamp(start - dy / (shift ? 4.0 * H : H), 0.0, 1.0);
                                      });
  const bool active = resp.hovered || resp.dragged;

  // An empty graph skips the painting, but the knobs and switches below are still drawn and
  // usable.
  if (!g.is_empty()) {
    p.rect_filled(g, 6.0f, kWell);
    for (const float hz : kGlornGridHz) {
      const float x = glorn_graph_x(g, hz);
      p.line_segment({x, g.top + 4.0f}, {x, g.bottom - 4.0f}, Stroke{1.0f, Rgba::hex(0x1a1411)});
      if (expanded) {
        char text[16];
        if (hz < 1000.0f) {
          std::snprintf(text, sizeof text, "%d", static_cast<int>(hz));
        } else {
          std::snprintf(text, sizeof text, "%dk", static_cast<int>(hz / 1000.0f));
        }
        mono_text(p, {x + 3.0f, g.bottom - 9.0f}, Align2::left_centre(), text, 8.5f, kCaption);
      }
    }
    for (const float db : kGlornGridDb) {
      const float y = glorn_graph_y(g, db);
      // The 0 dB line gets a lighter colour as the reference level.
      p.line_segment({g.left + 4.0f, y}, {g.right - 4.0f, y}, Stroke{1.0f, Rgba::hex(db == 0.0f ? 0x2a211c : 0x1a1411)});
    }

    // Curve, fill and live line go through the clipped painter so that wide strokes do not cover
    // the frame; the handle and text use the full one and may reach over it.
    Painter clipped = p.with_clip(g.shrink(1.0f));
    const std::vector<Vec2> pts = response_curve_points(*view.curve, g);
    const std::size_t n = pts.size();
    std::vector<MeshVertex> verts;
    verts.reserve(2 * n);
    const std::uint8_t fill_alpha = glorn_alpha(0.5 * glow + 0.22);
    for (std::size_t k = 0; k < n; ++k) {
      // The fill shifts from red-orange towards amber along the curve, stopping just short of 60%
      // of the way. Lower vertices are transparent, so the colour fades out downwards.
      const double t = 0.6 * static_cast<double>(k) / static_cast<double>(n);
      const auto ch = [](double v) { return static_cast<std::uint8_t>(std::lround(v)); };
      verts.push_back({pts[k], Rgba::from_straight(ch(255 - 9 * t), ch(92 + 97 * t), ch(53 + 37 * t), fill_alpha)});
      verts.push_back({{pts[k].x, g.bottom - 2.0f}, Rgba::transparent()});
    }
    std::vector<std::uint32_t> idx;
    idx.reserve(6 * n);
    for (std::uint32_t k = 1; k < n; ++k) {
      idx.insert(idx.end(), {2 * k - 2, 2 * k - 1, 2 * k, 2 * k - 1, 2 * k, 2 * k + 1});
    }
    clipped.mesh(verts, idx);
    // The wide halo goes under the thin line; its alpha runs from 30 at no glow to 81 at full
    // glow.
    const std::uint8_t glow_alpha = glorn_alpha(0.2 * glow + 0.12);
    if (glow_alpha > 0) clipped.polyline(pts, Stroke{6.0f, at_alpha(kAccent, glow_alpha)});
    const double b = 0.4 * glow + 0.25;
    clipped.polyline(pts, Stroke{2.0f, Rgba{static_cast<std::uint8_t>(std::lround(255 - 9 * b)),
                                            static_cast<std::uint8_t>(std::lround(143 + 46 * b)),
                                            static_cast<std::uint8_t>(std::lround(63 + 27 * b)), 255}});
    // The live line appears once the smoothed cutoff is more than 2% from the parameter, so with
    // 1000 Hz set it shows below 980 or above 1020 Hz. Testing for a positive cutoff first avoids
    // dividing by zero.
    if (is_live && cutoff > 0.0 && std::fabs(view.displayed_cutoff / cutoff - 1.0) > 0.02) {
      const float x = glorn_graph_x(g, shown_cutoff);
      clipped.line_segment({x, g.top + 6.0f}, {x, g.bottom - 6.0f}, Stroke{1.0f, at_alpha(kAmber, 153)});
    }

    // The handle sits on the static curve at the parameter cutoff.
    const double handle_hz = std::clamp(std::isfinite(cutoff) ? cutoff : 20.0, 20.0, 20000.0);
    // Evaluates the response at the cutoff itself using parameter values. Modulation therefore
    // moves the curve but leaves the handle still under the pointer.
    const double handle_db = ladder_response_db(handle_hz, handle_hz, kGlornCurveRate,
                                                4.5 * std::clamp(editor.get_param("resonance"), 0.0, 1.0),
                                                editor.get_param("bass_comp"),
                                                static_cast<std::size_t>(std::min<std::uint64_t>(slope_now, 3)));
    const Vec2 h{glorn_graph_x(g, static_cast<float>(handle_hz)), glorn_graph_y(g, static_cast<float>(handle_db))};
    p.circle_filled(h, active ? 11.0f : 9.0f, at_alpha(kAccent, 63));
    p.circle_filled(h, 5.5f, active ? kWhite : kAmber);
    p.circle_stroke(h, 5.5f, Stroke{1.2f, kOuterEdge});

    mono_text(p, {inner.left + 10.0f, inner.top + 14.0f}, Align2::left_centre(), glorn_value_text(cutoff_row, cutoff),
              expanded ? 16.0f : 13.0f, kText);
    const bool self_osc = resonance >= kGlornSelfOscillation;
    char line[96];
    // The label is copied into a std::string because %s needs a terminated string; the temporary
    // lives until the call has finished.
    std::snprintf(line, sizeof line, "res %d%%  \u00b7  %s dB%s", static_cast<int>(std::lround(100.0 * std::clamp(resonance, 0.0, 1.0))),
                  std::string(kGlornSlopeLabels[std::min<std::uint64_t>(slope_now, 3)]).c_str(),
                  self_osc ? "  \u00b7  self-oscillating" : "");
    mono_text(p, {inner.left + 10.0f, inner.top + 14.0f + (expanded ? 18.0f : 15.0f)}, Align2::left_centre(), line,
              10.0f, self_osc ? kAmber : kDim);
    const double drive = editor.get_param("drive");
    if (drive > 0.02) {
      // The colour stops at full drive while the printed percentage uses the unlimited value. At
      // 0.5 the text is about (212, 122, 96), midway between grey and red-orange.
      const double d = std::min(drive, 1.0);
      const Rgba colour{static_cast<std::uint8_t>(std::lround(168 + 87 * d)),
                        static_cast<std::uint8_t>(std::lround(152 - 60 * d)),
                        static_cast<std::uint8_t>(std::lround(138 - 85 * d)), 255};
      label_at(p, inner.right - 10.0f, inner.top + 14.0f, Align2::right_centre(),
               "DRIVE " + std::to_string(std::lround(100.0 * drive)), colour);
    }
    p.rect_stroke(g, 6.0f, Stroke{1.0f, kOutline}, StrokeAlign::Inside);
    if (resp.hovered) ui.tooltip("Drag across for cutoff, up and down for resonance \u00b7 Shift for fine");
  }

  if (!expanded) {
    const float row = g.bottom + 30.0f;
    const float c = W / 5.0f;
    const struct {
      std::string_view id, label;
    } knobs[] = {{"cutoff", "CUTOFF"}, {"resonance", "RES"}, {"env_amount", "ENV"}, {"drive", "DRIVE"}};
    for (std::size_t i = 0; i < 4; ++i) {
      glorn_knob(editor, ui, g.left + (static_cast<float>(i) + 0.5f) * c, row, 38.0f, snapshot, knobs[i].id,
                 knobs[i].label, kAccent);
    }
    const Rect slope_rect{g.left + 4.0f * c + 4.0f, row - 11.0f, g.left + 5.0f * c, row + 11.0f};
    // The slope control takes the fifth column less 4 px, so the segments appear from a graph
    // width of about 570 px.
    if (slope_rect.width() >= 110.0f) {
      glorn_segmented(editor, ui, slope_rect, snapshot, "slope", kGlornSlopeLabels, kAccent);
    } else {
      glorn_slope_button(editor, ui, slope_rect, snapshot, slope_now);
    }
    return;
  }

  const float yk = g.bottom + 40.0f;
  // Knobs share the left 68% of the width and the switches take the rest; at 500 px a knob column
  // is 68 px and the switches start 348 px in.
  const float c = 0.68f * W / 5.0f;
  const struct {
    std::string_view id, label;
    float size;
  } knobs[] = {{"cutoff", "CUTOFF", 54}, {"resonance", "RESONANCE", 54}, {"env_amount", "ENV AMT", 40},
               {"drive", "DRIVE", 40},   {"filter_velocity", "VEL", 40}};
  for (std::size_t i = 0; i < 5; ++i) {
    std::optional<float> marker;
    // The dot on the cutoff knob uses the smoothed value, so it moves together with the curve.
    if (i == 0 && is_live) marker = static_cast<float>(param_to_knob_position(cutoff_row, shown_cutoff));
    // The smaller knobs are centred 6 px lower than the two large ones.
    glorn_knob(editor, ui, g.left + (static_cast<float>(i) + 0.5f) * c, knobs[i].size > 50.0f ? yk : yk + 6.0f,
               knobs[i].size, snapshot, knobs[i].id, knobs[i].label, i < 2 ? kAccent : kOrange, marker);
  }
  const float xr = g.left + 0.68f * W + 8.0f;
  label_at(p, xr, yk - 30.0f, Align2::left_centre(), "SLOPE dB/OCT", kCaption);
  glorn_segmented(editor, ui, {xr, yk - 22.0f, inner.right, yk - 2.0f}, snapshot, "slope", kGlornSlopeLabels, kAccent);
  label_at(p, xr, yk + 8.0f, Align2::left_centre(), "KEY TRACK", kCaption);
  glorn_segmented(editor, ui, {xr, yk + 16.0f, inner.right, yk + 36.0f}, snapshot, "keytrack", kGlornKeytrackLabels,
                  kAccent);
  // The same parameter feeds the curve and its key, so switching it rebuilds the curve on a later
  // frame.
  glorn_lamp_switch(editor, ui, {xr, yk + 42.0f, inner.right, yk + 62.0f}, snapshot, "bass_comp", "KEEP BASS", kAmber);
}

}  // namespace brovane
