/*
 * Draws the pattern section with its two tabs, arpeggiator and sequencer. The parameters are the
 * only store of the pattern: steps are read afresh each frame and edits are written back through
 * the editor. Live slots supply the playing step and the key events. Step recording runs inside
 * the sequencer tab's drawing, keeps its progress in GlornPanelState and its root key in the
 * toolkit's memory, and so advances only while that tab is drawn.
 */
#include "panels/devices/glorn/glorn_seq.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/numeric.hpp"
#include "panels/devices/glorn/glorn_controls.hpp"
#include "panels/devices/glorn/glorn_painters.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

using namespace glorn_ui;

// Used for both the sequencer and the arpeggio rate. The position in the list is written as the
// parameter's value, so the order is part of the parameter's meaning.
constexpr std::string_view kGlornRates[] = {"1/4", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};
constexpr std::string_view kGlornArpModes[] = {"Up", "Down", "Up\u00b7Dn", "Order", "Rand"};
// The parameter holds the printed number, not the list position, so glorn_arp_tab gives this row
// an offset of 1.
constexpr std::string_view kGlornOctaves[] = {"1", "2", "3", "4"};
constexpr std::string_view kGlornPatternTabs[] = {"Arp", "Sequencer"};

// Steps count from 0 in code and from 1 in parameter ids: step 0 with "on" gives "seq_s1_on".
std::string glorn_step_id(std::size_t step, std::string_view word) {
  return "seq_s" + std::to_string(step + 1) + "_" + std::string(word);
}

// A slot as a whole number: truncated, saturated at the 32-bit range (NaN reads as 0 already).
int glorn_slot_int(float v, bool round) {
  const double d = round ? std::round(static_cast<double>(v)) : std::trunc(static_cast<double>(v));
  // Done in double because a float cannot hold 2147483647 exactly; it would become 2147483648 and
  // overflow the cast.
  return static_cast<int>(std::clamp(d, -2147483648.0, 2147483647.0));
}

// The inverse of writing index plus offset: an octave value of 3 with offset 1 selects entry 2.
// The lower bound matters because a negative double cannot be cast to an unsigned type.
std::size_t glorn_selected(double v, double offset) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::size_t>(std::max(round_half_away(v) - offset, 0.0));
}

// Writes one step when the key counter in slot 6 has changed since the last frame, with the note
// taken relative to the first recorded key. Keys 60, 64, 33 become 0, +4 and -24, the last held
// from -27.
void glorn_record_step(EditorSurface& editor, Ui& ui, const PanelSnapshot& snapshot, GlornRecording& rec,
                       const GlornLive& live, int length) {
  const float count = live.slot(6);
  // A negative count marks a recording just armed. The first frame only notes the current counter,
  // so keys played before arming are not recorded.
  if (rec.last_key_count < 0.0f) {
    rec.last_key_count = count;
    return;
  }
  if (count == rec.last_key_count) return;
  const int key = glorn_slot_int(live.slot(7), false);
  // The key itself stands in when no root is stored, which makes the note 0.
  int root = read_rec_root(ui, snapshot).value_or(key);
  // The first step always sets a new root, replacing one left in memory by an earlier recording.
  if (rec.steps == 0) {
    root = key;
    store_rec_root(ui, snapshot, key);
  }
  const std::uint64_t n = rec.steps + 1;
  const double note = std::clamp(static_cast<double>(key) - static_cast<double>(root), -24.0, 24.0);
  nlohmann::json change = nlohmann::json::object();
  change["seq_s" + std::to_string(n) + "_note"] = note;
  change["seq_s" + std::to_string(n) + "_on"] = 1.0;
  // Recording lengthens the pattern but never shortens it: with length 4, steps 1 to 4 leave it
  // alone and the fifth key makes it 5.
  change["seq_length"] = static_cast<double>(std::max<std::uint64_t>(static_cast<std::uint64_t>(length), n));
  // Note, switch and length go out as one change set rather than three separate writes.
  set_params_json(editor, change, false);
  // Disarms itself after step 16, so the next step number never passes the last row.
  rec.armed = n < 16;
  rec.steps = n;
  rec.last_key_count = count;
}

