/*
 * Splits the panel body into rectangles and draws the sections, all inside one immediate-mode
 * pass. glorn_control_section is the entry: it asks glorn_full_layout for the rectangles and hands
 * each to a section function, which frames itself and places its controls relative to the inner
 * rectangle it gets back. The rows and the mod wheel follow one pattern: register the hit area,
 * let param_drag turn the drag into a value, paint from that value, and write clicks back through
 * glorn_write_param. Values therefore live in the editor's parameters and not here. Choice
 * parameters hold the position in the name lists below.
 */
#include "panels/devices/glorn/glorn_layout.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/devices/glorn/glorn_params.hpp"
#include "panels/devices/glorn/glorn_controls.hpp"
#include "panels/devices/glorn/glorn_env.hpp"
#include "panels/devices/glorn/glorn_filter.hpp"
#include "panels/devices/glorn/glorn_seq.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"

namespace brovane {

namespace {

using namespace glorn_ui;

constexpr Rgba kGlornControlAccent = Rgba::hex(0xc98a5c);
constexpr Rgba kGlornModAccent = Rgba::hex(0xe06f8f);

constexpr std::string_view kGlornGlideModes[] = {"Always", "Legato"};
constexpr std::string_view kGlornGlideCurves[] = {"Lin", "Exp"};
constexpr std::string_view kGlornPriorities[] = {"Last", "Low", "High"};
constexpr std::string_view kGlornTriggers[] = {"Retrig", "Legato"};
constexpr std::string_view kGlornSubOctaves[] = {"-1", "-2"};
constexpr std::string_view kGlornSubWaves[] = {"Sq", "Sin"};
constexpr std::string_view kGlornNoiseTypes[] = {"White", "Pink"};
// The position in this list is the number stored in the parameter, so reordering or inserting
// entries changes what a stored value selects. Entry 0 is the dash for no source, and
// glorn_matrix_row tests for it. The destinations below work the same way.
constexpr std::string_view kGlornSources[] = {"\u2014", "LFO 1", "LFO 2", "Osc 3", "F.Env", "A.Env",
                                              "Noise",  "Vel",   "Key",   "Wheel", "Touch"};
constexpr std::string_view kGlornDestinations[] = {"\u2014", "Pitch", "Osc 2", "Cutoff", "Res",
                                                   "Wave",   "PWM",   "Amp",   "Drive"};
constexpr std::string_view kGlornLfoShapes[] = {"Tri", "Sq", "Up", "Down", "Sine", "S&H", "Rand"};
// Entry 0 must stay "off": glorn_mod_section shows the free RATE knob when the index is 0.
constexpr std::string_view kGlornLfoSyncs[] = {"off", "4/1", "2/1",  "1/1",  "1/2",  "1/4d",  "1/4",
                                               "1/4t", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};

// Returns a pointer into the parameter table, or null when the id has no row, so callers must test
// it.
const ParamSpec* glorn_layout_row(std::string_view id) {
  const auto row = glorn_param_row(id);
  return row ? &GLORN_PARAMS[*row] : nullptr;
}

// Builds the ids of numbered parameters: ("mod", 3, "src") gives "mod3_src". Here n counts from 1,
// while the widget ids use n - 1.
std::string glorn_numbered(std::string_view stem, int n, std::string_view field) {
  return std::string(stem) + std::to_string(n) + "_" + std::string(field);
}

// Draws the wheel inside w, but the level bar lies up to 7 px to its right and the caption is
// centred 10 px below it, so the caller must leave that room.
void glorn_mod_wheel(EditorSurface& editor, Ui& ui, const Rect& w, const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  const float h = w.height();
  const Response resp = ui.interact(w, ui.make_id("qb_wheel", snapshot.scope), Sense::click_and_drag());
  // Dragging over the full height covers the whole range, and up is positive because y grows
  // downward. With h = 100 and a start of 0.5, a dy of -20 gives 0.7, or 0.55 with shift held.
  const double v = param_drag(editor, ui, resp, "modwheel", [h](const DragContext&, double start, float, float dy, bool shift) {
    // Written as a negated comparison so that a NaN height is caught along with zero; either would
    // spoil the division.
    if (!(h > 0.0f)) return start;
    return std::clamp(start - dy / (h * (shift ? 4.0 : 1.0)), 0.0, 1.0);
  });
  // The reset comes after v was taken, so this pass still paints the old position.
  if (resp.double_clicked) glorn_write_param(editor, "modwheel", 0.0);
  const float fv = static_cast<float>(std::clamp(v, 0.0, 1.0));
  p.rect_filled(w, 5.0f, kWell);
  // The fraction of one ridge spacing by which the ridges are shifted. At fv = 0.5 this is 1.5 - 1
  // = 0.5, half a spacing; the full travel moves the ridges through three spacings and ends on the
  // picture it began with.
  const float turn = 3.0f * fv - std::floor(3.0f * fv);
  for (int k = 0; k < 14; ++k) {
    const float pk = (static_cast<float>(k) + turn) / 14.0f;
    // Ridges are brightest in the middle and darken toward the ends, like a cylinder seen from the
    // side: pk = 0.5 gives 1, 0.25 about 0.66 and 0 gives 0. Since turn stays below 1, pk stays in
    // [0, 1) and the base of the power is not negative.
    const float b = std::pow(1.0f - std::fabs(2.0f * pk - 1.0f), 0.6f);
    auto ch = [b](float scale, float base) {
      return static_cast<std::uint8_t>(std::clamp(std::lround(scale * b + base), 0L, 255L));
    };
    const float y = w.top + 3.0f + pk * (h - 6.0f);
    p.line_segment({w.left + 4.0f, y}, {w.right - 4.0f, y}, Stroke{1.2f, Rgba{ch(58, 32), ch(48, 26), ch(41, 22), 255}});
  }
  p.rect_filled({w.right + 4.0f, w.bottom - (h - 4.0f) * fv, w.right + 7.0f, w.bottom}, 1.0f, kGlornControlAccent);
  p.rect_stroke(w, 5.0f, Stroke{1.0f, kOutline}, StrokeAlign::Inside);
  label_at(p, (w.left + w.right) / 2.0f, w.bottom + 10.0f, Align2::centre_centre(), "MOD", kDim);
  if (resp.hovered) ui.tooltip("Mod wheel: scales every matrix row marked W (the played wheel adds to it)");
}

// Draws one fader between a0 and a1 in a row with top t and height r: name and number sit above
// the centre line, the bar below it. The whole row takes the drag, not just the bar.
void glorn_mixer_row(EditorSurface& editor, Ui& ui, float a0, float a1, float t, float r, std::string_view id,
                     std::string_view label, Rgba colour, const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  const float c = t + r / 2.0f, w = a1 - a0;
  label_at(p, a0, c - 8.0f, Align2::left_centre(), label, id == "feedback" ? kAccent : kDim);
  const Response resp = ui.interact({a0, t + 2.0f, a1, t + r - 2.0f}, ui.make_id("qb_mix", snapshot.scope, id),
                                    Sense::click_and_drag());
  // The bar's width equals the full range, so the handle keeps pace with the pointer. With w =
  // 130, moving 13 px adds 0.1, and a quarter of that with shift.
  const double v = param_drag(editor, ui, resp, id, [w](const DragContext&, double start, float dx, float, bool shift) {
    if (!(w > 0.0f)) return start;
    return std::clamp(start + dx / (w * (shift ? 4.0 : 1.0)), 0.0, 1.0);
  });
  const ParamSpec* row = glorn_layout_row(id);
  // The default comes from the parameter table, so an id without a row has no reset and an empty
  // tooltip.
  if (resp.double_clicked && row != nullptr) glorn_write_param(editor, id, row->default_value);
  const bool active = resp.hovered || resp.dragged;
  p.rect_filled({a0, c + 1.0f, a1, c + 7.0f}, 3.0f, kWell);
  const float f = w * static_cast<float>(std::clamp(v, 0.0, 1.0));
  // A bar shorter than half a pixel is left out; otherwise its glow, which reaches 1.5 px past
  // both ends, would show at zero. The handle is still drawn there.
  if (f > 0.5f) {
    p.rect_filled({a0 - 1.5f, c - 0.5f, a0 + f + 1.5f, c + 8.5f}, 4.0f, at_alpha(colour, 35));
    p.rect_filled({a0, c + 1.0f, a0 + f, c + 7.0f}, 3.0f, active ? lighten_toward_white(colour, 0.2f) : colour);
  }
  p.circle_filled({a0 + f, c + 4.0f}, 5.0f, active ? kText : Rgba::hex(0xd8cbbd));
  p.circle_stroke({a0 + f, c + 4.0f}, 5.0f, Stroke{1.0f, kOuterEdge});
  mono_text(p, {a1, c - 8.0f}, Align2::right_centre(), std::to_string(std::lround(100.0 * v)), 9.5f,
            active ? kText : kCaption);
  if (resp.hovered) ui.tooltip(row != nullptr ? row->help : std::string_view());
}

// Draws matrix row m, counted from 1. From left to right come the source list (S wide), an arrow,
// the destination list (S wide), the amount bar in the space left over, and the 24 px wheel
// button. The last 4 px of the height r are the gap to the next row.
void glorn_matrix_row(EditorSurface& editor, Ui& ui, float a0, float a1, float ry, float r, float S, int m,
                      const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  const std::string src_id = glorn_numbered("mod", m, "src"), dst_id = glorn_numbered("mod", m, "dst");
  const std::string amt_id = glorn_numbered("mod", m, "amount"), wheel_id = glorn_numbered("mod", m, "wheel");
  // Both choices are read before the lists can write, so a new selection changes the row's colours
  // in the next pass.
  const std::size_t src = glorn_choice_index(editor.get_param(src_id)), dst = glorn_choice_index(editor.get_param(dst_id));
  const float cy = ry + (r - 4.0f) / 2.0f;
  if (const auto k = dropdown_select(ui, {a0, ry, a0 + S, ry + r - 4.0f}, ui.make_id("qb_msrc", m - 1), kGlornSources, src)) {
    glorn_write_param(editor, src_id, static_cast<double>(*k));
  }
  // The amount bar gets what the fixed parts leave. For a row 280 wide with S = 75.6 it runs from
  // 177.2 to 252, about 75 px.
  const float c0 = a0 + 2.0f * S + 26.0f, c1 = a1 - 28.0f;
  const Response resp = ui.interact({c0, ry + 3.0f, c1, ry + r - 7.0f}, ui.make_id("qb_mamt", m - 1), Sense::click_and_drag());
  // The factor 2 is the length of the range -1 to 1, so the bar's width again spans everything.
  // With 100 px, a move of 25 adds 0.5; shift makes it six times finer.
  const double a = param_drag(editor, ui, resp, amt_id, [c0, c1](const DragContext&, double start, float dx, float, bool shift) {
    if (!(c1 > c0)) return start;
    return std::clamp(start + 2.0 * dx / ((c1 - c0) * (shift ? 6.0 : 1.0)), -1.0, 1.0);
  });
  if (resp.double_clicked) glorn_write_param(editor, amt_id, 0.0);
  // A row takes the accent colour when source, destination and amount are all set; with one
  // missing it stays grey.
  const bool active = src != 0 && dst != 0 && a != 0.0;
  const Rgba on_colour = active ? kGlornModAccent : kCaption;
  text_at(p, {a0 + S + 7.0f, cy}, Align2::left_centre(), "\u2192", 11.0f, on_colour);
  if (const auto k = dropdown_select(ui, {a0 + S + 20.0f, ry, a0 + 2.0f * S + 20.0f, ry + r - 4.0f},
                                     ui.make_id("qb_mdst", m - 1), kGlornDestinations, dst)) {
    glorn_write_param(editor, dst_id, static_cast<double>(*k));
  }
  const Rect cell{c0, ry + 3.0f, c1, ry + r - 7.0f};
  p.rect_filled(cell, 3.0f, kWell);
  const float mid = (c0 + c1) / 2.0f;
  if (a != 0.0) {
    // The bar grows from the centre: between 0 and 100, an amount of -0.5 puts end at 25. min and
    // max below put the edges in order for negative amounts.
    const float end = mid + static_cast<float>(a) * (c1 - c0) / 2.0f;
    p.rect_filled({std::min(mid, end), cell.top + 2.0f, std::max(mid, end), cell.bottom - 2.0f}, 2.0f, on_colour);
  }
  p.line_segment({mid, cell.top}, {mid, cell.bottom}, Stroke{1.0f, kOutline});
  if (resp.hovered || resp.dragged) {
    // Rounding to an integer before choosing the sign means -0.004 reads "+0%" and not "-0%".
    const long long pct = std::llround(100.0 * a);
    mono_text(p, cell.center(), Align2::centre_centre(), (pct >= 0 ? "+" : "") + std::to_string(pct) + "%", 9.0f, kText);
  }

  const Rect wr{a1 - 24.0f, ry, a1, ry + r - 4.0f};
  // The switch is stored as a number and counts as on above 0.5. The click below writes the
  // opposite of the state read here.
  const bool wheel = editor.get_param(wheel_id) > 0.5;
  const Response wresp = ui.interact(wr, ui.make_id("qb_mw", m - 1), Sense::clicks());
  p.rect_filled(wr, 4.0f, wresp.hovered ? kHeaderBand : kWell);
  p.rect_stroke(wr, 4.0f, Stroke{1.0f, wheel ? Rgba::hex(0x9b6c4a) : kOutline}, StrokeAlign::Inside);
  if (wheel) {
    p.circle_filled({a1 - 15.0f, cy}, 5.0f, at_alpha(kGlornControlAccent, 63));
    p.circle_filled({a1 - 15.0f, cy}, 2.8f, kGlornControlAccent);
  } else {
    p.circle_filled({a1 - 15.0f, cy}, 2.8f, kInactive);
  }
  label_at(p, a1 - 6.0f, cy, Align2::right_centre(), "W", wheel ? kGlornControlAccent : kCaption);
  if (wresp.hovered) ui.tooltip("Depth follows the mod wheel");
  if (wresp.clicked) glorn_write_param(editor, wheel_id, wheel ? 0.0 : 1.0);
}

}  // namespace

// The comparison is false for NaN, which so becomes 0, and the cap keeps huge or infinite values
// within what the cast can hold. The result is not limited to the length of a list: 2.6 gives 3
// however many names there are.
std::size_t glorn_choice_index(double v) {
  if (!(v > 0.0)) return 0;
  return static_cast<std::size_t>(std::min(std::round(v), 1e9));
}

// Worked example for 1400 by 800 without wide focus: T = 448, O = 350 and F = 590, which with 128,
// 150, 150 and the gaps fills the 1400. Below, the envelopes take 448, the modulation 378 and the
// pattern the remaining 558. The minimum widths of the top row add up to 1000, so the body must be
// at least that wide for it to fit.
GlornFullLayout glorn_full_layout(const Rect& B, bool wide_focus) {
  const float x0 = B.left, y0 = B.top, x1 = B.right, y1 = B.bottom, W = B.width(), H = B.height();
  const float T = wide_focus ? std::max(0.44f * H, 300.0f) : std::max(0.56f * H, 330.0f);
  const float O = std::clamp(0.25f * W, 300.0f, 380.0f);
  // The filter takes what the other four columns leave; 32 is the four gaps of 8 between five
  // columns.
  const float F = std::max(W - 128.0f - O - 150.0f - 150.0f - 32.0f, 240.0f);
  GlornFullLayout l;
  float x = x0;
  // Each call moves x past the column and its gap, so the order of the calls below is the order on
  // screen.
  auto column = [&](float w) {
    const Rect r{x, y0, x + w, y0 + T};
    x += w + 8.0f;
    return r;
  };
  l.control = column(128.0f);
  l.oscillators = column(O);
  l.mixer = column(150.0f);
  l.filter = column(F);
  l.output = column(150.0f);
  const float lt = y0 + T + 8.0f;
  const float E = wide_focus ? std::max(0.3f * W, 320.0f) : std::max(0.32f * W, 330.0f);
  l.envelopes = {x0, lt, x0 + E, y1};
  float next = x0 + E + 8.0f;
  // In wide focus modulation stays empty and next is not advanced, so the pattern starts right
  // after the envelopes and gains the room.
  if (!wide_focus) {
    const float M = std::max(0.27f * W, 300.0f);
    l.modulation = Rect{next, lt, next + M, y1};
    next += M + 8.0f;
  }
  l.pattern = {next, lt, x1, y1};
  return l;
}

// Controls above the wheel are placed from the top edge and the two bottom selectors from the
// bottom edge; the wheel's height takes up the difference.
void glorn_control_column(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot) {
  const Rect in = glorn_section_frame(ui.painter(), r, "CONTROL", kGlornControlAccent);
  const float a0 = in.left, a1 = in.right, b0 = in.top, b1 = in.bottom, xc = (a0 + a1) / 2.0f;
  glorn_knob(editor, ui, xc, b0 + 30.0f, 46.0f, snapshot, "glide_ms", "GLIDE", kGlornControlAccent);
  glorn_segmented(editor, ui, {a0, b0 + 77.0f, a1, b0 + 97.0f}, snapshot, "glide_mode", kGlornGlideModes, kGlornControlAccent);
  glorn_segmented(editor, ui, {a0, b0 + 101.0f, a1, b0 + 121.0f}, snapshot, "glide_curve", kGlornGlideCurves, kGlornControlAccent);
  // Of the 62 px kept free at the bottom, 44 belong to the two selectors and 18 to the MOD
  // caption. An inner height of 412 gives 412 - 62 - 133 = 217.
  const float h = std::clamp(b1 - 62.0f - (b0 + 133.0f), 60.0f, 220.0f);
  const Rect wheel{a0 + 6.0f, b0 + 133.0f, a0 + 32.0f, b0 + 133.0f + h};
  glorn_mod_wheel(editor, ui, wheel, snapshot);
  const float kx = wheel.right + 0.55f * (a1 - wheel.right);
  glorn_knob(editor, ui, kx, wheel.top + 22.0f, 34.0f, snapshot, "bend_range", "BEND", kGlornControlAccent);
  glorn_knob(editor, ui, kx, wheel.top + 84.0f, 34.0f, snapshot, "age", "AGE", kGlornControlAccent);
  glorn_segmented(editor, ui, {a0, b1 - 44.0f, a1, b1 - 24.0f}, snapshot, "priority", kGlornPriorities, kGlornControlAccent);
  glorn_segmented(editor, ui, {a0, b1 - 20.0f, a1, b1}, snapshot, "env_trigger", kGlornTriggers, kGlornControlAccent);
}

void glorn_mixer_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot) {
  const Rect in = glorn_section_frame(ui.painter(), r, "MIXER", kAmber);
  const float a0 = in.left, a1 = in.right, b0 = in.top, b1 = in.bottom, w = a1 - a0;
  // Six equal rows share what is left above the selectors, which need 40 px plus a gap of 4: an
  // inner height of 412 gives rows of about 61 px.
  const float rh = (b1 - b0 - 44.0f) / 6.0f;
  const struct {
    std::string_view id, label;
    Rgba colour;
  } rows[] = {{"mix_osc1", "OSC 1", kOrange}, {"mix_osc2", "OSC 2", kAmber},     {"mix_osc3", "OSC 3", kRed},
              {"mix_sub", "SUB", kGlornControlAccent}, {"mix_noise", "NOISE", kDim}, {"feedback", "FEEDBACK", kAccent}};
  for (int k = 0; k < 6; ++k) {
    glorn_mixer_row(editor, ui, a0, a1, b0 + static_cast<float>(k) * rh, rh, rows[k].id, rows[k].label, rows[k].colour,
                    snapshot);
  }
  // The two selectors split the width around a 4 px gap: at w = 130 they cover 0 to 63 and 67 to
  // 130.
  glorn_segmented(editor, ui, {a0, b1 - 40.0f, a0 + (w - 4.0f) / 2.0f, b1 - 22.0f}, snapshot, "sub_octave",
                  kGlornSubOctaves, kGlornControlAccent);
  glorn_segmented(editor, ui, {a0 + (w - 4.0f) / 2.0f + 4.0f, b1 - 40.0f, a1, b1 - 22.0f}, snapshot, "sub_wave",
                  kGlornSubWaves, kGlornControlAccent);
  glorn_segmented(editor, ui, {a0, b1 - 18.0f, a1, b1}, snapshot, "noise_type", kGlornNoiseTypes, kDim);
}

