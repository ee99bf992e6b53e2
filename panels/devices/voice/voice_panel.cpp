/*
 * Draws the voice shifter's panel and applies the edits made on it. Each frame the rectangle is
 * split into a pitch graph, an envelope graph, a side column and a bottom strip, and a part
 * without room is skipped. The graphs read the processor's meter tap; the controls read and write
 * parameters through the editor. Pitch and formant are read once before any control runs, so both
 * graphs and the side column's words use the same values. The visible pitch range is kept in two
 * display slots of the view state and the trace buffers in the UI's memory, so both carry over
 * between frames.
 */
#include "panels/devices/voice/voice_panel.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "engine/devices/voice/key_scale.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/voice/vocal_envelope.hpp"
#include "panels/devices/voice/vocal_knobs.hpp"
#include "panels/devices/voice/vocal_section_header.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/panel_table.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

using namespace vocal_colour;

constexpr std::string_view kVoicePanelNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr Rgba kSideRule = Rgba::hex(0x2c3035);
constexpr std::size_t kVoicePanelWideHistory = 600;
constexpr std::size_t kVoicePanelNarrowHistory = 360;
// Bounds the grid loop for a very wide range, and also ends it where a float is so large that
// adding 1 no longer changes it.
constexpr int kMostGridLines = 160;

// The newest notes from the tap, as semitone numbers on the scale where 69 is 440 Hz.
struct VoiceNow {
  bool voiced = false;
  float sung = 0.0f;
  float out = 0.0f;
};

VoiceNow voice_now(const MeterTap* tap) {
  VoiceNow now;
  if (tap == nullptr) return now;
  now.sung = finite_or_zero(tap->level(0));
  now.out = finite_or_zero(tap->level(7));
  // A sung note of 0 stands for no pitch, so the voicing flag alone is not enough to place a
  // marker.
  now.voiced = tap->level(3) > 0.5f && now.sung > 0.0f;
  return now;
}

// Linear from lo at the bottom to hi at the top; it divides by hi - lo, so callers must make sure
// that hi is above lo.
float pitch_y(const Rect& area, float lo, float hi, float v) {
  return area.bottom - (v - lo) / (hi - lo) * area.height();
}

void note_grid(Painter& p, const Rect& card, const Rect& area, float lo, float hi) {
  const float first = std::ceil(lo);
  const float last = std::floor(hi);
  int lines = 0;
  for (float m = first; m <= last && lines < kMostGridLines; m += 1.0f, ++lines) {
    const int note = static_cast<int>(m);
    // The remainder in C++ keeps the sign of a negative note; adding 12 brings it back to 0..11,
    // so note -1 becomes 11, a B.
    const int pc = ((note % 12) + 12) % 12;
    // The half-point offset centres a one-point line on a pixel row, which keeps it sharp.
    const float y = std::round(pitch_y(area, lo, hi, m)) + 0.5f;
    p.line_segment({area.left, y}, {area.right, y}, Stroke{1.0f, pc == 0 ? kSeparator : kMinorGrid});
    const bool c = pc == 0;
    // Below 20 visible semitones there is room to name D and E as well; otherwise only the Cs are
    // named.
    const bool d_or_e = (pc == 2 || pc == 4) && hi - lo < 20.0f;
    if (!c && !d_or_e) continue;
    std::string text(kVoicePanelNoteNames[pc]);
    // Octaves are counted so that note 60 reads C4: 60 / 12 - 1 = 4. The floor keeps notes below 0
    // in the right octave.
    append_integer(text, static_cast<std::int64_t>(std::floor(m / 12.0f)) - 1);
    mono_text(p, {card.left + 4.0f, y}, Align2::left_centre(), text, 8.0f, c ? kSecondary : kCaption);
  }
}