// The GATE and SWING bars of the sequencer's top row.
void glorn_seq_bar(EditorSurface& editor, Ui& ui, const Rect& bar, const PanelSnapshot& snapshot, std::string_view id,
                   std::string_view label) {
  // The lookup's result is used unchecked, so `id` must name a row of GLORN_PARAMS.
  const ParamSpec& row = GLORN_PARAMS[*glorn_param_row(id)];
  const float w = bar.width();
  const Response resp = ui.interact(bar, ui.make_id("qb_sf", snapshot.scope, id), Sense::click_and_drag());
  const double v = param_drag(editor, ui, resp, id, [&](const DragContext&, double start, float dx, float, bool shift) {
    // Dragging the bar's full width covers the whole range, and four widths are needed with shift.
    // For a range of 1 and a bar 100 wide, 25 pixels move the value by 0.25, or by 0.0625 with
    // shift.
    const double moved = start + (row.max - row.min) * dx / (shift ? 4.0 * w : w);
    return std::clamp(moved, row.min, row.max);
  });
  Painter& p = ui.painter();
  p.rect_filled(bar, 4.0f, kWell);
  const float frac = static_cast<float>(std::clamp((v - row.min) / (row.max - row.min), 0.0, 1.0));
  if (frac > 0.0f) p.rect_filled({bar.left, bar.top, bar.left + w * frac, bar.bottom}, 4.0f, at_alpha(kAmber, 56));
  const float cy = (bar.top + bar.bottom) / 2.0f;
  label_at(p, bar.left + 7.0f, cy, Align2::left_centre(), label, kDim);
  text_at(p, {bar.right - 7.0f, cy}, Align2::right_centre(), std::to_string(std::lround(v * 100.0)) + "%", 10.0f, kText);
}

// A step that is switched on, kept from the grid pass for the joining lines drawn afterwards. The
// index is stored because off steps leave gaps in the list; `cap` is the centre of the pitch mark.
struct GlornDrawnStep {
  std::size_t index;
  Vec2 cap;
  bool tie, glide;
};

