/*
 * Supplies the panel's knobs, segment rows, lamps and oscillator section. Controls bound to a
 * parameter read its value, draw it and send changes through param_drag or glorn_write_param,
 * while tabs and lamp buttons just report clicks and leave the state to the caller. Segment rows
 * and lamps share one drawing helper each, so both kinds look alike. The oscillator section
 * combines these controls three times, deriving parameter ids from the oscillator number.
 */
#include "panels/devices/glorn/glorn_controls.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/numeric.hpp"
#include "panels/devices/glorn/glorn_painters.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_widgets.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

namespace {

using namespace glorn_ui;

// Returns null for an unknown id; glorn_knob then draws nothing, and glorn_lamp_switch leaves out
// its tooltip.
const ParamSpec* glorn_row_of(std::string_view id) {
  const auto row = glorn_param_row(id);
  return row ? &GLORN_PARAMS[*row] : nullptr;
}

// Reports a segment only when it is clicked and not already selected, so clicking the current
// choice writes nothing. A selection beyond the labels lights no segment.
std::optional<std::size_t> glorn_segment_row(Ui& ui, const Rect& r, WidgetId id,
                                             std::span<const std::string_view> labels,
                                             std::optional<std::size_t> selected, const GlornSegmentColours& c) {
  Painter& p = ui.painter();
  p.rect_filled(r, 4.0f, kWell);
  const std::size_t n = labels.size();
  // With no labels just the background is drawn, and the divisions by n below are never reached.
  if (n == 0) return std::nullopt;
  const float size = std::clamp(r.height() / 2.0f, 9.0f, 11.5f);
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < n; ++i) {
    // Both edges are computed from the row's left side, so rounding does not add up along it. Five
    // labels in a width of 300 get 60 each, of which 57 is drawn and clickable.
    const float a = r.left + static_cast<float>(i) * r.width() / static_cast<float>(n);
    const float b = r.left + static_cast<float>(i + 1) * r.width() / static_cast<float>(n);
    const Rect seg{a + 1.5f, r.top + 1.5f, b - 1.5f, r.bottom - 1.5f};
    const Response resp = ui.interact(seg, id.with(i), Sense::clicks());
    const bool on = selected && *selected == i;
    Rgba text = kDim;
    if (on) {
      p.rect_filled(seg, 3.0f, c.fill);
      p.rect_stroke(seg, 3.0f, Stroke{1.0f, c.outline}, StrokeAlign::Inside);
      text = c.text;
    } else if (resp.hovered) {
      p.rect_filled(seg, 3.0f, kHeaderBand);
      text = kText;
    }
    text_at(p, seg.center(), Align2::centre_centre(), labels[i], size, text);
    if (resp.clicked && !on) picked = i;
  }
  return picked;
}

void glorn_lamp(Painter& p, const Rect& r, std::string_view label, bool lit, bool hovered, Rgba accent) {
  p.rect_filled(r, 4.0f, hovered ? kHeaderBand : kWell);
  p.rect_stroke(r, 4.0f, Stroke{1.0f, lit ? move_toward(accent, kOutline, 0.3f) : kOutline}, StrokeAlign::Inside);
  const float ym = (r.top + r.bottom) / 2.0f;
  if (lit) {
    p.circle_filled({r.left + 9.0f, ym}, 5.0f, at_alpha(accent, 63));
    p.circle_filled({r.left + 9.0f, ym}, 2.8f, accent);
  } else {
    p.circle_filled({r.left + 9.0f, ym}, 2.8f, kInactive);
  }
  text_at(p, {r.left + 17.0f, ym}, Align2::left_centre(), label, 10.5f, lit ? kText : kDim);
}

constexpr std::string_view kGlornWaveNames[] = {"triangle",   "sharktooth",   "saw",     "square",
                                                "wide pulse", "narrow pulse", "variable"};