void pitch_card(Ui& ui, const VoiceLayout& l, const PanelSnapshot& snapshot, const MeterTap* tap, FxViewState& state,
                double pitch, Rgba accent) {
  const Rect& card = l.pitch_card;
  Painter& outer = ui.painter();
  vocal_graph_fill(outer, card);
  Painter p = outer.with_clip(card.shrink(1.0f));
  p.line_segment({card.left, card.top + 20.5f}, {card.right, card.top + 20.5f}, Stroke{1.0f, kSeparator});

  VoiceHistory& s = voice_history(ui, snapshot.scope);
  if (tap != nullptr && tap->lane_count() >= 2) {
    tap_read_last_into(tap->lane(0), l.history, s.sung);
    tap_read_last_into(tap->lane(1), l.history, s.out);
  } else {
    // Without both lanes the traces are filled with zeros, which count as unvoiced, so notes left
    // in the reused buffers are not drawn again.
    s.sung.assign(l.history, 0.0f);
    s.out.assign(l.history, 0.0f);
  }
  auto& display = state.view.display;
  // The range eases from last frame's centre and span toward the notes now in view, and the result
  // goes back into the same two slots. Leaving out the write-back would keep the view from ever
  // settling.
  const PitchRange range = voice_pitch_range({display[kVoiceCentreSlot], display[kVoiceSpanSlot]}, s.sung, s.out,
                                             pitch, ui.delta_time());
  display[kVoiceCentreSlot] = range.centre;
  display[kVoiceSpanSlot] = range.span;
  const float lo = range.centre - range.span * 0.5f;
  const float hi = range.centre + range.span * 0.5f;
  const Rect& area = l.pitch_area;
  if (area.height() > 0.0f && hi > lo) {
    note_grid(p, card, area, lo, hi);
    // The output trace comes second so that it lies over the sung one. Both borrow s.run for their
    // points, so each run has to be drawn inside its callback, before the buffer is filled again.
    voice_trace_runs(s.sung, area, lo, hi, s.run,
                     [&](std::span<const Vec2> pts) { p.polyline(pts, Stroke{1.4f, kVoiceSung}); });
    voice_trace_runs(s.out, area, lo, hi, s.run,
                     [&](std::span<const Vec2> pts) { p.polyline(pts, Stroke{2.2f, accent}); });
    const VoiceNow now = voice_now(tap);
    // Two dots at the right edge joined by a line show how far the current note is being moved.
    if (now.voiced) {
      const float x = card.right - 10.0f;
      const float ys = pitch_y(area, lo, hi, now.sung);
      const float yo = pitch_y(area, lo, hi, now.out);
      p.line_segment({x, ys}, {x, yo}, Stroke{2.0f, at_alpha(accent, 178)});
      p.circle_filled({x, ys}, 3.5f, kVoiceSung);
      p.circle_filled({x, yo}, 4.5f, accent);
    }
  }
  const TextTag tags[] = {{"SUNG", kVoiceSung}, {"OUT", accent}};
  vocal_section_header(p, card, "PITCH · SUNG \u2192 OUT", "PITCH", tags);
  // Painted through the outer painter, because the clip of p is one point smaller than the card
  // and would cut the outline.
  vocal_graph_outline(outer, card);
}

void envelope_card(Ui& ui, const VoiceLayout& l, const MeterTap* tap, double pitch, double formant, Rgba accent,
                   Rgba shifted) {
  const Rect& card = l.envelope_card;
  Painter& outer = ui.painter();
  vocal_graph_fill(outer, card);
  Painter p = outer.with_clip(card.shrink(1.0f));
  p.line_segment({card.left, card.top + 20.5f}, {card.right, card.top + 20.5f}, Stroke{1.0f, kSeparator});

  const Rect& f = l.formants;
  const FreqAxis axis{f, 80.0, 8000.0};
  paint_freq_grid(axis, p);
  // Semitones to a frequency ratio: +12 gives 2, -12 gives 0.5, and a value that is not finite
  // counts as 0 and gives 1.
  const double r = std::exp2(finite_or_zero(formant) / 12.0);
  const VoiceNow now = voice_now(tap);
  // Note 57 gives 440 x 2^(-12 / 12) = 220 Hz. While nothing is voiced, 165 Hz takes its place so
  // that the harmonics stay visible.
  const double f0 = now.voiced ? 440.0 * std::exp2((now.sung - 69.0) / 12.0) : 165.0;
  // While voiced, the shift is the measured distance between output and input, so the harmonics
  // follow the note that came out; otherwise the pitch parameter gives it.
  const double d = now.voiced ? static_cast<double>(now.out) - now.sung : finite_or_zero(pitch);
  const double fo = f0 * std::exp2(d / 12.0);
  // Harmonics stop at the axis's 8000 Hz end, 48 of them for 165 Hz; the limit of 79 bounds the
  // loop for very low notes.
  for (int k = 1; k < 80 && f0 * k < 8000.0; ++k) {
    const float x = axis.x_of(f0 * k);
    p.line_segment({x, f.bottom}, {x, voice_envelope_y(f, voice_envelope_db(f0 * k))},
                   Stroke{1.0f, at_alpha(kVoiceSung, 89)});
  }
  for (int k = 1; k < 80 && fo * k < 8000.0; ++k) {
    const float x = axis.x_of(fo * k);
    // The height is read at the frequency divided by r, as for the moved curve below, so the tips
    // of the shifted harmonics end on that curve.
    p.line_segment({x, f.bottom}, {x, voice_envelope_y(f, voice_envelope_db(fo * k / r))},
                   Stroke{1.5f, at_alpha(accent, 140)});
  }
  const auto sung = voice_envelope_points(f, 1.0f);
  p.polyline(sung, Stroke{1.2f, at_alpha(kVoiceSung, 204)});
  const auto moved = voice_envelope_points(f, static_cast<float>(r));
  fill_under_curve(p, moved, f.bottom, at_alpha(shifted, 45), at_alpha(shifted, 5));
  p.polyline(moved, Stroke{2.0f, shifted});

  const TextTag tags[] = {{"SUNG", kVoiceSung}, {"SHIFTED", shifted}, {"HARMONICS", accent}};
  vocal_section_header(p, card, "VOICE ENVELOPE · FORMANTS", "FORMANTS", tags);
  vocal_graph_outline(outer, card);
}

