/*
 * Draws the synthesizer editor: three boxes for oscillator, envelope and filter above one row of
 * knobs. synth_panel takes the geometry from fx_panel_layout and synth_boxes, and each box reads
 * its parameters from the editor on every draw, so a knob turn shows up in the curves without any
 * stored copy. The meter tap adds live data: level 0 is the voice count, level 1 the envelope
 * meter, and lane 0 the samples of the trace. Edits go back to the editor through the wave
 * selector, the filter handle and the knobs.
 */
#include "panels/devices/instruments/synth_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "engine/dsp/tap.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

namespace {

// Has to stay the logarithm of kSynthAxisHighHz / kSynthAxisLowHz, or the filter handle drifts
// away from the curve, which is placed by FreqAxis.
constexpr double kSynthPanelAxisSpan = 6.502290170873972;  // ln(20000 / 30)
// The three trace sizes belong together: the latest start is sample 1023 and 959 more are drawn
// after it, so the last index is 1982, inside the 2048 read.
constexpr std::size_t kTraceRead = 2048;
constexpr std::size_t kTraceSearch = 1024;
constexpr std::size_t kTracePoints = 960;
// Peak below which the live trace is dropped for the drawn waveform; it also keeps the trace's
// divisor away from zero.
constexpr float kSilence = 1e-4f;
// Share of the plot height used on each side of the centre line, so a full wave covers 84 % of it.
constexpr float kWaveHeight = 0.42f;
constexpr int kCurveSegments = 24;
constexpr Rgba kSynthPanelWhite = Rgba::hex(0xffffff);
constexpr Rgba kZeroDbLine = Rgba::hex(0x3a3e45);
constexpr Rgba kMeterTrack = Rgba::hex(0x2a2e33);

struct SynthPanelKnobEntry {
  std::string_view id;
  std::string_view caption;
};
// "cutoff" and "resonance" are also edited by the handle in the filter box; both ways write the
// same parameters.
constexpr std::array<SynthPanelKnobEntry, 7> kSynthPanelKnobs = {{
    {"attack_ms", "ATTACK"},
    {"decay_ms", "DECAY"},
    {"sustain", "SUSTAIN"},
    {"release_ms", "RELEASE"},
    {"cutoff", "CUTOFF"},
    {"resonance", "RESONANCE"},
    {"gain_db", "LEVEL"},
}};

// Both lists follow the numbering of the "wave" parameter, which is also the case order in
// wave_value.
constexpr std::array<std::string_view, 4> kLongWaves = {"Saw", "Square", "Sine", "Triangle"};
constexpr std::array<std::string_view, 4> kShortWaves = {"Saw", "Sq", "Sin", "Tri"};

// One cycle over a phase q from 0 up to 1, with results from -1 to 1. At q = 0.25 the saw gives
// -0.5, the square 1, the sine 1 and the triangle 0. The triangle starts at its top, and shape 0
// falls to the default case.
float wave_value(int shape, float q) {
  switch (shape) {
    case 1:
      return q < 0.5f ? 1.0f : -1.0f;
    case 2:
      return std::sin(2.0f * std::numbers::pi_v<float> * q);
    case 3:
      return std::fabs(q - 0.5f) * 4.0f - 1.0f;
    default:
      return 2.0f * q - 1.0f;
  }
}

// Two cycles of the waveform across the plot, floor(width / 1.5) + 1 points; none when
// the plot is too narrow for a single step.
std::vector<Vec2> static_wave(const Rect& o, float ym, int shape) {
  const float steps = std::floor(o.width() / 1.5f);
  // Written as a negated test so that a NaN width is turned away too, and so that n is at least 1
  // for the division below.
  if (!(steps >= 1.0f)) return {};
  const auto n = static_cast<std::size_t>(steps);
  std::vector<Vec2> pts(n + 1);
  for (std::size_t j = 0; j <= n; ++j) {
    const float e = static_cast<float>(j) / static_cast<float>(n);
    // The fractional part of 2e restarts the phase halfway across. A 300 px plot has 200 steps,
    // and point 50 has e = 0.25 and a phase of 0.5.
    const float q = 2.0f * e - std::floor(2.0f * e);
    pts[j] = {o.left + e * o.width(), ym - kWaveHeight * o.height() * wave_value(shape, q)};
  }
  return pts;
}

// Shows either the waveform as a filled shape or, while voices sound, the recent samples as a
// bright trace over a faint waveform. y0 and y1 are the graph's top and bottom, from which title,
// plot and selector are placed. Everything but the background and the final frame goes through the
// clipped painter c.
void draw_oscillator(EditorSurface& editor, Ui& ui, const Rect& b, float y0, float y1, Rgba accent, bool live,
                     const MeterTap* tap) {
  Painter& p = ui.painter();
  paint_graph_bg(p, b);
  Painter c = p.with_clip(b.shrink(1.0f));
  const Rect o{b.left + 10.0f, y0 + 26.0f, b.right - 10.0f, y1 - 34.0f};
  const float ym = (o.top + o.bottom) / 2.0f;
  c.line_segment({b.left, ym}, {b.right, ym}, Stroke{1.0f, fx_colour::kStrongGrid});

  const float wave = static_cast<float>(editor.get_param("wave"));
  const int shape = static_cast<int>(std::clamp(std::round(wave), 0.0f, 3.0f));
  const std::vector<Vec2> pts = static_wave(o, ym, shape);
  const float voices = tap != nullptr ? finite_or_zero(tap->level(0)) : 0.0f;

  bool traced = false;
  if (tap != nullptr && live && voices > 0.5f && tap->lane_count() > 0) {
    std::vector<float> samples = tap_read_last(tap->lane(0), kTraceRead);
    // Has to run before the samples are plotted, because it also replaces non-finite ones with 0
    // in place.
    const SynthTraceStart start = synth_trace_start(samples);
    if (start.peak > kSilence) {
      traced = true;
      if (!pts.empty()) c.polyline(pts, Stroke{1.0f, with_alpha(accent, 0.3f)});
      std::vector<Vec2> trace(kTracePoints);
      for (std::size_t i = 0; i < kTracePoints; ++i) {
        const float x = o.left + o.width() * static_cast<float>(i) / static_cast<float>(kTracePoints - 1);
        // Dividing by the peak makes quiet and loud notes equally tall. The peak comes from the
        // whole read, so no drawn point leaves the ±1 range.
        trace[i] = {x, ym - kWaveHeight * o.height() * samples[start.first + i] / start.peak};
      }
      c.polyline(trace, Stroke{1.5f, mix_colour(accent, kSynthPanelWhite, 0.2f)});
    }
  }
  if (!traced && !pts.empty()) {
    std::vector<Vec2> base(pts.size());
    for (std::size_t j = 0; j < pts.size(); ++j) base[j] = {pts[j].x, ym};
    fill_between_curves(c, pts, base, with_alpha(accent, 0.14f));
    c.polyline(pts, Stroke{2.0f, accent});
  }

  const Rect title = label_at(c, b.left + 8.0f, y0 + 10.0f, Align2::left_centre(),
                              traced ? "OSC \u00b7 LIVE" : "OSCILLATOR", fx_colour::kCaption);
  std::string count = fixed_text(voices, 0);
  count += " / 16 voices";
  const float v = measure_text(c, count, FontFamily::Monospace, 9.0f, 0.0f);
  // The voice count is left out when it would come closer than 14 px to the title, whose width
  // depends on the LIVE state.
  if (b.right - 8.0f >= title.right + 14.0f + v) {
    mono_text(c, {b.right - 8.0f, y0 + 10.0f}, Align2::right_centre(), count, 9.0f,
              voices > 0.5f ? fx_colour::kPrimary : fx_colour::kCaption);
  }

  const Rect seg{b.left + 8.0f, y1 - 28.0f, b.right - 8.0f, y1 - 8.0f};
  const std::span<const std::string_view> labels = b.width() > 230.0f ? kLongWaves : kShortWaves;
  const float rounded = std::round(wave);
  // NaN and negative values select the first wave, and the cap keeps the cast in range.
  const std::size_t selected = rounded > 0.0f ? static_cast<std::size_t>(std::min(rounded, 1e6f)) : 0;
  if (!seg.is_empty()) {
    // Same context and id as the outer Ui but with the clipped painter, so the selector cannot
    // draw over the box's edge.
    Ui boxed(ui.context(), ui.id(), ui.rect(), c);
    if (const auto clicked = segmented_row(boxed, seg, ui.make_id("seg", "plugin", "wave"), labels, selected, accent)) {
      edit_param(editor, "wave", static_cast<double>(*clicked), false);
    }
  }
  paint_well(p, b);
}

// Draws the envelope with its stages in proportion to their times, fitted to the box. Sustain has
// no time of its own and gets an invented plateau. The level meter at the right edge appears only
// when live, and stays empty without a tap.
void draw_envelope(EditorSurface& editor, Painter& p, const Rect& b, float y0, float y1, Rgba accent, bool live,
                   const MeterTap* tap) {
  paint_graph_bg(p, b);
  Painter c = p.with_clip(b.shrink(1.0f));
  const Rect e{b.left + 12.0f, y0 + 28.0f, b.right - 12.0f, y1 - 20.0f};
  const float a = static_cast<float>(editor.get_param("attack_ms"));
  const float d = static_cast<float>(editor.get_param("decay_ms"));
  const float s = static_cast<float>(editor.get_param("sustain"));
  const float r = static_cast<float>(editor.get_param("release_ms"));
  // A quarter of the three times, but at least 50 ms, so very short envelopes still show a
  // sustain. With 10, 200 and 300 ms the plateau is 127.5 and the span 637.5; a 255 px plot then
  // gives 4, 80, 51 and 120 px to the stages.
  const float plateau = std::max(a + d + r, 200.0f) * 0.25f;
  const float span = a + d + plateau + r;
  auto at = [&](float t, float level) {
    return Vec2{e.left + e.width() * t / span, e.bottom - e.height() * level};
  };
  // A NaN time makes the span NaN and fails this test, so curve and letters are skipped while
  // meter and title are still drawn.
  if (span > 0.0f) {
    std::vector<Vec2> pts;
    pts.reserve(3 + 2 * kCurveSegments);
    pts.push_back(at(0.0f, 0.0f));
    pts.push_back(at(a, 1.0f));
    for (int i = 1; i <= kCurveSegments; ++i) {
      const float k = static_cast<float>(i) / kCurveSegments;
      // exp(-4) leaves about 2 % of the drop at the end of the decay, and the next straight piece
      // closes it. For a sustain of 0.5 the decay ends near 0.509.
      pts.push_back(at(a + d * k, s + (1.0f - s) * std::exp(-4.0f * k)));
    }
    pts.push_back(at(a + d + plateau, s));
    for (int i = 1; i <= kCurveSegments; ++i) {
      const float k = static_cast<float>(i) / kCurveSegments;
      // exp(-6.9) is about 0.001, so the release ends 60 dB under the sustain level.
      pts.push_back(at(a + d + plateau + r * k, s * std::exp(-6.9f * k)));
    }
    fill_under_curve(c, pts, e.bottom, with_alpha(accent, 0.22f), with_alpha(accent, 0.03f));
    c.polyline(pts, Stroke{2.0f, accent});

    const float ly = y1 - 9.0f;
    label_at(c, at(a / 2.0f, 0.0f).x, ly, Align2::centre_centre(), "A", fx_colour::kSecondary);
    label_at(c, at(a + d / 2.0f, 0.0f).x, ly, Align2::centre_centre(), "D", fx_colour::kSecondary);
    label_at(c, at(a + d + plateau / 2.0f, 0.0f).x, ly, Align2::centre_centre(), "S", fx_colour::kSecondary);
    label_at(c, at(a + d + plateau + r / 2.0f, 0.0f).x, ly, Align2::centre_centre(), "R", fx_colour::kSecondary);
    for (float t : {a, a + d, a + d + plateau}) {
      const float x = at(t, 0.0f).x;
      c.line_segment({x, e.top}, {x, e.bottom}, Stroke{1.0f, fx_colour::kStrongGrid});
    }
  }
  if (live) {
    // The strip lies in the 12 px margin right of the plot, clear of the curve.
    c.rect_filled({b.right - 9.0f, e.top, b.right - 5.0f, e.bottom}, 1.0f, kMeterTrack);
    const float level = tap != nullptr ? std::clamp(finite_or_zero(tap->level(1)), 0.0f, 1.0f) : 0.0f;
    c.rect_filled({b.right - 9.0f, e.bottom - e.height() * level, b.right - 5.0f, e.bottom}, 1.0f, accent);
  }
  label_at(c, b.left + 8.0f, y0 + 10.0f, Align2::left_centre(), "ENVELOPE", fx_colour::kCaption);
  paint_well(p, b);
}

// Draws the low-pass response and a handle that edits it. The curve is calculated at the given
// sample rate over the same frequency axis as the grid, so curve, grid and handle share one scale.
void draw_filter(EditorSurface& editor, Ui& ui, const Rect& b, float y0, float y1, double sample_rate,
                 const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  paint_graph_bg(p, b);
  Painter c = p.with_clip(b.shrink(1.0f));
  const FreqAxis axis{b, kSynthAxisLowHz, kSynthAxisHighHz};
  paint_freq_grid(axis, c);
  const float cutoff = static_cast<float>(editor.get_param("cutoff"));
  const float resonance = static_cast<float>(editor.get_param("resonance"));
  const float h = y1 - y0;
  // 0 dB lies at 40 % of the height, and 24 dB take 30 %. In a 200 px box 0 dB is at 80, +24 dB at
  // 20 and -24 dB at 140.
  const float zero_db = y0 + 0.4f * h;

  const float steps = std::floor(b.width() / 2.0f);
  std::vector<Vec2> pts;
  if (steps >= 1.0f) {
    const auto n = static_cast<std::size_t>(steps);
    std::vector<float> xs(n + 1);
    for (std::size_t j = 0; j <= n; ++j) xs[j] = b.left + b.width() * static_cast<float>(j) / static_cast<float>(n);
    const FilterSection section{cutoff, resonance, BiquadKind::LowPass, 0.0f};
    const std::vector<float> db = biquad_cascade_response({&section, 1}, sample_rate, xs, axis);
    pts.resize(n + 1);
    for (std::size_t j = 0; j <= n; ++j) {
      // The limits let the curve run out below the box, where the clip cuts it, while +30 dB still
      // stays 2.5 % under the top.
      pts[j] = {xs[j], zero_db - 0.3f * h * std::clamp(finite_or_zero(db[j]), -60.0f, 30.0f) / 24.0f};
    }
  }
  c.line_segment({b.left, zero_db}, {b.right, zero_db}, Stroke{1.0f, kZeroDbLine});
  if (!pts.empty()) {
    fill_under_curve(c, pts, y1, with_alpha(kSynthFilterLine, 0.18f), with_alpha(kSynthFilterLine, 0.02f));
    c.polyline(pts, Stroke{2.0f, kSynthFilterLine});
  }

  // One area, two drags: the cutoff along the axis, the resonance up and down.
  const Vec2 at = synth_handle_at(b, cutoff, resonance);
  // A resonance of 0 gives an infinite height and a negative one NaN; the handle is then neither
  // drawn nor draggable.
  if (std::isfinite(at.x) && std::isfinite(at.y)) {
    // Cut to the visible area, so a handle outside the clip cannot catch the pointer.
    const Rect square = Rect{at.x - 9.0f, at.y - 9.0f, at.x + 9.0f, at.y + 9.0f}.intersect(p.clip_rect());
    const Response cut = ui.interact(square, ui.make_id("grab", snapshot.scope, "cut"), Sense::drags());
    // A copy of the one pointer response under a second id, so a single gesture moves both
    // parameters and each drag has an id of its own.
    Response res = cut;
    res.id = ui.make_id("grab", snapshot.scope, "res");
    param_drag(editor, ui, cut, "cutoff", LogFreqAxisDrag{b.left, b.right, kSynthAxisLowHz, kSynthAxisHighHz});
    param_drag(editor, ui, res, "resonance", ExponentialDrag{0.012});
    const bool active = cut.hovered || cut.dragged;
    if (active) ui.set_cursor(CursorShape::Grab);
    // Filled with the background colour first, so the curve does not show through the ring.
    c.circle_filled(at, active ? 6.0f : 5.0f, fx_colour::kGraphBg);
    c.circle_stroke(at, active ? 6.0f : 5.0f, Stroke{2.0f, active ? kSynthPanelWhite : kSynthFilterLine});
  }
  label_at(c, b.left + 8.0f, y0 + 10.0f, Align2::left_centre(), "FILTER", fx_colour::kCaption);
  paint_well(p, b);
}

}  // namespace