constexpr std::string_view kGlornFootage[] = {"32'", "16'", "8'", "4'", "2'"};

std::string glorn_osc_id(int n, std::string_view word) { return "osc" + std::to_string(n) + "_" + std::string(word); }

// Clamping before the cast keeps it defined for huge values. 2.6 becomes 3, while -1, NaN and
// infinity all become 0.
int glorn_whole(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(round_half_away(v), 0.0, 1e6));
}

}  // namespace

Rgba glorn_osc_colour(int n) { return n == 1 ? kOrange : n == 2 ? kAmber : kRed; }

GlornSegmentColours glorn_segment_colours(Rgba accent) {
  return {move_toward(accent, kHeaderBand, 0.68f), move_toward(accent, kOutline, 0.3f),
          lighten_toward_white(accent, 0.45f)};
}

// Sends a change holding this one id. JSON has no NaN or infinity, so such a value is passed as
// null.
void glorn_write_param(EditorSurface& editor, std::string_view id, double value) {
  nlohmann::json change = nlohmann::json::object();
  change[std::string(id)] = std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
  set_params_json(editor, change, false);
}

void glorn_knob(EditorSurface& editor, Ui& ui, float x, float y, float size, const PanelSnapshot& snapshot,
                std::string_view id, std::string_view label, Rgba accent, std::optional<float> marker) {
  const ParamSpec* row = glorn_row_of(id);
  if (row == nullptr) return;
  const Rect area = Rect{x - size / 2.0f, y - size / 2.0f, x + size / 2.0f, y + size / 2.0f};
  const Response resp = ui.interact(area, ui.make_id("qk", snapshot.scope, id), Sense::click_and_drag());
  // The drag works on knob position, not on the value, so travel feels even whatever the
  // parameter's curve. Upward movement has a negative dy and raises the position: 85 up adds 85 /
  // 170 = 0.5, or about 0.09 with Shift.
  const double v = param_drag(editor, ui, resp, id, [row](const DragContext&, double start, float, float dy, bool shift) {
    const double pos = std::clamp(param_to_knob_position(*row, start) - dy / (shift ? 900.0 : 170.0), 0.0, 1.0);
    return knob_position_to_param(*row, pos);
  });
  if (resp.double_clicked) {
    const auto it = snapshot.params.find(std::string(id));
    const double shown = it != snapshot.params.end() ? it->second : row->default_value;
    // The comparison avoids writing a parameter that already stands at its default. The value
    // shown comes from the snapshot, with the default standing in for a missing id.
    if (std::fabs(shown - row->default_value) > 1e-9) glorn_write_param(editor, id, row->default_value);
  }
  const auto pos = static_cast<float>(param_to_knob_position(*row, v));
  // Parameters that reach below zero are given the position of value 0 as their origin, others the
  // start of the travel. On a linear range of -12 to 12 that origin would be 0.5.
  const float zero = row->min < 0.0 ? static_cast<float>(param_to_knob_position(*row, 0.0)) : 0.0f;
  const Rgba colour = snapshot.dimmed ? kCaption : accent;
  const bool active = resp.hovered || resp.dragged;
  Painter& p = ui.painter();
  paint_glorn_knob(p, x, y, size, pos, zero, colour, active, marker.has_value(), marker.value_or(0.0f));
  // While the knob is hovered or dragged, its value takes the place of the label.
  if (active) {
    text_at(p, {x, y + size / 2.0f + 9.0f}, Align2::centre_centre(), glorn_value_text(*row, v), 10.0f, kWhite);
  } else {
    label_at(p, x, y + size / 2.0f + 9.0f, Align2::centre_centre(), label, kDim);
  }
  if (resp.hovered) ui.tooltip(std::string(row->help) + "\nDrag \u00b7 Shift fine \u00b7 double-click resets");
}