// `r` is the whole section, used for the buttons in its title row, and `c` the content area inside
// it. Recording is handled first, then the grid, the joining lines, the flag lamps and the length
// row, all on the same sixteen columns of width `d`.
void glorn_sequencer_tab(EditorSurface& editor, Ui& ui, const Rect& r, const Rect& c, const PanelSnapshot& snapshot,
                         GlornPanelState& state, const GlornLive& live, double seq_on) {
  Painter& p = ui.painter();
  GlornRecording& rec = state.recording;
  // Narrow sections have no room for these buttons beside the tabs. Hiding them changes neither
  // the focus nor a recording in progress.
  if (r.width() > 520.0f) {
    const Response focus = glorn_lamp_button(ui, {r.right - 144.0f, r.top + 4.0f, r.right - 80.0f, r.top + 24.0f},
                                             "qb_focus", "WIDE", state.wide_focus, kAmber);
    if (focus.hovered) ui.tooltip("Give the sequencer the whole lower half");
    if (focus.clicked) state.wide_focus = !state.wide_focus;
    const Response rb = glorn_lamp_button(ui, {r.right - 214.0f, r.top + 4.0f, r.right - 150.0f, r.top + 24.0f},
                                          "qb_rec", "REC", rec.armed, kRed);
    if (rb.hovered) ui.tooltip("Step recording: each key you play writes the next step (from step 1), relative to the first key");
    // Each click starts from a clean record, so arming again begins at step 1 and takes a new
    // counter baseline.
    if (rb.clicked) rec = GlornRecording{!rec.armed, 0, -1.0f};
  }
  const double length_value = editor.get_param("seq_length");
  const int L = std::isfinite(length_value) ? static_cast<int>(std::clamp(round_half_away(length_value), 1.0, 16.0)) : 1;
  if (rec.armed) glorn_record_step(editor, ui, snapshot, rec, live, L);

  const float W = c.width();
  const float xr = c.left + std::min(0.42f * W, 300.0f);
  if (const auto k = glorn_tabs(ui, {c.left, c.top, xr, c.top + 22.0f}, "qb_seq_rate", kGlornRates,
                                glorn_selected(editor.get_param("seq_rate"), 0.0))) {
    glorn_write_param(editor, "seq_rate", static_cast<double>(*k));
  }
  const float xs = xr + 10.0f;
  // The 80 leaves room for the latch switch. Unless the floor of 60 applies, the second bar ends
  // 74 from the right edge, 2 short of the switch.
  const float bw = std::max((c.right - xs - 80.0f) * 0.5f, 60.0f);
  glorn_seq_bar(editor, ui, {xs, c.top, xs + bw, c.top + 22.0f}, snapshot, "seq_gate", "GATE");
  glorn_seq_bar(editor, ui, {xs + bw + 6.0f, c.top, xs + 2.0f * bw + 6.0f, c.top + 22.0f}, snapshot, "seq_swing", "SWING");
  glorn_lamp_switch(editor, ui, {c.right - 72.0f, c.top, c.right, c.top + 22.0f}, snapshot, "seq_latch", "LATCH", kAmber);

  // The 67 below the grid holds three lamp rows of 15, starting 4 down and ending at 49, and the
  // length row, which is centred at 57 and reaches 64.
  const float t = c.top + 30.0f, b = c.bottom - 67.0f, H = b - t, d = W / 16.0f;
  const int range = glorn_step_range(editor);
  // `s` is the height of 24 semitones, chosen so that +24 and -range land 6 pixels inside the
  // grid. With H = 192 and range 12, s is 120: note 0 lies 126 below `t` and -12 lies 186 below.
  // Range 24 shrinks s to 90.
  const float s = (H - 12.0f) * 24.0f / static_cast<float>(range + 24);
  const float y0z = t + 6.0f + s;
  auto y_of = [&](double v) { return y0z - static_cast<float>(v) * s / 24.0f; };
  const Rect area{c.left, t, c.right, b};
  p.rect_filled(area, 5.0f, kWell);
  // Shades the second and fourth groups of four steps, so the beats can be told apart.
  for (const int k : {1, 3}) {
    p.rect_filled({c.left + 4.0f * static_cast<float>(k) * d, t + 1.0f, c.left + 4.0f * static_cast<float>(k + 1) * d, b - 1.0f},
                  0.0f, Rgba::hex(0x0e0b0a));
  }
  for (const int v : {-24, -12, 12, 24}) {
    if (v < -range) continue;
    p.line_segment({c.left + 2.0f, y_of(v)}, {c.right - 2.0f, y_of(v)}, Stroke{1.0f, Rgba::hex(0x1b1512)});
  }
  p.line_segment({c.left + 2.0f, y0z}, {c.right - 2.0f, y0z}, Stroke{1.0f, Rgba::hex(0x2d241e)});

  // Read once for both the grid and the flag lamps below, so one frame draws both from the same
  // flags. All steps are asked for, which is what makes steps[i] valid in the loops.
  const std::vector<GlornStep> steps = read_steps(editor, 0, kGlornSteps);
  const bool running = live.slot(16) > 0.5f && seq_on > 0.5;
  // The arpeggio tab reads slot 5 too, so the step counts here only while the sequence itself is
  // on.
  const int playing = running ? glorn_slot_int(live.slot(5), false) : -1;
  std::vector<GlornDrawnStep> drawn;
  for (std::size_t i = 0; i < kGlornSteps; ++i) {
    const float sx0 = c.left + static_cast<float>(i) * d, sx1 = sx0 + d, xc = (sx0 + sx1) / 2.0f;
    const bool is_playing = static_cast<int>(i) == playing;
    if (is_playing) p.rect_filled({sx0 + 1.0f, t + 2.0f, sx1 - 1.0f, b - 2.0f}, 3.0f, at_alpha(kAmber, 30));
    if (i == 4 || i == 8 || i == 12) p.line_segment({sx0, t + 4.0f}, {sx0, b - 4.0f}, Stroke{1.0f, Rgba::hex(0x261e19)});
    const std::string note_id = glorn_step_id(i, "note");
    const Response resp = ui.interact({sx0, t, sx1, b}, ui.make_id("qb_step", snapshot.scope, i), Sense::click_and_drag());
    const double v = param_drag(editor, ui, resp, note_id, [&](const DragContext&, double start, float, float dy, bool shift) {
      // In a very short section `s` is zero or negative. The note then stays put instead of being
      // divided by zero or moving backwards.
      if (!(s > 0.0f)) return start;
      // Screen y grows downwards, hence the minus. With s = 120 a semitone takes 5 pixels, or 15
      // with shift; rounding keeps to whole semitones.
      const double moved = std::round(start - 24.0 * (dy / s) / (shift ? 3.0 : 1.0));
      // The start value widens the lower limit. Dragging the only note below -12 upwards can
      // shrink the range to 12 in mid-drag; a note that began at -20 can still be brought back to
      // -20.
      return std::clamp(moved, std::min(static_cast<double>(-range), start), 24.0);
    });
    if (resp.double_clicked) glorn_write_param(editor, note_id, 0.0);
    const bool inside = static_cast<int>(i) < L;
    const GlornStep& st = steps[i];
    const Rgba colour = !inside ? kInactive : st.accent ? kAccent : kAmber;
    if (!st.on) {
      p.circle_stroke({xc, y0z}, 3.0f, Stroke{1.0f, inside ? Rgba::hex(0x4a3d34) : kInactive});
    } else {
      const float h = std::max(d - 8.0f, 4.0f) / 2.0f;
      // Placed by the value the drag returned, not by st.note, which was read before this frame's
      // drag.
      const float y = y_of(v);
      // The bar runs from the zero line to the pitch in either direction, hence min and max. The
      // extra half pixel gives it some height at note 0.
      p.rect_filled({xc - h, std::min(y0z, y), xc + h, std::max(y0z, y) + 0.5f}, 2.0f,
                    at_alpha(colour, is_playing ? 140 : 71));
      if (is_playing) p.rect_filled({xc - h - 3.0f, y - 5.5f, xc + h + 3.0f, y + 5.5f}, 4.0f, at_alpha(colour, 89));
      p.rect_filled({xc - h, y - 2.5f, xc + h, y + 2.5f}, 2.0f, is_playing ? kWhite : colour);
      const long long whole = std::llround(v);
      // The number needs a column wider than 22, that is a content width over 352. Zero is left
      // out, since the mark then sits on the zero line.
      if (inside && d > 22.0f && whole != 0) {
        text_at(p, {xc, y - 10.5f}, Align2::centre_centre(), std::to_string(whole), 9.0f, is_playing ? kText : at_alpha(colour, 204));
      }
      drawn.push_back({i, {xc, y}, st.tie, st.glide});
    }
    if (resp.hovered || resp.dragged) {
      const long long whole = std::llround(v);
      text_at(p, {xc, t + 9.0f}, Align2::centre_centre(), (whole >= 0 ? "+" : "") + std::to_string(whole), 9.5f, kText);
    }
    if (resp.hovered) ui.tooltip("Drag the step's pitch (semitones from the held key) \u00b7 double-click for 0");
  }
  for (std::size_t k = 1; k < drawn.size(); ++k) {
    const GlornDrawnStep& a = drawn[k - 1];
    // Joins only direct neighbours, so an off step breaks the line. The earlier step's flags
    // decide, and glide takes precedence over tie when both are set.
    if (drawn[k].index != a.index + 1 || !(a.glide || a.tie)) continue;
    p.line_segment(a.cap, drawn[k].cap, a.glide ? Stroke{2.0f, at_alpha(kAmber, 204)} : Stroke{1.0f, at_alpha(kText, 102)});
  }
  // Frames the step the next key will write: after three recorded steps it surrounds the fourth.
  // An armed recording has at most 15 steps done, so the frame stays inside the grid.
  if (rec.armed) {
    const float n = static_cast<float>(rec.steps);
    p.rect_stroke({c.left + n * d + 1.0f, t + 1.0f, c.left + (n + 1.0f) * d - 1.0f, b - 1.0f}, 3.0f, Stroke{1.5f, kRed},
                  StrokeAlign::Inside);
  }
  p.rect_stroke(area, 5.0f, Stroke{1.0f, kOutline}, StrokeAlign::Inside);

  // Words, labels, colours and the choice of `set` below share one order; a change to one needs
  // the same change in the others.
  constexpr std::string_view kFlagWords[] = {"on", "accent", "glide"};
  constexpr std::string_view kFlagLabels[] = {"STEP", "ACCENT", "GLIDE"};
  const Rgba flag_colours[] = {kAmber, kAccent, kOrange};
  for (std::size_t k = 0; k < 3; ++k) {
    const float yk = b + 4.0f + 15.0f * static_cast<float>(k) + 7.5f;
    for (std::size_t i = 0; i < kGlornSteps; ++i) {
      const float xc = c.left + (static_cast<float>(i) + 0.5f) * d;
      const Response resp = ui.interact({xc - d / 2.0f, yk - 7.5f, xc + d / 2.0f, yk + 7.5f},
                                        ui.make_id("qb_lamp", snapshot.scope, k, i), Sense::clicks());
      const GlornStep& st = steps[i];
      const bool set = k == 0 ? st.on : k == 1 ? st.accent : st.glide;
      // Past the pattern's length a lamp looks unset whatever is stored, but a click still flips
      // the stored flag, and it shows once the length takes that step in.
      if (static_cast<int>(i) < L && set) {
        const bool is_playing = static_cast<int>(i) == playing;
        p.circle_filled({xc, yk}, is_playing ? 7.0f : 5.0f, at_alpha(flag_colours[k], is_playing ? 114 : 51));
        p.circle_filled({xc, yk}, 3.0f, is_playing ? kWhite : flag_colours[k]);
      } else {
        p.circle_filled({xc, yk}, 3.0f, resp.hovered ? kDim : Rgba::hex(0x332a24));
      }
      if (resp.clicked) {
        nlohmann::json change = nlohmann::json::object();
        change[glorn_step_id(i, kFlagWords[k])] = set ? 0.0 : 1.0;
        set_params_json(editor, change, false);
      }
    }
  }

  const float yL = b + 57.0f;
  float x = c.left;
  for (std::size_t k = 0; k < 3; ++k) {
    p.circle_filled({x + 4.0f, yL}, 3.0f, flag_colours[k]);
    const Rect label = label_at(p, x + 11.0f, yL, Align2::left_centre(), kFlagLabels[k], kCaption);
    x = label.right + 14.0f;
  }
  const float xe = x;
  // Numbers sit under their own columns and are laid from 16 downwards until they would come
  // within 20 pixels of the legend. With 40 pixel columns and a legend ending at 200, lengths 16
  // to 7 are offered; the shorter ones are then not clickable here.
  for (int n = 16; n >= 1; --n) {
    const float lx = c.left + static_cast<float>(n - 1) * d;
    if (lx < xe + 20.0f) break;
    const Rect cell{lx, yL - 7.0f, lx + d, yL + 7.0f};
    const Response resp = ui.interact(cell, ui.make_id("qb_len", snapshot.scope, n - 1), Sense::clicks());
    text_at(p, cell.center(), Align2::centre_centre(), std::to_string(n), 9.0f, n == L ? kAmber : resp.hovered ? kText : kCaption);
    if (resp.hovered) ui.tooltip("Click to make this the last step");
    if (resp.clicked) glorn_write_param(editor, "seq_length", static_cast<double>(n));
  }
}

