// Snib's panel frame: the values of the frame, the header with its summary and open
// button, dropped files, the cut replies and the mark.
#include "panels/devices/snib/snib_panel.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "engine/dsp/tap.hpp"
#include "engine/devices/snib/snib_engine.hpp"
#include "engine/numeric.hpp"
#include "engine/text/ascii.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace snib_ui {

// Vertical positions are worked out from the bottom edge upward: knobs, control row, pads, and the
// waveform gets what is left under the header. On a narrow panel with top 0 and bottom 500, y0 is
// 10, y1 490, knob_top 416, control_top 382 and pads_bottom 372. The pads' share is (372 - 38) *
// 0.42 = 140, cut to 120, so pads_top is 252 and wave_bottom 242. On a short panel the 44 point
// minimum wins and wave_bottom can end up above the waveform's top; snib_wave_box then draws
// nothing.
SnibLayout snib_layout(const Rect& panel) {
  SnibLayout l;
  l.wide = panel.width() >= kWideWidth;
  l.margin = l.wide ? 16.0f : 10.0f;
  l.knob_d = l.wide ? 40.0f : 30.0f;
  l.button_w = l.wide ? 220.0f : 150.0f;
  l.extra = l.wide ? 48.0f : 0.0f;
  l.x0 = panel.left + l.margin;
  l.y0 = panel.top + l.margin;
  l.x1 = panel.right - l.margin;
  l.y1 = panel.bottom - l.margin;
  l.knob_top = l.y1 - l.extra - l.knob_d - 44.0f;
  l.control_top = l.knob_top - 34.0f;
  l.pads_bottom = l.control_top - 10.0f;
  const float pads_h = std::clamp((l.pads_bottom - (l.y0 + 28.0f)) * 0.42f, 44.0f, 120.0f);
  l.pads_top = l.pads_bottom - pads_h;
  l.wave_bottom = l.pads_top - 10.0f;
  return l;
}

// Key 60 gives class 0 and octave 60 / 12 - 1 = 4, so "C4". Negative keys are raised to 0 ("C-1")
// first, because a negative remainder would index in front of the table.
std::string snib_note_name(int key) {
  static constexpr const char* kClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const int k = std::max(key, 0);
  return std::string(kClasses[k % 12]) + std::to_string(k / 12 - 1);
}

// Rounds to the nearest semitone, so 57.1 becomes key 57, "A3". The saturating cast matters for a
// pitch beyond the range of int, where a plain conversion is undefined.
std::string snib_pitch_name(double pitch) {
  return snib_note_name(saturating_cast<int>(std::round(pitch)));
}

}  // namespace snib_ui

using namespace snib_ui;

namespace {

// A whole number of a JSON value 0 or above (an integral float included).
std::optional<std::uint64_t> whole_count(const nlohmann::ordered_json* v) {
  if (v == nullptr) return std::nullopt;
  // Tested before the signed case because is_number_integer is also true for unsigned values, and
  // one above the int64 range would not survive being read as signed.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    const auto i = v->get<std::int64_t>();
    return i >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(i)) : std::nullopt;
  }
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // The bound 1.8e19 lies just under 2^64, about 1.845e19, which keeps the cast defined. NaN
    // fails the first comparison and gives no count.
    if (d >= 0.0 && std::floor(d) == d && d < 1.8e19) return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

// Polled once a frame by snib_panel. It is the receiving end of two requests: the file dialog
// opened by snib_header answers under "snib_pick", and the command started by start_snib_cut
// answers under "snib_cut". Both keys must stay the same on the two sides.
void take_cut_replies(EditorSurface& editor, SnibPanelState& state, std::string_view how) {
  if (std::optional<FilePick> pick = editor.take_file_pick("snib_pick"); pick && pick->path) {
    start_snib_cut(editor, state, *pick->path, how);
  }
  std::optional<CommandReply> reply = editor.take_reply("snib_cut");
  if (!reply) return;
  // Cleared before the outcome is looked at, so a failed cut also frees the open button, which
  // ignores clicks while a cut is marked as running.
  state.cutting.reset();
  if (!reply->ok()) {
    editor.set_status(reply->message(), true);
    return;
  }
  const nlohmann::ordered_json& v = reply->value();
  const auto cuts = whole_count(arg_member(v, "cuts"));
  const nlohmann::ordered_json* from = arg_member(v, "from");
  if (cuts && from != nullptr && from->is_string()) {
    editor.set_status("Cut " + from->get<std::string>() + " into " + std::to_string(*cuts) + " pieces", false);
  }
}