void side_column(EditorSurface& editor, Ui& ui, const VoiceLayout& l, const PanelSnapshot& snapshot, double pitch,
                 double formant, Rgba accent, Rgba shifted) {
  const Rect& s = l.card.side;
  const float mid = (s.top + s.bottom) * 0.5f;
  const float cx = (s.left + s.right) * 0.5f;
  // Half the column less 80 points for the texts bounds the knob: a 300-point column allows 150 -
  // 80 = 70. The minimum of 34 wins even where the half is too short.
  const float size = std::max(34.0f, std::min(l.card.hero_size, s.height() * 0.5f - 80.0f));
  const bool robot = editor.get_param("robot") > 0.5;
  const ParamMap& params = snapshot.params;
  const float upper = vocal_hero_knob(editor, ui, {s.left, s.top, s.right, mid}, size, snapshot, "pitch", "PITCH",
                                      accent, [robot, &params](double v) { return pitch_shift_text(robot, params, v); });
  const float lower =
      vocal_hero_knob(editor, ui, {s.left, mid, s.right, s.bottom}, size, snapshot, "formant", "FORMANT", shifted,
                      semitone_text);
  Painter& p = ui.painter();
  p.line_segment({s.left + 10.0f, mid}, {s.right - 10.0f, mid}, Stroke{1.0f, kSideRule});
  // The band of 0.05 semitones either way keeps tiny offsets from being named as a shift.
  const char* pitch_word = pitch > 0.05 ? "HIGHER" : pitch < -0.05 ? "LOWER" : "AS SUNG";
  // The word follows the knob's bottom edge but is held 9 points above the rule between the
  // halves, so a short column does not push it into the lower knob.
  label_at(p, cx, std::min(upper + 14.0f, mid - 9.0f), Align2::centre_centre(), pitch_word, kSecondary);
  const char* formant_word = formant > 0.05 ? "SMALLER · BRIGHTER" : formant < -0.05 ? "BIGGER · DARKER" : "NATURAL";
  label_at(p, cx, std::min(lower + 14.0f, s.bottom - 9.0f), Align2::centre_centre(), formant_word, kSecondary);
}

// The map the engine reads the key, scale and look-ahead from: the snapshot's, with the
// panel's present values on top.
ParamMap engine_view(EditorSurface& editor, const PanelSnapshot& snapshot) {
  ParamMap m = snapshot.params;
  for (const char* id : {"key", "scale", "follow_project", "mode", "voice"}) m[id] = editor.get_param(id);
  return m;
}