void glorn_segmented(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot, std::string_view id,
                     std::span<const std::string_view> labels, Rgba accent) {
  const double v = editor.get_param(id);
  std::optional<std::size_t> selected;
  // Negative values are raised to 0 before the cast, as converting them to an unsigned type would
  // be undefined. A value that is not finite selects nothing.
  if (std::isfinite(v)) selected = static_cast<std::size_t>(std::max(round_half_away(v), 0.0));
  if (const auto k = glorn_segment_row(ui, r, ui.make_id("qseg", snapshot.scope, id), labels, selected,
                                       glorn_segment_colours(accent))) {
    // The segment's index is the value written, so labels must follow the parameter's own
    // numbering from 0.
    glorn_write_param(editor, id, static_cast<double>(*k));
  }
}

// The caller must store the returned index and pass it back as selected; an empty result means no
// change.
std::optional<std::size_t> glorn_tabs(Ui& ui, const Rect& r, std::string_view word,
                                      std::span<const std::string_view> labels, std::size_t selected) {
  return glorn_segment_row(ui, r, ui.make_id(word), labels, selected, glorn_segment_colours(kAmber));
}

// A NaN value counts as off, so a click then writes 1. The lamp is drawn with the value read
// before the click.
void glorn_lamp_switch(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                       std::string_view id, std::string_view label, Rgba accent) {
  const bool on = editor.get_param(id) > 0.5;
  const Response resp = ui.interact(r, ui.make_id("qlamp", snapshot.scope, id), Sense::clicks());
  glorn_lamp(ui.painter(), r, label, on, resp.hovered, accent);
  if (resp.clicked) glorn_write_param(editor, id, on ? 0.0 : 1.0);
  if (resp.hovered) {
    if (const ParamSpec* row = glorn_row_of(id)) ui.tooltip(row->help);
  }
}

// The id comes from word alone, so each button in the same Ui needs its own word, even where
// labels are equal.
Response glorn_lamp_button(Ui& ui, const Rect& r, std::string_view word, std::string_view label, bool lit,
                           Rgba accent) {
  const Response resp = ui.interact(r, ui.make_id(word), Sense::clicks());
  glorn_lamp(ui.painter(), r, label, lit, resp.hovered, accent);
  return resp;
}