// The state parsed again only when its text changed.
const snib::State& parsed_state(SnibPanelState& state, const std::optional<std::string>& text) {
  // parsed_once covers the first call: with no state text, parsed_text is empty too, the two
  // compare equal and the parse would be skipped. The returned reference points into the panel
  // state, and SnibFrame keeps a pointer to it for the rest of the frame.
  if (!state.parsed_once || state.parsed_text != text) {
    state.state = snib::parse_snib_state(text ? std::optional<std::string_view>(*text) : std::nullopt);
    state.parsed_text = text;
    state.parsed_once = true;
  }
  return state.state;
}

void snib_header(EditorSurface& editor, Ui& ui, const SnibFrame& f, const PanelSnapshot& snapshot,
                 SnibPanelState& state) {
  Painter& p = ui.painter();
  const SnibLayout& l = f.l;
  paint_snib_mark(p, l.x0 + 12.0f, l.y0 + 10.0f, f.accent);
  const Rect title = draw_small_caps(p, l.x0 + 30.0f, l.y0 + 10.0f, Align2::left_centre(), "SNIB", kBright);
  const std::string summary = snib_summary(*f.state, f.keymap, f.sel, editor.get_param("split"));
  // The summary gets only the room between the title and the button, and is shortened there rather
  // than running under the button.
  label_elided(p, {title.right + 14.0f, l.y0 + 2.0f, l.x1 - l.button_w - 10.0f, l.y0 + 18.0f}, summary, 11.5f, kSoft);

  const Rect button{l.x1 - l.button_w, l.y0 - 1.0f, l.x1, l.y0 + 21.0f};
  const Response r = ui.interact(button, ui.make_id("snib_open", snapshot.scope), Sense::clicks());
  p.rect_filled(button, 4.0f, r.hovered ? kHover : kBox);
  p.rect_stroke(button, 4.0f, Stroke{1.0f, r.hovered ? kOrange : kOutline}, StrokeAlign::Centre);
  text_at(p, button.center(), Align2::centre_centre(), snib_open_label(state, f.n), 11.5f, r.hovered ? kBright : kSoft);
  // Clicks do nothing while a cut is running. The chosen path does not come back here:
  // take_cut_replies collects it in a later frame and starts the cut.
  if (r.clicked && !state.cutting) {
    FilePickerRequest request{"snib_pick", "A vocal (or any audio) to cut into a Snib", "Audio", {}};
    for (std::string_view e : SNIB_AUDIO_EXTENSIONS) request.extensions.emplace_back(e);
    editor.request_file_picker(std::move(request));
  }
}

// A drop outside the panel returns before the files are taken. When the pointer position is
// unknown the drop is accepted. Of several files just the first with an accepted extension is cut,
// and a drop with none sets an error status.
void snib_take_drops(EditorSurface& editor, Ui& ui, const Rect& rect, SnibPanelState& state, std::string_view how) {
  if (!editor.has_dropped_files()) return;
  const std::optional<Vec2> at = ui.pointer();
  // Edges included: the far edges count as inside here.
  if (at && !(at->x >= rect.left && at->x <= rect.right && at->y >= rect.top && at->y <= rect.bottom)) return;
  const std::optional<std::vector<std::string>> files = editor.take_dropped_files();
  if (!files) return;
  if (const std::optional<std::string> audio = snib_first_audio(*files)) {
    start_snib_cut(editor, state, *audio, how);
  } else {
    editor.set_status("Snib cuts audio files (wav, aiff, flac, mp3, ogg)", true);
  }
}

}  // namespace

