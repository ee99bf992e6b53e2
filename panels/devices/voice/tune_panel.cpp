/*
 * Gathers one frame's facts into a TuneFrame and hands it to the drawing bands from top to bottom.
 * The layout comes from the rectangle, the key and note mask from parameters collected in a map,
 * and the reading from the meter tap. The map and the lane buffers live in the view and are
 * overwritten each frame, while the graph and cents card share view.panel for what they carry
 * over. The layout must be set before the tap is read, because it decides how many lane values are
 * fetched.
 */
#include "panels/devices/voice/tune_panel.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "panels/devices/voice/tune_graph.hpp"
#include "panels/devices/voice/tune_notes.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

namespace {

constexpr Rgba kTunePanelCard = Rgba::hex(0x202327);
constexpr Rgba kTunePanelEdge = Rgba::hex(0x0a0b0c);

struct FieldEntry {
  std::string_view id;
  std::string_view caption;
  UnitKind kind;
};
// The knob card divides its width by this list's length plus two units for the toggle. Adding or
// removing an entry means changing the 11 and 13 in draw_knob_card as well.
constexpr std::array<FieldEntry, 11> kFields = {{
    {"tolerance", "TOLERANCE", UnitKind::Cents},
    {"transpose", "TRANSPOSE", UnitKind::Semitones},
    {"fine", "FINE", UnitKind::Cents},
    {"reference_hz", "REFERENCE", UnitKind::Hz},
    {"vib_depth", "ADD VIBRATO", UnitKind::Cents},
    {"vib_rate_hz", "VIB RATE", UnitKind::Hz},
    {"vib_delay_ms", "VIB ONSET", UnitKind::Ms},
    {"range_low", "LOWEST", UnitKind::Note},
    {"range_high", "HIGHEST", UnitKind::Note},
    {"mix", "MIX", UnitKind::Percent},
    {"output_db", "OUTPUT", UnitKind::Db},
}};

// The ids the shown key and the look-ahead are resolved from, read through the editor
// each frame.
constexpr std::array<std::string_view, 5> kTunePanelKeyIds = {"follow_project", "key", "scale", "mode", "voice"};

float slot(const MeterTap* tap, std::size_t i) { return tap != nullptr ? finite_or_zero(tap->level(i)) : 0.0f; }

// Lanes 0..2 as N finite values each (non-finite values count as no voice).
TuneReading read_meter(const MeterTap* tap, std::size_t n, TuneViewState& view) {
  // The lanes are taken all together or not at all: with no tap, or fewer than three lanes, each
  // buffer becomes n zeros, which read as silence.
  const bool lanes = tap != nullptr && tap->lane_count() >= 3;
  for (std::size_t k = 0; k < 3; ++k) {
    std::vector<float>& buffer = view.lanes[k];
    if (lanes) {
      tap_read_last_into(tap->lane(k), n, buffer);
      for (float& v : buffer) v = finite_or_zero(v);
    } else {
      buffer.assign(n, 0.0f);
    }
  }
  TuneReading r;
  r.sung = view.lanes[0];
  r.tuned = view.lanes[1];
  r.target = view.lanes[2];
  // The slot numbers are an agreement with whatever fills the tap; shaped_tap in the scenes sets
  // these same ones. A missing tap gives 0 for each, hence unvoiced and no held notes.
  r.sung_now = slot(tap, 0);
  r.target_now = slot(tap, 1);
  r.voiced = slot(tap, 3) > 0.5f;
  r.moved = slot(tap, 6);
  const float midi = slot(tap, 8);
  // The held notes arrive as a bit mask stored in a float, exact for twelve bits: 128.0 becomes
  // bit 7, pitch class 7. Negative values count as none, and higher bits are cut off.
  r.midi_mask = midi > 0.0f ? saturating_cast<std::uint32_t>(midi) & 0xfffu : 0u;
  r.rate = tap != nullptr ? finite_or_zero(tap->lane_rate.load(std::memory_order_relaxed)) : 0.0f;
  return r;
}

// The map the shown key comes from: the editor's values of the key parameters and the
// project key and scale the engine receives, when the snapshot carries them.
const ParamMap& key_map(EditorSurface& editor, const PanelSnapshot& snapshot, TuneViewState& view) {
  // The returned reference points into the view, so the next call changes what it shows.
  ParamMap& map = view.key_map;
  for (std::string_view id : kTunePanelKeyIds) map.insert_or_assign(std::string(id), editor.get_param(id));
  for (std::string_view id : kNoteParamIds) map.insert_or_assign(std::string(id), editor.get_param(id));
  for (std::string_view id : {std::string_view("_pkey"), std::string_view("_pscale")}) {
    const auto found = snapshot.params.find(id);
    if (found != snapshot.params.end()) {
      map.insert_or_assign(std::string(id), found->second);
    } else if (const auto old = map.find(id); old != map.end()) {
      // The map outlives the frame, so a key the snapshot no longer carries has to be removed.
      // Otherwise the last project key would go on being shown.
      map.erase(old);
    }
  }
  return map;
}

// Both indices are used unchecked: the key must be 0..11 and the scale an entry of SCALES.
std::string project_text(const KeyScale& ks) {
  std::string s(kTuneNoteNames[ks.key]);
  s += ' ';
  for (char c : SCALES[static_cast<std::size_t>(ks.scale)].label) s += static_cast<char>(std::tolower(c));
  return s;
}

void draw_knob_card(EditorSurface& editor, Ui& ui, const TuneFrame& f) {
  const TuneLayout& l = f.layout;
  const Rect& card = l.knob_card;
  if (card.is_empty()) return;
  Painter& p = ui.painter();
  p.rect_filled(card, 4.0f, kTunePanelCard);
  p.rect_stroke(card, 4.0f, Stroke{1.0f, kTunePanelEdge}, StrokeAlign::Inside);

  // The hard text replaces the normal one while HARD TUNE is on, and the knob turns grey. A null
  // entry, as for FORMANT, leaves the knob's look unchanged.
  struct Knob {
    std::string_view id, label;
    KnobFormatter normal, hard;
  };
  const Knob knobs[5] = {
      {"speed_ms", "RETUNE SPEED", knob_text_ms_or_zero, knob_text_zero_ms},
      {"humanize", "HUMANIZE", knob_text_percent, knob_text_zero_percent},
      {"vibrato", "VIBRATO", knob_text_keep_flat, knob_text_zero_percent},
      {"formant", "FORMANT", tune_formant_text, nullptr},
      {"amount", "AMOUNT", knob_text_percent, knob_text_full_percent},
  };
  const float d = l.knob_d;
  const float iw = l.inner_width();
  // Knobs sit at most 96 points plus their diameter apart, 142 in the wide layout, and share the
  // width equally once it is under five times that. The row is centred: for i = 2 the offsets
  // cancel and the knob lands on the middle.
  const float s = std::min(96.0f + d, iw / 5.0f);
  const float cy = l.knob_top + 10.0f + d / 2.0f;
  for (int i = 0; i < 5; ++i) {
    const Knob& k = knobs[i];
    const bool grey = f.hard_tune && k.hard != nullptr;
    const float cx = (l.left + l.right) / 2.0f - 2.5f * s + (static_cast<float>(i) + 0.5f) * s;
    param_knob(editor, ui, cx, cy, d, k.id, k.label, grey ? kTuneGrey : f.accent, grey ? k.hard : k.normal);
  }
  if (!l.wide) return;
  // Eleven field units and two for the toggle, whose label needs about 110 points.
  const float u = (iw - 24.0f) / 13.0f;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const float x = l.left + 12.0f + static_cast<float>(i) * u;
    Rect r{x, l.bottom - 42.0f, x + u - 6.0f, l.bottom - 10.0f};
    param_field(editor, ui, r, kFields[i].id, kFields[i].caption, kFields[i].kind);
  }
  const Rect toggle{l.left + 12.0f + 11.0f * u, l.bottom - 30.0f, l.left + 12.0f + 13.0f * u - 6.0f, l.bottom - 10.0f};
  param_toggle(editor, ui, toggle, "formant_follow", "Formant follows pitch", f.accent);
}

}  // namespace