// Stacks three choice rows, two knobs with the latch, a row of step lamps and, given the height, a
// keyboard. Controls stay usable while the arpeggio is off; only the knob colour and the lamps
// follow its switch.
void glorn_arp_tab(EditorSurface& editor, Ui& ui, const Rect& c, const PanelSnapshot& snapshot, const GlornLive& live,
                   double arp_on) {
  Painter& p = ui.painter();
  const Rgba knob_accent = arp_on > 0.5 ? kAmber : kCaption;
  const struct {
    std::string_view id, label;
    std::span<const std::string_view> options;
    // What is added to the list index to get the parameter's value. Reading subtracts it in
    // glorn_selected and writing adds it, so the two must agree.
    double offset;
  } rows[] = {{"arp_mode", "MODE", kGlornArpModes, 0.0}, {"arp_rate", "RATE", kGlornRates, 0.0},
              {"arp_octaves", "OCTAVES", kGlornOctaves, 1.0}};
  for (std::size_t q = 0; q < 3; ++q) {
    const float yq = c.top + 2.0f + 30.0f * static_cast<float>(q);
    label_at(p, c.left, yq + 11.0f, Align2::left_centre(), rows[q].label, kCaption);
    const std::string word = "qb_arp_" + std::string(rows[q].id);
    if (const auto k = glorn_tabs(ui, {c.left + 64.0f, yq, c.right, yq + 22.0f}, word, rows[q].options,
                                  glorn_selected(editor.get_param(rows[q].id), rows[q].offset))) {
      glorn_write_param(editor, rows[q].id, static_cast<double>(*k) + rows[q].offset);
    }
  }
  const float W = c.width();
  // The two knobs share the width left of the latch switch, each centred in its half. For W = 280
  // they stand 50 and 150 from the left and the switch begins at 204.
  const float k = (W - 80.0f) * 0.5f, yk = c.top + 120.0f;
  glorn_knob(editor, ui, c.left + 0.5f * k, yk, 40.0f, snapshot, "arp_gate", "GATE", knob_accent);
  glorn_knob(editor, ui, c.left + 1.5f * k, yk, 40.0f, snapshot, "arp_swing", "SWING", knob_accent);
  glorn_lamp_switch(editor, ui, {c.right - 76.0f, yk - 10.0f, c.right, yk + 10.0f}, snapshot, "arp_latch", "LATCH", kAmber);

  // In a short section the lamp row moves up to stay 12 above the bottom edge.
  const float ky = std::min(c.top + 166.0f, c.bottom - 12.0f);
  // The keyboard needs more than 24 pixels under the lamps, which means a content height over 206.
  if (c.bottom - (ky + 16.0f) > 24.0f) {
    const int note = glorn_slot_int(live.slot(9), true);
    // Note 0 and below count as no note, so the keyboard lights nothing for them even while
    // something sounds.
    const bool lit = note >= 1 && (live.slot(8) > 0.5f || live.slot(16) > 0.5f);
    paint_keyboard_strip(p, {c.left, ky + 16.0f, c.right, c.bottom}, 36, 96, lit, note, kAmber);
  }
  const int step = glorn_slot_int(live.slot(5), false);
  for (int i = 0; i < 16; ++i) {
    const Vec2 at{c.left + (static_cast<float>(i) + 0.5f) * W / 16.0f, ky};
    if (arp_on > 0.5 && i == step) {
      p.circle_filled(at, 7.0f, at_alpha(kAmber, 63));
      p.circle_filled(at, 3.0f, kAmber);
    } else {
      p.circle_filled(at, 3.0f, Rgba::hex(0x332a24));
    }
  }
}

}  // namespace

