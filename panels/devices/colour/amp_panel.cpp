/*
 * Draws the amp device's panel: transfer curves of the gain stages on the left, the tone response
 * over a live spectrum on the right, and a band of knobs below. Each frame reads the parameters
 * from the editor and the levels from the meter tap, moves the held drive kept in the view state,
 * then lays out and paints. The small amp_ functions hold the arithmetic for layout, curves and
 * drive, and amp_panel joins them with the painter. Graphs are painted before the controls,
 * because in the narrow layout the model and cabinet controls lie on top of the tone graph.
 */
#include "panels/devices/colour/amp_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "engine/devices/colour/amp/amp_tone_stages.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "panels/editor_surface.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

// Spectrum bins below this level count as silence: when all are, the trace is skipped and asks for
// no further repaint.
constexpr float kSilentDb = -120.0f;
constexpr Rgba kStageFill = Rgba::premultiplied(19, 21, 23, 114);  // #2a2e33 at 0.45
constexpr Rgba kZeroLine = Rgba::hex(0x3a3e45);
constexpr Rgba kToneStack = Rgba::hex(0x4fb3c8);
constexpr std::size_t kCurvePoints = 121;
constexpr std::size_t kDrivePoints = 61;
constexpr double kToneLowHz = 30.0;
constexpr double kToneHighHz = 16000.0;

constexpr std::array<std::string_view, 3> kStageLabels = {"V1", "V2", "CLIP"};
// Indexed by model. A held drive of 0.4 gives V2 a drive of 1.0 on Crunch and 2.4 on High Gain.
constexpr std::array<float, 3> kSecondStageFactor = {1.0f, 2.5f, 6.0f};
constexpr std::array<std::string_view, 3> kWideModels = {"Clean", "Crunch", "High Gain"};
constexpr std::array<std::string_view, 3> kNarrowModels = {"Clean", "Crunch", "High"};

struct KnobEntry {
  std::string_view id;
  std::string_view caption;
};
// The ids are parameter ids, and amp_panel also reads each of them except level_db by name for its
// graphs, so a renamed id has to change in both places.
constexpr std::array<KnobEntry, 6> kKnobs = {{
    {"gain_db", "GAIN"},
    {"bass", "BASS"},
    {"mid", "MID"},
    {"treble", "TREBLE"},
    {"presence", "PRESENCE"},
    {"level_db", "LEVEL"},
}};

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The floor of 1e-7 keeps log10 away from zero and gives -140 dB, the same figure the panel uses
// when there is no tap. A NaN would pass through, so callers clean the level with finite_or first.
float level_db(float v) { return 20.0f * std::log10(std::max(v, 1e-7f)); }

Rgba bright(Rgba c) { return mix_colour(c, Rgba::hex(0xffffff), 0.3f); }

// Plots the stage's whole curve for inputs -3 to 3, then, when live, draws the part between -drive
// and +drive again, brighter and thicker. Both use the same mapping, so the highlight lies exactly
// on the curve. The drive must not exceed 3 or the highlight would leave the axes; amp_stage_drive
// caps it there.
void draw_stage(Painter& p, const Rect& box, std::size_t stage, float drive, bool live, Rgba accent) {
  p.rect_filled(box, 3.0f, kStageFill);
  const Vec2 c = box.center();
  const float hx = box.width() / 2.0f - 6.0f;
  const float hy = box.height() / 2.0f - 5.0f;
  p.line_segment({c.x - hx, c.y}, {c.x + hx, c.y}, Stroke{1.0f, fx_colour::kStrongGrid});
  p.line_segment({c.x, c.y - hy}, {c.x, c.y + hy}, Stroke{1.0f, fx_colour::kStrongGrid});
  auto at = [&](float x) { return Vec2{c.x + x / 3.0f * hx, c.y - amp_stage_curve(stage, x) * hy}; };
  std::array<Vec2, kCurvePoints> curve{};
  for (std::size_t i = 0; i < kCurvePoints; ++i) {
    curve[i] = at(-3.0f + 6.0f * static_cast<float>(i) / static_cast<float>(kCurvePoints - 1));
  }
  p.polyline(curve, Stroke{1.5f, with_alpha(accent, 0.6f)});
  if (live && drive > 0.01f) {
    std::array<Vec2, kDrivePoints> used{};
    for (std::size_t i = 0; i < kDrivePoints; ++i) {
      used[i] = at(-drive + 2.0f * drive * static_cast<float>(i) / static_cast<float>(kDrivePoints - 1));
    }
    p.polyline(used, Stroke{2.5f, bright(accent)});
  }
  label_at(p, box.left + 6.0f, box.top + 8.0f, Align2::left_centre(), kStageLabels[stage], fx_colour::kSecondary);
}

}  // namespace