void glorn_output_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                          const GlornLive& live) {
  Painter& p = ui.painter();
  const Rect in = glorn_section_frame(p, r, "OUTPUT", kRed);
  const float a0 = in.left, a1 = in.right, b0 = in.top, b1 = in.bottom, xc = (a0 + a1) / 2.0f, w = a1 - a0;
  glorn_knob(editor, ui, xc - 30.0f, b0 + 28.0f, 40.0f, snapshot, "out_drive", "DRIVE", kRed);
  glorn_knob(editor, ui, xc + 30.0f, b0 + 28.0f, 40.0f, snapshot, "level_db", "LEVEL", kText);
  glorn_lamp_switch(editor, ui, {a0, b0 + 78.0f, a0 + (w - 6.0f) / 2.0f, b0 + 98.0f}, snapshot, "delay_on", "TAPE", kAmber);
  glorn_lamp_switch(editor, ui, {a0 + (w - 6.0f) / 2.0f + 6.0f, b0 + 78.0f, a1, b0 + 98.0f}, snapshot, "spring_on",
                    "SPRING", kGlornModAccent);
  // While the effect is off its knobs turn grey but are still drawn, so they can be set
  // beforehand.
  const Rgba echo = editor.get_param("delay_on") > 0.5 ? kAmber : kCaption;
  glorn_knob(editor, ui, xc - 30.0f, b0 + 124.0f, 32.0f, snapshot, "delay_mix", "ECHO", echo);
  glorn_knob(editor, ui, xc + 30.0f, b0 + 124.0f, 32.0f, snapshot, "delay_feedback", "REPEAT", echo);
  // The spring knobs need an inner height above 270, or they would crowd the meters. The normal
  // layout gives at least 294, but wide focus can go down to 264, and then they are left out while
  // their parameters keep their values.
  if (b1 - 70.0f > b0 + 200.0f) {
    const Rgba spring = editor.get_param("spring_on") > 0.5 ? kGlornModAccent : kCaption;
    glorn_knob(editor, ui, xc - 30.0f, b0 + 180.0f, 32.0f, snapshot, "spring_mix", "SPRING", spring);
    glorn_knob(editor, ui, xc + 30.0f, b0 + 180.0f, 32.0f, snapshot, "spring_decay", "LENGTH", spring);
  }
  p.rect_filled({a0, b1 - 52.0f, a1, b1}, 5.0f, kWell);
  // The slot numbers index the live values of GlornLive and must match what the processor
  // publishes there.
  const struct {
    float y;
    std::string_view label;
    std::size_t slot;
    Rgba colour;
  } meters[] = {{b1 - 38.0f, "AMP", 2, kText}, {b1 - 18.0f, "FILTER", 3, kAccent}};
  for (const auto& m : meters) {
    label_at(p, a0 + 8.0f, m.y, Align2::left_centre(), m.label, kCaption);
    const Rect track{a0 + 54.0f, m.y - 3.0f, a1 - 8.0f, m.y + 3.0f};
    p.rect_filled(track, 2.0f, Rgba::hex(0x1a1411));
    const float level = std::clamp(live.slot(m.slot), 0.0f, 1.0f);
    if (level > 0.0f) p.rect_filled({track.left, track.top, track.left + level * track.width(), track.bottom}, 2.0f, m.colour);
  }
}