// Reads the half-open range from `first` to `last`, cut off at kGlornSteps. A `first` at or past
// the end gives an empty list, so callers must not index it by absolute step unless `first` is 0.
std::vector<GlornStep> read_steps(const EditorSurface& editor, std::size_t first, std::size_t last) {
  std::vector<GlornStep> out;
  for (std::size_t i = first; i < std::min(last, kGlornSteps); ++i) {
    out.push_back(glorn_step_from(editor.get_param(glorn_step_row_name(i, kStepNote)),
                                  editor.get_param(glorn_step_row_name(i, kStepOn)),
                                  editor.get_param(glorn_step_row_name(i, kStepTie)),
                                  editor.get_param(glorn_step_row_name(i, kStepAccent)),
                                  editor.get_param(glorn_step_row_name(i, kStepGlide))));
  }
  return out;
}

// The id is built from the same word and scope as in store_rec_root. The two must stay alike, or
// the stored root is never found; the scope keeps the roots of different panels apart.
std::optional<int> read_rec_root(Ui& ui, const PanelSnapshot& snapshot) {
  if (const int* root = ui.memory().get<int>(ui.make_id("qb_rec_root", snapshot.scope))) return *root;
  return std::nullopt;
}

void store_rec_root(Ui& ui, const PanelSnapshot& snapshot, int key) {
  ui.memory().put(ui.make_id("qb_rec_root", snapshot.scope), key);
}