void bottom_strip(EditorSurface& editor, Ui& ui, const VoiceLayout& l, const PanelSnapshot& snapshot,
                  double sample_rate, Rgba accent) {
  const Rect& b = l.card.bottom;
  const bool wide = l.card.wide;
  const float d = l.card.knob_diameter;
  const float cy = b.top + 8.0f + d * 0.5f;
  const float w = wide ? 84.0f : 64.0f;
  const bool quantize = param_toggle(editor, ui, {b.left + 10.0f, cy - 10.0f, b.left + 10.0f + w, cy + 12.0f},
                                     "quantize", "QUANTIZE", accent);
  const float rx = b.left + 10.0f + w + 6.0f;
  const bool robot = param_toggle(editor, ui, {rx, cy - 10.0f, rx + w, cy + 12.0f}, "robot", "ROBOT", accent);
  float x = b.left + 10.0f + 2.0f * (w + 6.0f);
  // Built after the two toggles but before the mode control, so a mode clicked in this frame
  // reaches the look-ahead caption on a later draw.
  const ParamMap map = engine_view(editor, snapshot);
  // Robot takes precedence when both toggles are on: the note menu and the key text share one
  // place, and x moves past whichever is shown.
  if (robot) {
    const float dw = wide ? 64.0f : 52.0f;
    const double note = std::round(param_or(snapshot.params, "robot_note", 9.0));
    // The comparison is false for NaN as well, so a bad value selects entry 0 instead of reaching
    // the integer cast; a note of 14 is held at 11, the last name.
    const std::size_t selected = note >= 0.0 ? static_cast<std::size_t>(std::min(note, 11.0)) : 0;
    if (const auto pick = dropdown_select(ui, {x, cy - 10.0f, x + dw, cy + 12.0f},
                                          ui.make_id("robot_note", snapshot.scope), kVoicePanelNoteNames, selected)) {
      set_params_json(editor, nlohmann::json{{"robot_note", static_cast<double>(*pick)}}, false);
    }
    x += dw + 6.0f;
  } else if (quantize) {
    const std::string text = voice_key_text(map);
    const Rect t = label_at(ui.painter(), x, cy + 1.0f, Align2::left_centre(), text, kSecondary);
    x = t.right + 10.0f;
  }
  const float sw = wide ? 110.0f : 86.0f;
  constexpr std::string_view kModes[] = {"LIVE", "MIX"};
  param_segmented(editor, ui, {x, cy - 10.0f, x + sw, cy + 12.0f}, "mode", kModes, accent);

  const float bw = b.width();
  // The three knobs share what the controls leave, but the controls are counted as at most three
  // quarters of the strip. In a wide strip of 616 points with neither toggle on, they end at 190 +
  // 110 + 8 = 308, so frac is 0.5 and each slot is about 103 points wide.
  const float frac = bw > 0.0f ? std::min((x + sw + 8.0f - b.left) / bw, 0.75f) : 0.75f;
  const float slot = (1.0f - frac) * bw / 3.0f;
  struct Knob {
    std::string_view id;
    std::string_view label;
  };
  constexpr Knob kKnobs[] = {{"drive_db", "DRIVE"}, {"mix", "MIX"}, {"output_db", "OUTPUT"}};
  for (std::size_t i = 0; i < 3; ++i) {
    param_knob(editor, ui, b.left + bw * frac + (static_cast<float>(i) + 0.5f) * slot, cy + 2.0f, d, kKnobs[i].id,
               kKnobs[i].label, accent);
  }
  // The rate divides below, so one that is zero, negative or not finite is replaced by 48000.
  const double rate = sample_rate > 0.0 && std::isfinite(sample_rate) ? sample_rate : 48000.0;
  const std::uint64_t latency = lookahead_samples(map, static_cast<float>(rate));
  std::string caption = "NO LATENCY";
  if (latency > 0) {
    caption = "LOOK-AHEAD ";
    // Samples to milliseconds: 960 samples at 48000 Hz make 20.
    append_fixed(caption, static_cast<double>(latency) * 1000.0 / rate, 0);
    caption += " MS";
  }
  label_at(ui.painter(), b.left + 10.0f, b.bottom - 10.0f, Align2::left_centre(), caption, kCaption);
}

}  // namespace

// Keyed by scope, so two panels do not overwrite each other's traces; an empty history is made on
// the first request and its vectors are reused afterwards.
VoiceHistory& voice_history(Ui& ui, std::string_view scope) {
  return ui.memory().get_or<VoiceHistory>(ui.make_id("voice_scr", scope), [] { return VoiceHistory{}; });
}

// Pure geometry: vocal_card is run on an empty painter just for its rectangles, and voice_panel
// calls it again to draw. Both calls must pass the same side width or the contents would not match
// the card. With a graph from 0 to 500 the split is at 290, so the cards cover 0..286 and
// 294..500.
VoiceLayout voice_layout(const Rect& panel) {
  VoiceLayout l;
  Painter none;
  l.card = vocal_card(none, panel, kVoiceSideWidth);
  const Rect& g = l.card.graph;
  const float ys = g.top + 0.58f * g.height();
  l.pitch_card = {g.left, g.top, g.right, ys - 4.0f};
  l.envelope_card = {g.left, ys + 4.0f, g.right, g.bottom};
  // The 32 points on the left leave room for the note names, and the 21 at the top clear the
  // header row and its rule.
  l.pitch_area = {g.left + 32.0f, g.top + 21.0f, g.right, ys - 4.0f};
  l.formants = {g.left + 6.0f, ys + 29.0f, g.right - 6.0f, g.bottom - 12.0f};
  l.history = l.card.wide ? kVoicePanelWideHistory : kVoicePanelNarrowHistory;
  return l;
}