// Two LFO boxes, 56 px high and 60 apart, come first; the six matrix rows start 126 px below the
// top.
void glorn_mod_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                       const GlornLive& live) {
  Painter& p = ui.painter();
  const Rect in = glorn_section_frame(p, r, "MODULATION", kGlornModAccent);
  const float a0 = in.left, a1 = in.right, b0 = in.top, b1 = in.bottom;
  for (int n = 1; n <= 2; ++n) {
    const float y = b0 + 60.0f * static_cast<float>(n - 1), cy = y + 28.0f;
    p.rect_filled({a0, y, a1, y + 56.0f}, 5.0f, kWell);
    const float v = std::clamp(live.slot(n == 1 ? 11 : 12), -1.0f, 1.0f);
    // Maps the LFO value from -1..1 to an opacity of 0.1 to 0.35, so the disc stays visible at the
    // lowest point: -1 gives 25, 0 gives 57 and 1 gives 89.
    const auto alpha = static_cast<std::uint8_t>(255.0f * std::clamp((0.5f * v + 0.5f) * 0.25f + 0.1f, 0.0f, 1.0f));
    p.circle_filled({a0 + 16.0f, cy}, 9.0f, at_alpha(kGlornModAccent, alpha));
    p.circle_filled({a0 + 16.0f, cy - 7.0f * v}, 2.6f, kGlornModAccent);
    label_at(p, a0 + 32.0f, y + 11.0f, Align2::left_centre(), "LFO " + std::to_string(n), kDim);
    const std::string shape_id = glorn_numbered("lfo", n, "shape"), sync_id = glorn_numbered("lfo", n, "sync");
    if (const auto k = dropdown_select(ui, {a0 + 32.0f, y + 22.0f, a0 + 102.0f, y + 44.0f}, ui.make_id("qb_lfo_shape", n - 1),
                                       kGlornLfoShapes, glorn_choice_index(editor.get_param(shape_id)))) {
      glorn_write_param(editor, shape_id, static_cast<double>(*k));
    }
    const std::size_t sync = glorn_choice_index(editor.get_param(sync_id));
    if (const auto k = dropdown_select(ui, {a0 + 108.0f, y + 22.0f, a0 + 170.0f, y + 44.0f}, ui.make_id("qb_lfo_sync", n - 1),
                                       kGlornLfoSyncs, sync)) {
      glorn_write_param(editor, sync_id, static_cast<double>(*k));
    }
    // The rate knob belongs to the unsynced LFO. sync was read before the list could change it, so
    // the knob appears or goes in the next pass.
    if (sync == 0) {
      glorn_knob(editor, ui, a1 - 62.0f, y + 24.0f, 30.0f, snapshot, glorn_numbered("lfo", n, "rate"), "RATE",
                 kGlornModAccent);
    }
    glorn_lamp_switch(editor, ui, {a1 - 40.0f, y + 19.0f, a1 - 4.0f, y + 37.0f}, snapshot,
                      glorn_numbered("lfo", n, "retrig"), "R", kGlornModAccent);
  }
  // The rows shrink to fit but do not spread out: an inner height of 264 gives 138 / 6 = 23, while
  // 308 would give 30.3 and is capped at 26.
  const float rp = std::min((b1 - (b0 + 126.0f)) / 6.0f, 26.0f);
  const float S = std::max(0.27f * (a1 - a0), 64.0f);
  for (int m = 1; m <= 6; ++m) {
    glorn_matrix_row(editor, ui, a0, a1, b0 + 126.0f + static_cast<float>(m - 1) * rp, rp, S, m, snapshot);
  }
}

// The rectangles are computed once, before a section runs, so a change of state.wide_focus made by
// a section moves things in the next pass and not halfway through this one.
void glorn_control_section(EditorSurface& editor, Ui& ui, const Rect& body, const PanelSnapshot& snapshot,
                           GlornPanelState& state, const GlornLive& live) {
  const GlornFullLayout l = glorn_full_layout(body, state.wide_focus);
  glorn_control_column(editor, ui, l.control, snapshot);
  glorn_osc_section(editor, ui, l.oscillators, snapshot, live);
  glorn_mixer_section(editor, ui, l.mixer, snapshot);
  glorn_filter_section(editor, ui, l.filter, snapshot, state, live, true);
  glorn_output_section(editor, ui, l.output, snapshot, live);
  glorn_env_section(editor, ui, l.envelopes, snapshot, live);
  if (l.modulation) glorn_mod_section(editor, ui, *l.modulation, snapshot, live);
  glorn_seq_section(editor, ui, l.pattern, snapshot, state, live);
}

}  // namespace brovane