int snib_keymap(double value) {
  const double r = std::round(value);
  // Written as a negated comparison so that NaN also gives 0. The range is settled before the
  // cast: 1.4 gives 1, while 1.5 rounds to 2.
  if (!(r > 0.0)) return 0;
  return r >= 2.0 ? 2 : static_cast<int>(r);
}

std::size_t snib_selected_cut(const MeterTap* tap, double slice_param, std::size_t n) {
  const double v = tap != nullptr ? static_cast<double>(tap->level(snib::kTapSelected)) : slice_param;
  // A negative or NaN value selects cut 0. Without slices the result is 0 as well, which avoids n
  // - 1 wrapping around but is no valid index, so users of the result still compare it with n.
  const std::size_t s = v > 0.0 ? saturating_cast<std::size_t>(v) : 0;
  return n == 0 ? 0 : std::min(s, n - 1);
}

// Cuts are counted from 0 in the code and from 1 in the text. The sung pitch is added for the
// selected cut if it has one, and the one-per-key text leaves it out since no single cut is picked
// there.
std::string snib_summary(const snib::State& state, int keymap, std::size_t sel, double split) {
  const std::size_t n = state.slices.size();
  if (n == 0) return "Open or drop a recording to cut it into a playable instrument";
  std::string sung;
  if (sel < n && state.slices[sel].pitch) sung = " (sung " + snib_pitch_name(*state.slices[sel].pitch) + ")";
  const std::string count = std::to_string(n);
  switch (keymap) {
    case 1: return count + " cuts of " + state.from + ", one per key from C2";
    case 2: return "Cut " + std::to_string(sel + 1) + " of " + state.from + sung + " across the whole keyboard";
    default:
      // Pads start at C2, key 36, so n cuts end at key 35 + n: eight cuts end at 43, "G2". The
      // limit of 1000 is applied in size_t, before the value is narrowed to int.
      return count + " cuts of " + state.from + ". Pads C2\u2013" + snib_note_name(static_cast<int>(std::min<std::size_t>(35 + n, 1000))) +
             " pick a cut, keys from " + snib_pitch_name(split) + " play cut " + std::to_string(sel + 1) + sung;
  }
}

std::string_view snib_open_label(const SnibPanelState& state, std::size_t n) {
  if (state.cutting) return "Cutting\u2026";
  return n == 0 ? "Open audio file\u2026" : "Snib another file\u2026";
}

std::optional<std::string> snib_first_audio(std::span<const std::string> paths) {
  for (const std::string& path : paths) {
    const std::string lower = ascii_lowered(path);
    for (std::string_view ext : SNIB_AUDIO_EXTENSIONS) {
      // The length test comes first so that the index of the dot cannot wrap around. "Take.WAV"
      // matches through its lower-cased copy but is returned as it was given; a bare "wav" has no
      // dot and does not match.
      if (lower.size() > ext.size() && lower.ends_with(ext) && lower[lower.size() - ext.size() - 1] == '.') {
        return path;
      }
    }
  }
  return std::nullopt;
}

// Marks the cut as running before the command is sent, so the button label changes at once. A path
// without a file name stores an empty string, which still counts as running because the optional
// is set. An empty "how" falls back to "notes".
void start_snib_cut(EditorSurface& editor, SnibPanelState& state, std::string_view path, std::string_view how) {
  const std::filesystem::path p{std::string(path)};
  state.cutting = p.has_filename() ? p.filename().string() : std::string();
  nlohmann::json args = nlohmann::json::object();
  args["source"] = std::string(path);
  args["how"] = how.empty() ? std::string("notes") : std::string(how);
  editor.run_command_async("snib", "snib_cut", args);
}