// Finds the centre and span that keep the voiced notes in view. Notes from 50 to 70 ask for centre
// 60 and span 26, three semitones of margin at each end; the span is at least 14, so a held note
// does not fill the graph with its vibrato.
PitchRange voice_pitch_range(PitchRange stored, std::span<const float> sung, std::span<const float> out,
                             double pitch, float dt) {
  if (!std::isfinite(stored.centre) || !std::isfinite(stored.span)) stored = {};
  float lo = 0.0f;
  float hi = 0.0f;
  bool any = false;
  for (std::span<const float> lane : {sung, out}) {
    for (const float v : lane) {
      // Unvoiced values are 0 and would drag the range down to the bottom; the negated comparison
      // also drops NaN.
      if (!(v > 1.0f) || !std::isfinite(v)) continue;
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
  }
  if (!any) {
    // In silence the last range is held. Before any note, a guess covers note 57 and its shifted
    // copy: pitch 12 gives centre 63 and span 20, so 53..73 holds both 57 and 69.
    if (stored.span > 0.0f) return stored;
    const float p = finite_or_zero(pitch);
    return {57.0f + 0.5f * p, std::max(14.0f, std::fabs(p) + 8.0f)};
  }
  const PitchRange target{(hi + lo) * 0.5f, std::max(14.0f, hi - lo + 6.0f)};
  // With no earlier span to ease from, the view jumps straight to the target.
  if (!(stored.span > 0.0f)) return target;
  // The time step is capped at 0.1 s, so one frame after a stall covers at most 2.5 x 0.1, a
  // quarter of the way.
  const float step = std::isfinite(dt) ? std::clamp(dt, 0.0f, 0.1f) : 0.0f;
  const float k = std::min(2.5f * step, 1.0f);
  return {stored.centre + (target.centre - stored.centre) * k, stored.span + (target.span - stored.span) * k};
}

std::string voice_key_text(const ParamMap& params) {
  const KeyScale ks = resolve_key_scale(params);
  std::string text = "KEY ";
  // Key and scale are clamped before they index their tables, so a value out of range shows the
  // nearest entry.
  text += kVoicePanelNoteNames[static_cast<std::size_t>(std::clamp(ks.key, 0, 11))];
  text += ' ';
  for (const char c : SCALES[static_cast<std::size_t>(std::clamp(ks.scale, 0, kScaleCount - 1))].label) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

void voice_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                 FxViewState& state, const MeterTap* tap) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  const Rgba accent = vocal_accent(snapshot.dimmed, kVoiceAccent);
  const Rgba shifted = vocal_accent(snapshot.dimmed, kVoiceShifted);
  const double pitch = editor.get_param("pitch");
  const double formant = editor.get_param("formant");
  const VoiceLayout l = voice_layout(rect);
  // Drawn before the parts so that they lie on top of the card.
  vocal_card(ui.painter(), rect, kVoiceSideWidth);
  if (!l.pitch_card.is_empty()) pitch_card(ui, l, snapshot, tap, state, pitch, accent);
  if (!l.envelope_card.is_empty()) envelope_card(ui, l, tap, pitch, formant, accent, shifted);
  if (!l.card.side.is_empty()) side_column(editor, ui, l, snapshot, pitch, formant, accent, shifted);
  const double rate = ctx.musical ? ctx.musical->sample_rate : 48000.0;
  if (!l.card.bottom.is_empty()) bottom_strip(editor, ui, l, snapshot, rate, accent);
}

// Adapts the panel table's call to voice_panel; the editor state serves both as part of the
// context and as the view state that is written.
void draw_voice_panel(EffectPanelCall& call) {
  const FxPanelContext ctx{call.editor.now(), &call.editor, call.musical, &call.editor_state, call.position_s,
                           call.live};
  voice_panel(ctx, call.ui, call.rect, call.snapshot, call.editor_state, call.tap);
}

}  // namespace brovane