void glorn_osc_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                       const GlornLive& live) {
  Painter& p = ui.painter();
  const Rect c = glorn_section_frame(p, r, "OSCILLATORS", kOrange);
  const float v = c.height() / 3.0f;
  for (int k = 0; k < 3; ++k) {
    const int n = k + 1;
    const float yt = c.top + static_cast<float>(k) * v, yb = yt + v - 6.0f, rh = v - 6.0f;
    const Rgba colour = glorn_osc_colour(n);
    // The wave box takes a share of the width but is held to 1.6 times its height. At a width of
    // 400 and a height of 90 the limits are 136 and 144, so it is 136 wide.
    const float xb = c.left + std::min(0.34f * c.width(), 1.6f * rh);
    const Rect box{c.left, yt, xb, yb};
    const float ym = (yt + yb) / 2.0f;
    p.rect_filled(box, 5.0f, kWell);
    p.line_segment({c.left + 4.0f, ym}, {xb - 4.0f, ym}, Stroke{1.0f, Rgba::hex(0x1d1714)});
    const std::string wave_id = glorn_osc_id(n, "wave");
    const int w = glorn_whole(editor.get_param(wave_id));
    const double mix = editor.get_param("mix_osc" + std::to_string(n));
    // Needs live data, slot 8 above 0.5 and an audible mix level. An oscillator mixed to zero is
    // also drawn in a colour faded towards the background.
    const bool lit = live.live() && live.slot(8) > 0.5f && mix > 0.0;
    const Rgba picture = mix > 0.0 ? colour : move_toward(colour, kBackground, 0.6f);
    paint_wave_thumbnail(p, {c.left + 6.0f, yt + 4.0f, xb - 6.0f, yb - 4.0f},
                         glorn_wave_mix(w, editor.get_param(glorn_osc_id(n, "shape"))), picture, lit);
    label_at(p, c.left + 6.0f, yt + 9.0f, Align2::left_centre(), std::to_string(n), move_toward(colour, kText, 0.3f));
    if (n < 3 && lit) {
      const double pitch = live.slot(n == 1 ? 9 : 10);
      // Slots 9 and 10 are read as MIDI note numbers, where 69 is 440 Hz and 12 steps double the
      // frequency, so 81 gives 880 Hz.
      text_at(p, {xb - 5.0f, yb - 8.0f}, Align2::right_centre(), freq_to_note_text(440.0 * std::pow(2.0, (pitch - 69.0) / 12.0)), 9.0f, kDim);
    }
    p.rect_stroke(box, 5.0f, Stroke{1.0f, kOutline}, StrokeAlign::Inside);
    // Oscillator 3 stops before "variable", the last name in the wave table.
    const int count = n == 3 ? 6 : 7;
    const Response resp = ui.interact(box, ui.make_id("qb_wave", snapshot.scope, k), Sense::clicks());
    if (resp.clicked) glorn_write_param(editor, wave_id, static_cast<double>((w + 1) % count));
    // Adding count - 1 instead of subtracting 1 keeps the left side of the remainder from going
    // negative: wave 0 of 7 steps back to (0 + 6) % 7 = 6.
    if (resp.secondary_clicked) glorn_write_param(editor, wave_id, static_cast<double>((w % count + count - 1) % count));
    if (resp.hovered) {
      // A stored wave number beyond the oscillator's count gives an empty name rather than reading
      // past the table.
      const std::string_view name = w < count ? kGlornWaveNames[w] : std::string_view();
      ui.tooltip(std::string(name) + ": click for the next wave, right-click for the previous");
    }

    const float xs = xb + 10.0f;
    glorn_segmented(editor, ui, {xs, yt, c.right, yt + 19.0f}, snapshot, glorn_osc_id(n, "octave"), kGlornFootage,
                    colour);
    const float yk = yt + 19.0f + 0.42f * (yb - yt - 19.0f);
    const float d = std::clamp(0.52f * (yb - yt - 19.0f), 26.0f, 40.0f);
    // The number of column widths that fill the space beside the box, with fractions leaving a
    // narrower last column for lamps. For oscillator 2 with 390 available, a is 100: knobs centre
    // at 50, 150 and 250, and SYNC runs from 302 to 390.
    const float g = n == 1 ? 3.0f : n == 2 ? 3.9f : 2.9f;
    const float a = (c.right - xs) / g;
    glorn_knob(editor, ui, xs + 0.5f * a, yk, d, snapshot, glorn_osc_id(n, "semi"), "SEMI", colour);
    glorn_knob(editor, ui, xs + 1.5f * a, yk, d, snapshot, glorn_osc_id(n, "fine"), "FINE", colour);
    if (n < 3) glorn_knob(editor, ui, xs + 2.5f * a, yk, d, snapshot, glorn_osc_id(n, "shape"), "SHAPE", colour);
    if (n == 2) glorn_lamp_switch(editor, ui, {xs + 3.0f * a + 2.0f, yk - 10.0f, c.right, yk + 10.0f}, snapshot, "osc2_sync", "SYNC", colour);
    // Oscillator 3 has no shape knob, so its third column holds two lamps, stacked evenly above
    // and below the knobs' centre line.
    if (n == 3) {
      glorn_lamp_switch(editor, ui, {xs + 2.0f * a + 2.0f, yk - 22.0f, c.right, yk - 2.0f}, snapshot, "osc3_lfo", "LO", colour);
      glorn_lamp_switch(editor, ui, {xs + 2.0f * a + 2.0f, yk + 2.0f, c.right, yk + 22.0f}, snapshot, "osc3_keytrack", "KBD", colour);
    }
  }
}

}  // namespace brovane