// Needs only the rectangle: a default-made Painter takes the place of the Ui's. The stage box
// takes 36% of the graph's width but is never wider than it is high. A 600 by 180 graph gives
// min(216, 180) = 180 for the stages, and the tone box starts 8 further on, at 188.
AmpLayout amp_layout(const Rect& panel) {
  Painter none;
  const PanelLayout f = fx_panel_layout(none, panel, 1);
  AmpLayout l;
  l.graph = f.graph;
  l.band = f.band;
  l.knob = f.knob_size;
  l.row_height = f.row_height;
  l.wide = f.wide;
  const Rect& g = f.graph;
  const float ws = std::max(std::min(0.36f * g.width(), g.height()), 0.0f);
  l.stages = {g.left, g.top, g.left + ws, g.bottom};
  l.tone = {g.left + ws + 8.0f, g.top, g.right, g.bottom};
  return l;
}

// Rounds to the nearest model and clamps to the three that exist: -1 gives 0, 1.5 gives 2 and 7
// gives 2. The label and factor tables rely on that range.
std::size_t amp_model_index(double model) {
  return std::min<std::size_t>(saturating_cast<std::size_t>(std::round(std::max(model, 0.0))), 2);
}

std::size_t amp_stage_count(std::size_t model) { return std::min<std::size_t>(model, 2) + 1; }

// V1 and V2 are tanh curves shifted sideways for asymmetry, then shifted back vertically so that
// input 0 still gives 0. The clamp matters for V1's lower end: at x = -3 it would reach about
// -1.14 and is held at -1.1.
float amp_stage_curve(std::size_t stage, float x) {
  float y;
  switch (stage) {
    case 0: y = std::tanh(x + 0.15f) - std::tanh(0.15f); break;
    case 1: y = std::tanh(x - 0.1f) + std::tanh(0.1f); break;
    default: y = std::tanh(x); break;
  }
  return std::clamp(y, -1.1f, 1.1f);
}

// V1 follows the held drive up to 3. V2 takes at most 1 from it before the model's factor, so on
// High Gain it reaches the limit of 3 once m is 0.5. The last stage has a fixed 2.5, whatever the
// signal.
float amp_stage_drive(std::size_t stage, std::size_t model, float m) {
  switch (stage) {
    case 0: return std::min(m, 3.0f);
    case 1: return std::min(std::min(m, 1.0f) * kSecondStageFactor[std::min<std::size_t>(model, 2)], 3.0f);
    default: return 2.5f;
  }
}

// A peak hold: a louder drive is taken at once, a quieter one closes the fraction kAmpDriveFall of
// the gap per call. It runs once per painted frame, so the fall's speed follows the frame rate. A
// non-finite held value restarts from 0 instead of sticking.
float amp_drive_step(float m, float drive) {
  if (!std::isfinite(m)) m = 0.0f;
  return drive > m ? drive : m + (drive - m) * kAmpDriveFall;
}

// Copies the engine's own tone sections into the graph's filter type, so the drawn curve follows
// the engine's tuning. The field order differs here: the kind comes before the gain.
std::vector<FilterSection> amp_display_sections(float bass, float mid, float treble, float presence, bool cab) {
  std::vector<FilterSection> out;
  for (const ToneStage& s : amp_tone_sections(bass, mid, treble, presence, cab)) {
    out.push_back({s.freq_hz, s.q, s.kind, s.gain_db});
  }
  return out;
}

// 0 dB sits 42% down the box and 24 dB spans 40% of its height. In a box 200 high, 0 dB is at 84,
// +12 dB at 44 and -24 dB at 164. Non-finite values become -60 dB, which lands below the box,
// where the caller's clip hides it.
float amp_response_y(const Rect& t, float db) {
  const float v = std::clamp(finite_or(db, -60.0f), -60.0f, 30.0f);
  return t.top + 0.42f * t.height() - 0.4f * t.height() * v / 24.0f;
}