// Splits the graph area into three equal boxes with 8 px between them; 616 px give three of 200
// px. The layout is asked for with the same row count of 1 as in synth_panel, which keeps the
// boxes in line with its graph. Without usable width all three come back empty, which is why the
// caller tests just one.
SynthBoxes synth_boxes(const Rect& panel) {
  Painter none;
  const Rect g = fx_panel_layout(none, panel, 1).graph;
  const float w = (g.width() - 16.0f) / 3.0f;
  if (g.is_empty() || !(w > 0.0f)) return {};
  auto box = [&](int k) {
    const float left = g.left + static_cast<float>(k) * (w + 8.0f);
    return Rect{left, g.top, left + w, g.bottom};
  };
  return {box(0), box(1), box(2)};
}

// Repeats draw_filter's vertical scale, so the two must change together. The resonance is read as
// a gain: 2 is about 6 dB and puts the handle 7.5 % of the height above the 0 dB line. The lower
// limit of 1 keeps the logarithm finite for a cutoff of 0.
Vec2 synth_handle_at(const Rect& b, double cutoff, double resonance) {
  const double h = b.height();
  const double zero_db = b.top + 0.4 * h;
  const double x = b.left + b.width() * std::log(std::max(cutoff, 1.0) / kSynthAxisLowHz) / kSynthPanelAxisSpan;
  const double y = zero_db - 0.3 * h * (20.0 * std::log10(resonance)) / 24.0;
  return {static_cast<float>(x), static_cast<float>(y)};
}

