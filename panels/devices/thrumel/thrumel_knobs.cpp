/*
 * Draws the panel's knobs, toggles and buttons and turns pointer input into edits. A knob reads
 * its shown value from the panel state or snapshot, feeds the pointer response to drag_value, and
 * sends what comes out as a command or parameter change; the new value appears once the state
 * carries it. Pad and mic edits made by dragging carry a gesture number drawn from the counter in
 * ThrumelPanelState, so thrumel_gesture_start has to run on the response before any value of that
 * drag is sent. The rest are text formats and the envelope curve.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/drag_rule.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/buttons.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_widgets.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

namespace {

// The format must take exactly one double. Text longer than 63 characters is cut by snprintf, not
// overrun.
std::string tmn_printf(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The index found here is a row of bus_controls() and is also what the bus value conversions in
// bus_knob take. An unknown key gives nullopt, and bus_knob then draws nothing.
std::optional<std::size_t> tmn_bus_index(std::string_view key) {
  const auto rows = thrumel::bus_controls();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id == key) return i;
  }
  return std::nullopt;
}

// For these decibel rows the knob's arc starts at the position of 0, so cut and boost grow in
// opposite directions. Other bus rows fill from the low end.
bool tmn_arc_from_zero(std::string_view key) {
  return key == "level_db" || key == "bus_low_db" || key == "bus_mid_db" || key == "bus_presence_db" ||
         key == "bus_air_db";
}


// x and y are the knob's centre, so the offsets are measured from its lower edge: the caption sits
// 9 below it and the value 22 below it, whatever the diameter.
void tmn_texts(Painter& p, float x, float y, float d, std::string_view label, std::string_view value, Rgba label_colour,
               bool active) {
  label_at(p, x, y + d * 0.5f + 9.0f, Align2::centre_centre(), label, label_colour);
  tm_label(p, x, y + d * 0.5f + 22.0f, Align2::centre_centre(), value, 9.5f,
           active ? Rgba::hex(0xffffff) : tml::kText);
}

// The pad counterpart of tmn_arc_from_zero. An id missing from this list gets an arc from one end
// of the knob instead.
bool tmn_pad_arc_from_zero(std::string_view id) {
  constexpr std::string_view kCentred[] = {"level_db",   "pan",        "tune_st",    "cents",
                                           "choke",      "eq_low_db",  "eq_mid1_db", "eq_mid2_db",
                                           "eq_high_db", "trans_attack_db", "trans_sustain_db"};
  for (std::string_view c : kCentred) {
    if (c == id) return true;
  }
  return false;
}

// JSON has no form for NaN or infinity, so a value that is not finite goes out as null.
nlohmann::json tmn_number(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(); }

}  // namespace

// The number is taken in the frame the drag starts (which reports nothing yet).
void thrumel_gesture_start(Ui& ui, ThrumelPanelState& state, const Response& r) {
  // The counter is shared by the whole panel while the number is stored under the widget's own id,
  // so two drags never get the same number and a knob finds its own again in later frames.
  if (r.drag_started) ui.memory().put(r.id.with("gesture"), ++state.gesture_serial);
}

// Reads the number stored at the drag's start, so the values sent during the drag and the one at
// release carry the same one. If none is stored yet, a fresh one is drawn and kept. The number
// stays after release until the next drag overwrites it.
std::uint64_t thrumel_gesture_number(Ui& ui, ThrumelPanelState& state, const Response& r) {
  const WidgetId key = r.id.with("gesture");
  if (ui.memory().get<std::uint64_t>(key) == nullptr) ui.memory().put(key, ++state.gesture_serial);
  return *ui.memory().get<std::uint64_t>(key);
}

// The caller must make sure that control is below kPadControlCount, because it indexes
// PAD_CONTROLS unchecked. Pass a gesture number for values that belong to a drag and nullopt for a
// single step such as a toggle or reset; the argument is then left out.
void send_pad_set(EditorSurface& editor, std::string_view track, std::uint8_t note, std::size_t control, double v,
                  std::optional<std::uint64_t> gesture) {
  nlohmann::json args = nlohmann::json::object();
  args["track"] = std::string(track);
  args["pad"] = note;
  args["set"] = nlohmann::json{{std::string(thrumel::PAD_CONTROLS[control].id), tmn_number(v)}};
  if (gesture) args["gesture"] = "ui-" + std::to_string(*gesture);
  editor.run_command("thrumel_pad_set", args);
}

// The pad's values before the edits in the state are applied, which is what a double-click goes
// back to. A note without settings gets the defaults.
thrumel::PadValues pad_kit_values(const ThrumelPanelState& state, std::uint8_t note) {
  const auto found = state.view.settings.pads.find(note);
  return found != state.view.settings.pads.end() ? found->second : thrumel::pad_defaults();
}

// The kit's values with the state's edits laid over them: what the controls display and what a
// drag starts from.
thrumel::PadValues pad_shown_values(const ThrumelPanelState& state, std::uint8_t note) {
  return thrumel::apply_state_pad_edits(pad_kit_values(state, note), state.view.state, note);
}

// Returns the slot width and the left edge of the first slot. Slots share the row evenly but grow
// no wider than the knob plus 40, and the group is then centred: a row 300 wide with three knobs
// of 40 gives min(100, 80) = 80 and starts 30 from the left. A count of zero divides by one.
std::pair<float, float> pad_knob_slots(const PadKnobRow& row, float d, std::size_t n) {
  const float width = row.right - row.left;
  const float slot = std::min(width / static_cast<float>(std::max<std::size_t>(n, 1)), 40.0f + d);
  return {slot, row.left + (width - slot * static_cast<float>(n)) * 0.5f};
}

// What a pad knob's picture and texts are drawn from (no padding: it is compared byte
// for byte).
struct TmnKnobKey {
  double value = 0.0;
  Vec2 centre;
  float d = 0.0f, position = 0.0f, zero = 0.0f;
  Rgba accent;
  std::uint32_t active = 0;
  // Stays zero. It fills the struct up to a multiple of the double's alignment, so no tail bytes
  // with undefined content enter the comparison. A new field has to keep the sum in the assertion
  // below true.
  std::uint32_t spare = 0;
};
static_assert(sizeof(TmnKnobKey) == sizeof(double) + 5 * sizeof(float) + sizeof(Rgba) + 2 * sizeof(std::uint32_t));

// Moves along the knob's travel rather than its value, so curved ranges feel even. Up is negative
// dy: 190 points cover the full travel, or 1000 with Shift, so dragging up 19 points adds 0.1 to
// the position. The position is clamped before it is turned back into a value, which keeps the
// result in range.
double pad_knob_drag_value(std::size_t control, double start, float dy, bool shift) {
  const ParamSpec& row = thrumel::PAD_CONTROLS[control];
  const double p = std::clamp(knob_position(row, start) - dy / (shift ? 1000.0 : 190.0), 0.0, 1.0);
  const double v = knob_position_to_value(row, p);
  const std::string_view id = row.id;
  // Tuning snaps to whole steps, or to tenths with Shift: 3.27 becomes 3 or 3.3. Cents and choke
  // are whole numbers either way.
  if (id == "tune_st") return shift ? std::round(v * 10.0) / 10.0 : std::round(v);
  if (id == "cents" || id == "choke") return std::round(v);
  return v;
}

void pad_knob_row(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const PadKnobRow& row, float d,
                  std::string_view track, std::uint8_t note, std::span<const PadKnobSpec> specs, Rgba accent) {
  // Written as a negated comparison so that a NaN diameter is turned away as well as zero or less.
  if (!(d > 0.0f) || specs.empty()) return;
  const float r = d * 0.5f;
  const auto [slot, start] = pad_knob_slots(row, d, specs.size());
  const thrumel::PadValues kit = pad_kit_values(state, note);
  const thrumel::PadValues shown = pad_shown_values(state, note);
  const auto edits = state.view.state.pads.find(note);
  Painter& p = ui.painter();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const std::size_t c = specs[i].control;
    if (c >= thrumel::kPadControlCount) continue;
    const ParamSpec& spec = thrumel::PAD_CONTROLS[c];
    const float cx = start + (static_cast<float>(i) + 0.5f) * slot;
    const float top = row.top + 2.0f, cy = top + r, bottom = top + d;
    // Cut to the painter's clip, so the part of a knob that is not visible does not take the
    // pointer.
    const Rect hit = Rect{cx - r, top, cx + r, bottom}.intersect(p.clip_rect());
    const Response resp = ui.interact(hit, ui.make_id("tm_knob", note, c), Sense::click_and_drag());
    thrumel_gesture_start(ui, state, resp);
    const double v = shown[c];
    const DragOutcome drag = drag_value(ui, resp, v, [c](double s, float, float dy, bool shift) {
      return pad_knob_drag_value(c, s, dy, shift);
    });
    // Both values are sent under one gesture number, so the final value at release belongs to the
    // same gesture as the ones before it.
    for (const std::optional<double>& x : {drag.emit, drag.release}) {
      if (x) send_pad_set(editor, track, note, c, *x, thrumel_gesture_number(ui, state, resp));
    }
    // The reset sends the kit's own value as a single step. Nothing is sent when the knob already
    // stands there, so a stray double-click makes no edit.
    if (resp.double_clicked && std::fabs(v - kit[c]) > 1e-9) send_pad_set(editor, track, note, c, kit[c], std::nullopt);
    const bool active = resp.hovered || drag.dragging;
    const double w = drag.shown;
    // Where the arc begins. Signed controls start at the position of 0. Decay and lowpass start at
    // the top end, so their arc is empty at the maximum and grows as the value comes down.
    // Everything else starts at the low end.
    const float zero = tmn_pad_arc_from_zero(spec.id) ? static_cast<float>(knob_position(spec, 0.0))
                       : spec.id == "decay_ms" || spec.id == "lowpass_hz" ? 1.0f
                                                                          : 0.0f;
    // The knob with its caption and value, drawn again as they are while it stays put.
    TmnKnobKey key;
    key.value = w;
    key.centre = {cx, cy};
    key.d = d;
    key.position = static_cast<float>(knob_position(spec, w));
    key.zero = zero;
    key.accent = accent;
    key.active = active;
    KeptDrawing& kept = ui.memory().get_or<KeptDrawing>(ui.make_id("tm_knob_pic", note, c), [] { return KeptDrawing{}; });
    // The key holds what decides the picture, except the caption: a given note and control must
    // keep the same label, or the old text stays on screen.
    p.kept(kept, {std::as_bytes(std::span(&key, 1))}, [&] {
      paint_knob(p, cx, cy, d, key.position, zero, accent, active);
      tmn_texts(p, cx, cy, d, specs[i].label, format_pad_value(c, w), active ? tml::kText : tml::kSecondary, active);
    });
    // The dot marks that the state holds an edit for this control, even one equal to the kit's
    // value, and it is shown only with the mix setting on. It is drawn outside the kept picture
    // because the key does not cover it.
    if (state.view.settings.mix && edits != state.view.state.pads.end() &&
        std::any_of(edits->second.begin(), edits->second.end(), [&spec](const auto& e) { return e.first == spec.id; })) {
      p.circle_filled({cx + r, top}, 2.5f, tml::kAccent);
    }
    if (resp.hovered && !drag.dragging) {
      ui.tooltip(std::string(spec.help) + "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset");
    }
  }
}

void pad_toggle(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& rect, std::string_view track,
                std::uint8_t note, std::size_t control, std::string_view label, Rgba accent) {
  if (control >= thrumel::kPadControlCount) return;
  // Switches are stored as numbers, with anything above 0.5 counting as on. A click sends the
  // opposite as exactly 0 or 1.
  const bool on = pad_shown_values(state, note)[control] > 0.5;
  const Response r = pill_toggle(ui, rect, ui.make_id("tm_tog", note, control), label, on, accent);
  if (r.hovered) ui.tooltip(thrumel::PAD_CONTROLS[control].help);
  if (r.clicked) send_pad_set(editor, track, note, control, on ? 0.0 : 1.0, std::nullopt);
}

// Buttons are laid out from right to left: each call takes its width off cursor.right plus a gap
// of 6, so the first call ends up rightmost. A label measuring 40 gives a button 58 wide and moves
// the cursor by 64, clicked or not. The salt keeps the ids of buttons apart and has to be unique
// among them.
bool panel_button(ButtonRow& cursor, Ui& ui, std::string_view label, std::string_view salt) {
  const float width = measure_text(ui.painter(), label, 11.0f) + 18.0f;
  const Rect rect{cursor.right - width, cursor.row.top + 2.0f, cursor.right, cursor.row.top + 24.0f};
  cursor.right -= width + 6.0f;
  const Response r = ui.interact(rect, ui.make_id("tm_btn", salt), Sense::clicks());
  chip_button(ui, rect, r, label, false, tml::kAccent);
  return r.clicked;
}

// These forms fix the format, so they can be passed where a plain function from double to text is
// wanted.
std::string bus_format_level(double x) { return bus_value_text(BusFormat::Decibels, x); }
std::string bus_format_amount(double x) { return bus_value_text(BusFormat::Amount, x); }
std::string bus_format_percent(double x) { return bus_value_text(BusFormat::Percent, x); }
std::string bus_format_seconds(double x) { return bus_value_text(BusFormat::Seconds, x); }
std::string bus_format_loosen(double x) { return bus_value_text(BusFormat::Lateness, x); }
std::string bus_format_vary(double x) { return bus_value_text(BusFormat::VelocitySpread, x); }
std::string bus_format_xfade(double x) { return bus_value_text(BusFormat::Crossfade, x); }
std::string bus_format_count(double x) { return bus_value_text(BusFormat::Count, x); }

// x runs from 0 to 1 across the plot. The gain is 0 before the start, rises linearly over the
// attack, holds at 1, then falls exponentially. Times in e are in seconds.
float hit_envelope_gain(const HitEnvelope& e, float x) {
  if (x < e.start) return 0.0f;
  // Distance along the plot times span is time in the sample; dividing by the pitch ratio gives
  // time as heard, the unit of attack, hold and decay. With ratio 2, half a second of sample
  // passes in 0.25 s.
  const double t = (x - e.start) * e.span / e.ratio;
  // A zero attack is at full gain at once, which also avoids dividing by zero.
  const double g = e.attack > 0.0 ? std::min(t / e.attack, 1.0) : 1.0;
  const double u = t - e.attack - e.hold;
  // exp(-6.9078) is about 0.001, so the gain is down 60 dB after one decay time and about 0.032
  // after half of it. An infinite decay skips this and stays at the held level.
  if (u > 0.0 && std::isfinite(e.decay)) return static_cast<float>(g * std::exp(-6.9078 * u / e.decay));
  return static_cast<float>(g);
}

// The constant gain used to draw the hit without its envelope.
float unity_curve_gain(float) { return 1.0f; }

std::string signed_db_text(double v) {
  // Anything that would round to zero is written without a sign; otherwise -0.04 would read "-0.0
  // dB".
  if (std::fabs(v) < 0.05) return "0.0 dB";
  return tmn_printf(v < 0.0 ? "%.1f dB" : "+%.1f dB", v);
}

// Amounts, lateness and crossfade turn into a word below half of their last printed digit: an
// amount of 0.004 reads "off" where 0.35 reads "35 %".
std::string bus_value_text(BusFormat format, double v) {
  switch (format) {
    case BusFormat::Decibels:
      return signed_db_text(v);
    case BusFormat::Amount:
      return v < 0.005 ? "off" : tmn_printf("%.0f %%", v * 100.0);
    case BusFormat::Percent:
      return tmn_printf("%.0f %%", v * 100.0);
    case BusFormat::Seconds:
      return tmn_printf("%.2f s", v);
    case BusFormat::Lateness:
      return v < 0.05 ? "off" : tmn_printf("%.1f ms", v);
    case BusFormat::VelocitySpread:
      // The stored value is a fraction of a spread of 24, so 0.5 reads as plus or minus 12.
      return v < 0.005 ? "off" : "\u00b1" + tmn_printf("%.0f", v * 24.0);
    case BusFormat::Crossfade:
      return v < 0.5 ? "hard" : tmn_printf("%.0f vel", v);
    case BusFormat::Count:
      return tmn_printf("%.0f", v);
  }
  return {};
}

// Shows the value as the settings map it and edits the parameter behind it. The two can differ, so
// shown values pass through bus_value_or on the way out while the default is sent as it is.
void bus_knob(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, float x, float y, float d,
              const PanelSnapshot& snapshot, std::string_view key, std::string_view label, Rgba accent,
              BusFormat format) {
  const std::optional<std::size_t> index = tmn_bus_index(key);
  if (!index || !(d > 0.0f)) return;
  const ParamSpec& row = thrumel::bus_controls()[*index];
  const thrumel::ThrumelSettings& settings = state.view.settings;
  const double shown = thrumel::bus_value_in_map(settings, snapshot.params, *index);
  const Rect square{x - d * 0.5f, y - d * 0.5f, x + d * 0.5f, y + d * 0.5f};
  const Response r = ui.interact(square, ui.make_id("tm_kit", key), Sense::click_and_drag());
  const DragOutcome drag = drag_value(ui, r, shown, KnobDragMapping{&row});
  const std::string id(key);
  for (const std::optional<double>& s : {drag.emit, drag.release}) {
    if (!s) continue;
    const double param = thrumel::bus_value_or(settings, *index, *s);
    // The drag is one host gesture: kept open until the button goes up.
    set_params_json(editor, nlohmann::json{{id, std::isfinite(param) ? nlohmann::json(param) : nlohmann::json()}}, true);
  }
  // The default is already a parameter value, so it skips the conversion. It is sent as a complete
  // edit, with no host gesture left open.
  if (r.double_clicked) set_params_json(editor, nlohmann::json{{id, row.default_value}}, false);
  const bool active = r.hovered || drag.dragging;
  const double value = drag.shown;
  Painter& p = ui.painter();
  paint_knob(p, x, y, d, static_cast<float>(value_to_norm(row, value)),
             tmn_arc_from_zero(key) ? static_cast<float>(value_to_norm(row, 0.0)) : 0.0f, accent, active);
  tmn_texts(p, x, y, d, label, bus_value_text(format, value), active ? tml::kText : tml::kSecondary, active);
  const auto param = snapshot.params.find(id);
  // A parameter missing from the snapshot counts as being at its default, so it gets no dot. The
  // comparison uses the raw parameter, not the mapped value on the knob.
  const double present = param != snapshot.params.end() ? param->second : row.default_value;
  if (settings.mix && std::fabs(present - row.default_value) > 1e-6) {
    p.circle_filled({x + d * 0.5f, y - d * 0.5f}, 2.5f, tml::kAccent);
  }
  if (r.hovered && !drag.dragging) {
    ui.tooltip(std::string(row.help) + "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click for the mix's value");
  }
}

void mic_knob(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, float x, float y, float d,
              std::string_view track, std::string_view mic, std::size_t control, std::string_view label) {
  // Only the first two mic controls have a knob; the values also hold the mute, which is read
  // below.
  if (control > 1 || !(d > 0.0f)) return;
  const ParamSpec& row = thrumel::MIC_CONTROLS[control];
  const auto found = state.view.settings.mics.find(std::string(mic));
  // A mic without settings starts from default values. This base, before the state's edits, is
  // also what a double-click sends.
  const thrumel::MicValues base = found != state.view.settings.mics.end() ? found->second : thrumel::MicValues{};
  const thrumel::MicValues values = thrumel::apply_state_mic_edits(base, state.view.state, mic);
  const Rect square{x - d * 0.5f, y - d * 0.5f, x + d * 0.5f, y + d * 0.5f};
  const Response r = ui.interact(square, ui.make_id("tm_mic", mic, control), Sense::click_and_drag());
  thrumel_gesture_start(ui, state, r);
  const DragOutcome drag = drag_value(ui, r, values[control], KnobDragMapping{&row});
  const std::string key(row.id);
  for (const std::optional<double>& v : {drag.emit, drag.release}) {
    if (!v) continue;
    nlohmann::json args = nlohmann::json::object();
    args["track"] = std::string(track);
    args["mic"] = std::string(mic);
    // The control's id is itself the argument name here, unlike the pad command, which nests its
    // values under "set".
    args[key] = std::isfinite(*v) ? nlohmann::json(*v) : nlohmann::json();
    args["gesture"] = "ui-" + std::to_string(thrumel_gesture_number(ui, state, r));
    editor.run_command("thrumel_mic_set", args);
  }
  if (r.double_clicked) {
    nlohmann::json args = nlohmann::json::object();
    args["track"] = std::string(track);
    args["mic"] = std::string(mic);
    args[key] = base[control];
    editor.run_command("thrumel_mic_set", args);
  }
  const bool active = r.hovered || drag.dragging;
  // A muted mic is drawn in the dim colour but its knob still responds, so its level can be set
  // before it is heard again.
  const bool muted = values[thrumel::kMicMute] > 0.5;
  const double value = drag.shown;
  Painter& p = ui.painter();
  paint_knob(p, x, y, d, static_cast<float>(value_to_norm(row, value)), static_cast<float>(value_to_norm(row, 0.0)),
             muted ? tml::kDim : tml::kAccent, active);
  // Control 1 borrows the text form of pad control 1, the PAN knob; control 0 reads as decibels.
  tmn_texts(p, x, y, d, label, control == 1 ? format_pad_value(1, value) : signed_db_text(value), tml::kSecondary,
            active);
  if (r.hovered && !drag.dragging) ui.tooltip(std::string(row.help) + "\nDrag up/down \u00b7 double-click to reset");
}

}  // namespace brovane