void amp_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
               EditorViewState& view) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const Rgba accent = snapshot.dimmed ? fx_colour::kCaption : kAmpAccent;
  const std::size_t model = amp_model_index(editor.get_param("model"));
  const float gain_db = static_cast<float>(editor.get_param("gain_db"));
  const bool cab = editor.get_param("cab") > 0.5;
  const float bass = static_cast<float>(editor.get_param("bass"));
  const float mid = static_cast<float>(editor.get_param("mid"));
  const float treble = static_cast<float>(editor.get_param("treble"));
  const float presence = static_cast<float>(editor.get_param("presence"));
  const MeterTap* tap = view.meter_tap.get();
  const bool live = ctx.live;

  const float in_db = tap != nullptr ? level_db(finite_or(tap->level(0), 0.0f)) : -140.0f;
  const float out_db = tap != nullptr ? level_db(finite_or(tap->level(2), 0.0f)) : -140.0f;
  // Without a live signal the target is 0, so the held drive falls back rather than freezing.
  const float drive = live && tap != nullptr ? finite_or(tap->level(1), 0.0f) : 0.0f;
  float& m = view.display[kAmpDriveSlot];
  const float before = m;
  m = amp_drive_step(m, drive);
  // Repaints are requested only while the held value still moves, so the fall runs on to its end
  // and then stops asking.
  if (m != before) ui.request_repaint();

  const PanelLayout frame = fx_panel_layout(p, rect, 1);
  const AmpLayout l = amp_layout(rect);
  const Rect& s = l.stages;
  const Rect& t = l.tone;
  const Rect& g = l.graph;

  if (!s.is_empty()) {
    paint_graph_bg(p, s);
    Painter c = p.with_clip(s.shrink(1.0f));
    const std::size_t n = amp_stage_count(model);
    const float nf = static_cast<float>(n);
    // Height left for each stage box after the header, the 6-unit gaps and the bottom margin. With
    // a height of 180 and three stages: (180 - 26 - 12 - 8) / 3, about 44.7. In a box too low for
    // this the result is not positive and no stage is drawn.
    const float b = (s.height() - 26.0f - (nf - 1.0f) * 6.0f - 8.0f) / nf;
    if (b > 0.0f) {
      for (std::size_t k = 0; k < n; ++k) {
        const float top = s.top + 24.0f + static_cast<float>(k) * (b + 6.0f);
        draw_stage(c, {s.left + 8.0f, top, s.right - 8.0f, top + b}, k, amp_stage_drive(k, model, m), live, accent);
      }
    }
    std::string into = "x";
    // Decibels to a linear factor: 20 dB reads "x10 into V1".
    append_fixed(into, std::pow(10.0, gain_db / 20.0), 0);
    into += " into V1";
    tagged_header_row(c, s, "GAIN STAGES", {}, into, fx_colour::kSecondary);
    paint_well(p, s);
  }

  if (!t.is_empty()) {
    paint_graph_bg(p, t);
    Painter c = p.with_clip(t.shrink(1.0f));
    const FreqAxis axis{t, kToneLowHz, kToneHighHz};
    paint_freq_grid(axis, c);
    if (tap != nullptr && tap->lane_count() >= 1) {
      // One bin for every two units of width, within 64 to 480: a width of 700 gives 350 bins.
      const auto bins_n = static_cast<std::size_t>(std::clamp(std::floor(t.width() / 2.0f), 64.0f, 480.0f));
      const std::span<const float> bins =
          spectrum_view(view.spectra[0], tap->lane(0), tap->sample_rate.load(std::memory_order_relaxed), axis, bins_n,
                        std::min(ui.delta_time(), 0.1f), 3.0f);
      if (std::any_of(bins.begin(), bins.end(), [](float v) { return v >= kSilentDb; })) {
        ui.request_repaint();
        const std::vector<Vec2> pts = curve_points(bins, t, -84.0f, -6.0f);
        fill_under_curve(c, pts, t.bottom, at_alpha(fx_colour::kLaneIn, 40), at_alpha(fx_colour::kLaneIn, 5));
        c.polyline(pts, Stroke{1.0f, at_alpha(fx_colour::kLaneIn, 127)});
      }
    }
    const float y0 = amp_response_y(t, 0.0f);
    c.line_segment({t.left, y0}, {t.right, y0}, Stroke{1.0f, kZeroLine});
    for (float v : {-24.0f, -12.0f, 12.0f}) {
      const float y = amp_response_y(t, v);
      c.line_segment({t.left, y}, {t.right, y}, Stroke{1.0f, fx_colour::kWeakGrid});
      std::string label;
      append_fixed_signed(label, v, 0);
      mono_text(c, {t.right - 5.0f, y - 6.5f}, Align2::right_centre(), label, 8.5f, fx_colour::kCaption);
    }
    const auto n = static_cast<std::size_t>(std::max(std::floor(t.width() / 2.0f), 0.0f));
    // Also guards the division by n below. The n + 1 points put the first on the left edge and the
    // last on the right edge.
    if (n > 0) {
      const double rate = ctx.musical ? ctx.musical->sample_rate : 48000.0;
      std::vector<float> xs(n + 1);
      for (std::size_t i = 0; i <= n; ++i) {
        xs[i] = t.left + static_cast<float>(i) / static_cast<float>(n) * t.width();
      }
      auto curve = [&](bool through_cab) {
        const std::vector<FilterSection> sections = amp_display_sections(bass, mid, treble, presence, through_cab);
        const std::vector<float> db = biquad_cascade_response(sections, rate, xs, axis);
        std::vector<Vec2> pts(n + 1);
        for (std::size_t i = 0; i <= n; ++i) pts[i] = {xs[i], amp_response_y(t, db[i])};
        return pts;
      };
      const std::vector<Vec2> stack = curve(false);
      // The accent colour marks the full signal path. With the cabinet on, that is the combined
      // curve, and the bare tone stack is drawn after it, thinner and in its own colour, so the
      // fill does not cover it. The header tags below repeat the same choice.
      if (cab) {
        const std::vector<Vec2> chain = curve(true);
        fill_under_curve(c, chain, t.bottom, with_alpha(accent, 0.14f), with_alpha(accent, 0.02f));
        c.polyline(chain, Stroke{2.0f, accent});
        c.polyline(stack, Stroke{1.2f, with_alpha(kToneStack, 0.9f)});
      } else {
        c.polyline(stack, Stroke{2.0f, accent});
      }
    }
    std::string levels;
    if (live) {
      levels = "in ";
      append_fixed(levels, in_db, 0);
      levels += " dB   out ";
      append_fixed(levels, out_db, 0);
      levels += " dB";
    }
    if (cab) {
      const std::array<TextTag, 2> tags = {{{"TONE STACK", kToneStack}, {"THROUGH THE CABINET", accent}}};
      tagged_header_row(c, t, "TONE", tags, levels, fx_colour::kSecondary);
    } else {
      const std::array<TextTag, 1> tags = {{{"TONE STACK", accent}}};
      tagged_header_row(c, t, "TONE", tags, levels, fx_colour::kSecondary);
    }
    paint_well(p, t);
  }

  const Rect& k = frame.band;
  if (k.is_empty()) return;
  const float d = frame.knob_size;
  const float a = k.top + 8.0f + d / 2.0f;
  float knobs_from = k.left;
  // The wide layout puts the model and cabinet controls at the left of the band, ending at 242,
  // and starts the knobs at 254. The narrow one gives the knobs the whole band and lays the
  // controls over the tone graph's lower left corner, so they appear only if that graph has room.
  if (l.wide) {
    param_segmented(editor, ui, {k.left + 12.0f, a - 9.0f, k.left + 242.0f, a + 13.0f}, "model", kWideModels, accent);
    param_toggle(editor, ui, {k.left + 12.0f, a + 18.0f, k.left + 98.0f, a + 36.0f}, "cab", "Cabinet", accent);
    label_at(p, k.left + 108.0f, a + 27.0f, Align2::left_centre(), "MODEL", fx_colour::kSecondary);
    knobs_from = k.left + 254.0f;
  } else if (!t.is_empty()) {
    param_segmented(editor, ui, {t.left + 8.0f, g.bottom - 40.0f, t.left + 178.0f, g.bottom - 22.0f}, "model",
                    kNarrowModels, accent);
    param_toggle(editor, ui, {t.left + 184.0f, g.bottom - 40.0f, t.left + 224.0f, g.bottom - 22.0f}, "cab", "Cab",
                 accent);
  }
  const KnobRowPlace row = knob_row_place(knobs_from, k.right, kKnobs.size(), k.top, d, frame.row_height, 0);
  for (std::size_t i = 0; i < kKnobs.size(); ++i) {
    param_knob(editor, ui, row.x(i), row.y, d, kKnobs[i].id, kKnobs[i].caption, accent);
  }
}

}  // namespace brovane