// Gives the same span that draw_envelope works out for its time axis, so keep both formulas equal.
// Times adding up to 100 ms give 150, since the plateau does not go below 50.
double synth_envelope_span_ms(double attack, double decay, double release) {
  const double sum = attack + decay + release;
  return sum + std::max(sum, 200.0) * 0.25;
}

// Finds the first upward zero crossing, so the trace begins at a similar point of the wave on each
// draw instead of jumping sideways. For -0.2, 0, 0.3 the start is index 2. Without a crossing in
// the first 1024 samples, or with an empty span, the start keeps its default. The peak covers the
// full span.
SynthTraceStart synth_trace_start(std::span<float> v) {
  SynthTraceStart out;
  for (float& x : v) {
    if (!std::isfinite(x)) x = 0.0f;
    out.peak = std::max(out.peak, std::fabs(x));
  }
  const std::size_t end = std::min(kTraceSearch, v.size());
  for (std::size_t f = 1; f < end; ++f) {
    if (v[f - 1] <= 0.0f && v[f] > 0.0f) {
      out.first = f;
      break;
    }
  }
  return out;
}

void synth_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                 const MeterTap* tap) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const Rgba accent = snapshot.dimmed ? fx_colour::kCaption : kSynthAccent;
  // Without a musical context the filter curve is calculated for 48 kHz.
  const double rate = ctx.musical ? ctx.musical->sample_rate : 48000.0;

  const PanelLayout layout = fx_panel_layout(p, rect, 1);
  const SynthBoxes boxes = synth_boxes(rect);
  if (!boxes.osc.is_empty()) {
    const float y0 = layout.graph.top, y1 = layout.graph.bottom;
    draw_oscillator(editor, ui, boxes.osc, y0, y1, accent, ctx.live, tap);
    draw_envelope(editor, p, boxes.env, y0, y1, accent, ctx.live, tap);
    draw_filter(editor, ui, boxes.filter, y0, y1, rate, snapshot);
  }

  const Rect& k = layout.band;
  // The boxes are already painted here, so a panel with no room for the band loses just its knobs.
  if (k.is_empty()) return;
  const KnobRowPlace row = knob_row_place(k.left, k.right, kSynthPanelKnobs.size(), k.top, layout.knob_size, layout.row_height, 0);
  for (std::size_t i = 0; i < kSynthPanelKnobs.size(); ++i) {
    param_knob(editor, ui, row.x(i), row.y, layout.knob_size, kSynthPanelKnobs[i].id, kSynthPanelKnobs[i].caption, accent);
  }
}

}  // namespace brovane