// Halves round away from zero, and values outside the int range saturate where a plain cast would
// be undefined.
int tune_round(float v) { return saturating_cast<int>(std::round(v)); }

// The remainder of a negative number is negative in C++, so 12 is added and the remainder taken
// again: -1 becomes 11.
int tune_pitch_class(int midi_note) { return ((midi_note % 12) + 12) % 12; }

std::string tune_note_text(int midi_note) {
  std::string s(kTuneNoteNames[tune_pitch_class(midi_note)]);
  // Note 60 gives 5 - 1 = octave 4. Integer division would truncate toward zero and put note -1 in
  // octave -1; floor gives -2.
  const int octave = static_cast<int>(std::floor(static_cast<double>(midi_note) / 12.0)) - 1;
  append_integer(s, octave);
  return s;
}

std::string tune_formant_text(double value) {
  // The negated test sends NaN to the zero text too, and keeps small values from appearing as a
  // signed zero.
  if (!(std::fabs(value) >= 0.05)) return "0.0 st";
  std::string s;
  append_fixed_signed(s, value, 1);
  s += " st";
  return s;
}

// Stacks upward from the bottom: knob card, controls and grid have fixed heights, and the graph
// and cents card take what remains. A wide rectangle from 0 to 600 puts knob_top at 456, the
// controls at 428..450, the grid at 378..422 and the graph at 12..372. Nothing enforces a minimum,
// so a small rectangle can yield empty areas, which the drawing code has to test for.
TuneLayout tune_layout(const Rect& rect) {
  TuneLayout l;
  l.wide = rect.width() >= kTuneWideWidth;
  const float m = l.wide ? 12.0f : 8.0f;
  l.left = rect.left + m;
  l.right = rect.right - m;
  l.top = rect.top + m;
  l.bottom = rect.bottom - m;
  l.knob_d = l.wide ? 46.0f : 30.0f;
  l.knob_top = l.bottom - (34.0f + l.knob_d) - (l.wide ? 40.0f : 0.0f) - 12.0f;
  l.knob_card = {l.left, l.knob_top, l.right, l.bottom};
  l.controls = {l.left, l.knob_top - 28.0f, l.right, l.knob_top - 6.0f};
  const float gb = l.knob_top - 34.0f;
  l.grid = {l.left, gb - (l.wide ? 44.0f : 30.0f), l.right, gb};
  const float yb = l.grid.top - 6.0f;
  const float iw = l.inner_width();
  const float cw = l.wide ? std::clamp(iw * 0.26f, 210.0f, 300.0f) : 124.0f;
  l.card = {l.right - cw, l.top, l.right, yb};
  l.graph = {l.left, l.top, l.right - cw - 6.0f, yb};
  l.lane_values = l.wide ? 900 : 480;
  return l;
}