void paint_snib_mark(Painter& p, float cx, float cy, Rgba colour) {
  Vec2 pts[25];
  for (int i = 0; i < 25; ++i) {
    const float t = static_cast<float>(i) / 24.0f;
    // At t = 1 the floor would give a fifth step, so it is held at 3. Each step moves the curve
    // 1.2 to the right and 0.8 up.
    const float s = std::min(std::floor(4.0f * t), 3.0f);
    pts[i] = {cx - 11.0f + 22.0f * t + 1.2f * s,
              cy + 5.0f * std::sin(-2.0f * std::numbers::pi_v<float> * 1.2f * t) - 0.8f * (s - 1.5f)};
  }
  const Stroke wave{colour.a == 0 ? 0.0f : 1.6f, colour};
  // Runs start at points 0, 7, 14 and 21, the last with four points. They share no points, and the
  // gaps between them make the wave look cut.
  for (std::size_t from = 0; from < 25; from += 7) {
    p.polyline(std::span<const Vec2>(pts + from, std::min<std::size_t>(7, 25 - from)), wave);
  }
  const Rgba faint = at_alpha(colour, 114);
  for (int j = 1; j <= 3; ++j) {
    const float x = cx - 11.0f + 6.7f * static_cast<float>(j) - 0.6f;
    p.line_segment({x, cy - 8.0f}, {x, cy + 8.0f}, Stroke{1.0f, faint});
  }
}

// The order matters. The state is parsed first, since the replies need its "how" and the selection
// its slice count. The scope check comes before the levels and the overview are updated, so
// neither carries over from another device. Drawing then goes from top to bottom.
void snib_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view salt, const PanelSnapshot& snapshot,
                SnibPanelState& state) {
  ui.painter().rect_filled(rect, 0.0f, kBackground);
  SnibFrame f;
  f.l = snib_layout(rect);
  f.grey = snapshot.dimmed;
  f.accent = f.grey ? kGrey : kOrange;
  f.dt = ui.delta_time();
  f.salt = salt;
  const snib::State& st = parsed_state(state, snapshot.state_text);
  f.state = &st;
  f.n = st.slices.size();
  f.keymap = snib_keymap(editor.get_param("keymap"));
  take_cut_replies(editor, state, st.how);
  const MeterTap* tap = editor.meter_tap();
  f.sel = snib_selected_cut(tap, editor.get_param("slice"), f.n);
  f.position = tap != nullptr ? static_cast<double>(tap->level(snib::kTapPosition)) : 0.0;
  // These fields belong to the device shown before. The parsed state needs no reset because
  // parsed_state compares the text itself.
  if (state.scope != snapshot.scope) {
    state.scope = snapshot.scope;
    state.pad_levels.clear();
    state.overview.reset();
    state.cutting.reset();
    state.failed_source.reset();
  }
  snib_update_levels(editor, state, f.n, f.dt);
  snib_update_overview(editor, state);
  // Replies, levels and the overview have been brought up to date by now, so a panel with no area
  // keeps its state current and skips just the drawing.
  if (rect.is_empty()) return;
  snib_header(editor, ui, f, snapshot, state);
  snib_take_drops(editor, ui, rect, state, st.how);
  snib_wave_box(editor, ui, f, snapshot, state);
  snib_pads(editor, ui, f, snapshot, state);
  snib_controls(editor, ui, f, snapshot, state);
  // Asks for another frame each time the panel is drawn, so the play line and the pad flashes keep
  // moving without input.
  ui.request_repaint();
}

namespace {

std::unique_ptr<OwnPanelState> make_snib_state() { return std::make_unique<SnibPanelState>(); }

void draw_snib_own(OwnPanelCall& call) {
  // The pointer form of dynamic_cast gives null for a state of another type, and then nothing is
  // drawn. The track goes in as the salt, which the waveform bands use as the target when a slice
  // is auditioned.
  if (auto* state = dynamic_cast<SnibPanelState*>(&call.state)) {
    snib_panel(call.editor, call.ui, call.rect, call.track, call.snapshot, *state);
  }
}

}  // namespace

// The first two entries belong together: the draw function casts to the type that the factory
// makes.
const OwnPanel kSnibOwnPanel{make_snib_state, draw_snib_own, nullptr};

}  // namespace brovane