// Gives the grid's lower extent in semitones: 12 normally, 24 as soon as any step lies below -12,
// even one that is off or past the length. A lowest note of -12 still gives 12, and -13 gives 24.
// NaN notes are skipped.
int glorn_step_range(const EditorSurface& editor) {
  double lowest = 0.0;
  for (std::size_t i = 0; i < kGlornSteps; ++i) {
    const double v = editor.get_param(glorn_step_row_name(i, kStepNote));
    if (!std::isnan(v)) lowest = std::min(lowest, v);
  }
  return lowest < -12.0 ? 24 : 12;
}

void glorn_seq_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                       GlornPanelState& state, const GlornLive& live) {
  const double seq_on = editor.get_param("seq_on"), arp_on = editor.get_param("arp_on");
  Painter& p = ui.painter();
  const Rect c = glorn_section_frame(p, r, "PATTERN", kAmber);
  if (const auto k = glorn_tabs(ui, {r.left + 92.0f, r.top + 4.0f, r.left + 242.0f, r.top + 24.0f}, "qb_ptab",
                                kGlornPatternTabs, state.show_sequencer ? 1 : 0)) {
    // Applied before the switch and the body are drawn, so both already belong to the newly chosen
    // tab in this frame. Choosing a tab changes only the view; the ON switch decides what plays.
    state.show_sequencer = *k == 1;
  }
  if (live.tap != nullptr && live.slot(16) > 0.5f) {
    label_at(p, r.left + 252.0f, r.top + 14.0f, Align2::left_centre(), "RUNNING", kAmber);
  }
  glorn_lamp_switch(editor, ui, {r.right - 74.0f, r.top + 4.0f, r.right - 10.0f, r.top + 24.0f}, snapshot,
                    state.show_sequencer ? "seq_on" : "arp_on", "ON", kAmber);
  if (state.show_sequencer) {
    glorn_sequencer_tab(editor, ui, r, c, snapshot, state, live, seq_on);
  } else {
    glorn_arp_tab(editor, ui, c, snapshot, live, arp_on);
  }
}

}  // namespace brovane