void draw_tune_panel(EffectPanelCall& c) {
  const FxPanelContext ctx{c.editor.now(), &c.editor, c.musical, &c.editor_state, c.position_s, c.live};
  tune_panel(ctx, c.ui, c.rect, c.snapshot, c.editor_state.view.tune, c.tap);
}

void tune_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                TuneViewState& view, const MeterTap* tap) {
  // The negated comparisons reject NaN sizes as well as negative ones.
  if (ctx.ctx == nullptr || !(rect.width() >= 0.0f) || !(rect.height() >= 0.0f)) return;
  EditorSurface& editor = *ctx.ctx;
  TuneFrame f;
  f.layout = tune_layout(rect);
  f.accent = snapshot.dimmed ? kTuneGrey : kTuneAccent;
  const ParamMap& map = key_map(editor, snapshot, view);
  f.key = resolve_key_scale(map);
  f.mask = scale_mask(f.key.key, f.key.scale, map);
  f.follow = editor.get_param("follow_project") > 0.5;
  f.hard_tune = editor.get_param("hard_tune") > 0.5;
  const auto pkey = map.find("_pkey");
  // A negative project key counts as none, just like an absent one.
  f.has_project_key = pkey != map.end() && pkey->second >= 0.0;
  if (f.has_project_key) {
    // Following is forced on in a copy so that the tooltip can name the project's key even while
    // the track uses its own. The shared map must stay as it is, since the look-ahead is computed
    // from it below.
    ParamMap project = map;
    project.insert_or_assign("follow_project", 1.0);
    f.project_key_text = project_text(resolve_key_scale(project));
  }
  f.reading = read_meter(tap, f.layout.lane_values, view);
  f.dt = tune_step_dt(ui.delta_time());

  const double rate = ctx.musical ? ctx.musical->sample_rate : 48000.0;
  // Samples become milliseconds: 480 at 48000 Hz are 10 ms. The floor of 1 avoids a division by
  // zero.
  const double lookahead_ms =
      static_cast<double>(lookahead_samples(map, static_cast<float>(rate))) / std::max(rate, 1.0) * 1000.0;

  Painter& p = ui.painter();
  draw_tune_graph(p, f, view.panel);
  draw_tune_cents_card(p, f, view.panel, editor.get_param("mode") > 0.5, lookahead_ms, ctx.live);
  draw_tune_note_grid(editor, ui, f);
  draw_tune_controls(editor, ui, f);
  draw_knob_card(editor, ui, f);
}

}  // namespace brovane
