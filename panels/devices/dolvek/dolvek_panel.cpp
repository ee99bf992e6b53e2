/*
 * Builds one frame of the device panel: dolvek_panel refreshes the description of the playing rig,
 * collects answers to earlier commands, then draws the wide or the compact layout from a geometry
 * computed apart from the painting. Listing, saving and loading a capture file run as asynchronous
 * commands tagged with a key, and panel_take_replies collects their results by the same key.
 * DolvekPanelState carries the rig list, the typed name and the pending flag from frame to frame.
 * The last lines wrap all this as an OwnPanel entry for the editor.
 */
#include "panels/devices/dolvek/dolvek_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/build_config.hpp"
#include "panels/devices/dolvek/dolvek_controls.hpp"
#include "panels/devices/dolvek/dolvek_painters.hpp"
#include "panels/devices/dolvek/dolvek_spectrum.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/links.hpp"

namespace brovane {

namespace {

struct PanelKnob {
  std::string_view id;
  std::string_view label;
};

// The order matters: panel_wide puts dividers before indexes 3 and 7, which splits the row into
// input to tightness, bass to presence, and cabinet with output. Moving an entry can carry it
// across a divider.
constexpr std::array<PanelKnob, 9> kWideKnobs = {{{"input_db", "INPUT TRIM"},
                                                  {"gain", "GAIN"},
                                                  {"tight", "TIGHTNESS"},
                                                  {"bass", "BASS"},
                                                  {"mid", "MID"},
                                                  {"treble", "TREBLE"},
                                                  {"presence", "PRESENCE"},
                                                  {"cab_blend", "CABINET"},
                                                  {"level_db", "OUTPUT"}}};
constexpr std::array<PanelKnob, 9> kCompactNine = {{{"input_db", "INPUT"},
                                                    {"gain", "GAIN"},
                                                    {"tight", "TIGHT"},
                                                    {"bass", "BASS"},
                                                    {"mid", "MID"},
                                                    {"treble", "TREBLE"},
                                                    {"presence", "PRES"},
                                                    {"cab_blend", "CAB"},
                                                    {"level_db", "OUTPUT"}}};
// Used for content up to 520 px wide; input, tightness and cabinet are left out.
constexpr std::array<PanelKnob, 6> kCompactSix = {
    {{"gain", "GAIN"}, {"bass", "BASS"}, {"mid", "MID"}, {"treble", "TREBLE"}, {"presence", "PRES"}, {"level_db", "OUTPUT"}}};

void panel_hline(Painter& p, float x0, float x1, float y) {
  const float ry = std::round(y) + 0.5f;
  p.line_segment({x0, ry}, {x1, ry}, Stroke{1.0f, dv::kDivider});
}

void panel_vline(Painter& p, float x, float y0, float y1) {
  const float rx = std::round(x) + 0.5f;
  p.line_segment({rx, y0}, {rx, y1}, Stroke{1.0f, dv::kDivider});
}

std::string panel_fill(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  const std::size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Gives an empty string for a reply that is no object, lacks the key or holds something other than
// a string there, so the status line loses the name but the lookup doesn't throw.
std::string panel_reply_text(const nlohmann::ordered_json& value, const char* key) {
  if (!value.is_object()) return {};
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void panel_take_replies(EditorSurface& editor, std::string_view track, DolvekPanelState& state) {
  if (std::optional<CommandReply> rigs = editor.take_reply("dv_rigs")) {
    state.rigs_requested = false;
    // A failed listing is stored as an empty list, not left unset. Left unset, the block below
    // would ask again at once, and a lasting error would turn into an endless run of requests.
    state.rigs = rigs->ok() ? rig_rows_from_reply(rigs->value()) : std::vector<RigRow>{};
  }
  // This is reached on each frame, so the flag holds it to one outstanding request until the reply
  // clears it.
  if (!state.rigs && !state.rigs_requested) {
    state.rigs_requested = true;
    editor.run_command_async("dolvek_rigs", "dv_rigs", nlohmann::json::object());
  }
  if (std::optional<CommandReply> saved = editor.take_reply("dv_save")) {
    if (!saved->ok()) {
      editor.set_status(saved->message(), true);
    } else {
      // Dropping the list makes the next call fetch it again, so the saved rig can appear. The
      // typed name is cleared here, on success, so a failed save leaves it in the field for
      // another try.
      state.rigs.reset();
      state.save_as.clear();
      editor.set_status("Saved rig " + panel_reply_text(saved->value(), "saved"), false);
    }
  }
  // A pick without a path starts no load. The instrument sent is the one held in the state, not
  // the word of the rig playing when the pick arrives.
  if (std::optional<FilePick> pick = editor.take_file_pick("dv_pick_nam"); pick && pick->path) {
    nlohmann::json args = nlohmann::json::object();
    args["track"] = std::string(track);
    args["file"] = *pick->path;
    args["instrument"] = state.picker_instrument;
    editor.run_command_async("dolvek_load", "dv_load_nam", args);
  }
  if (std::optional<CommandReply> loaded = editor.take_reply("dv_load_nam")) {
    if (!loaded->ok()) {
      editor.set_status(loaded->message(), true);
    } else {
      editor.set_status("Loaded NAM capture " + panel_reply_text(loaded->value(), "rig"), false);
    }
  }
}

void panel_wide(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track, DolvekPanelState& state) {
  Painter& p = ui.painter();
  const DolvekWideLayout g = dolvek_wide_geometry(rect);
  const float l = g.l, t = g.t, r = g.r, b = g.b, c = g.c, m = g.m;
  const std::string word(rig_instrument_word(state.rig));

  dolvek_header(editor, ui, {l, t, r, t + 30.0f}, track, state, false);
  panel_hline(p, rect.left, rect.right, t + 41.0f);
  panel_vline(p, m + 26.0f, t + 41.0f, rect.bottom);

  paint_caption(p, {l, c + 6.0f}, Align2::left_centre(), "SOURCE", dv::kCaption);
  const float text_w = std::min(m - l, 560.0f);
  // The result is the height the paragraph took, so the body text and the link below move down
  // when the heading wraps to more lines.
  const float heading =
      paint_paragraph(p, l, c + 26.0f, text_w, panel_fill("Capture the {} tone of a record", word), 15.0f, dv::kText);
  const float body_top = c + 26.0f + heading + 10.0f;
  const float body = paint_paragraph(
      p, l, body_top, text_w,
      panel_fill("In Brovane, drop a song on a track, drag over a few seconds where the {} is exposed, and Dolvek "
                 "learns its amp and cabinet. Save the rig there and it shows up here, in Your rigs.",
                 word),
      10.5f, dv::kMuted);
  panel_link(ui, l, body_top + body + 20.0f, Align2::left_centre(), "Open Brovane, the free DAW",
             build_config::kVendorSite, "dv_open", dv::kAccent, dv::kText);

  panel_hline(p, l, m, c + 150.0f);
  dolvek_match_view(editor, ui, {l, c + 170.0f, m, b - 136.0f}, track, state);
  panel_hline(p, l, m, b - 116.0f);

  paint_caption(p, {l, b - 90.0f}, Align2::left_centre(), "TONE  \u00b7  ON TOP OF THE CAPTURED TONE", dv::kCaption);
  const Response reset = dolvek_text_button(ui, {m - 56.0f, b - 99.0f, m, b - 80.0f}, "dv_reset", "Reset", false, true);
  if (reset.hovered) ui.tooltip("Back to the tone as captured. One undo step.");
  if (reset.clicked) {
    nlohmann::json args = nlohmann::json::object();
    args["track"] = std::string(track);
    args["reset"] = true;
    editor.run_command("dolvek_set", args);
  }
  float x = g.knob_x;
  const float ky = b - 53.0f;
  for (std::size_t i = 0; i < kWideKnobs.size(); ++i) {
    // The two 30 px gaps made here are the 60 px that dolvek_wide_geometry sets aside. Another
    // divider needs that sum changed too, or the row runs past the width reserved for it.
    if (i == 3 || i == 7) {
      panel_vline(p, x + 15.0f, ky - 12.0f, ky + 12.0f);
      x += 30.0f;
    }
    dolvek_knob(editor, ui, x + g.knob_cell / 2.0f, ky, 34.0f, kWideKnobs[i].id, kWideKnobs[i].label);
    x += g.knob_cell;
  }

  const float rx = m + 52.0f;
  const float e = c + std::min(130.0f, 0.6f * (b - c));
  paint_caption(p, {rx, c + 6.0f}, Align2::left_centre(), "LOAD A CAPTURE", dv::kCaption);
  const float note = paint_paragraph(p, rx, c + 26.0f, r - rx,
                                     "Any .nam amp, pedal or full-rig capture (Neural Amp Modeler) plays here, with "
                                     "the tone knobs and cabinet around it.",
                                     10.5f, dv::kMuted);
  const float by = c + 26.0f + note + 14.0f;
  if (dolvek_text_button(ui, {rx, by, rx + 170.0f, by + 28.0f}, "dv_nam_plug", "Load .nam file\u2026", true, true)
          .clicked) {
    pick_nam_file(editor, state, word);
  }
  panel_hline(p, rx, r, e + 20.0f);
  paint_caption(p, {rx, e + 46.0f}, Align2::left_centre(), "RIGS", dv::kCaption);
  dolvek_rig_list(editor, ui, {rx, e + 62.0f, r, b}, track, state);
}

void panel_compact(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track, DolvekPanelState& state) {
  Painter& p = ui.painter();
  const DolvekCompactLayout g = dolvek_compact_geometry(rect);
  const RigView& view = state.rig;
  const std::string word(rig_instrument_word(view));
  if (g.r > g.l && g.b > g.t) dolvek_header(editor, ui, {g.l, g.t, g.r, std::min(g.t + 30.0f, g.b)}, track, state, true);
  panel_hline(p, rect.left, rect.right, g.t + 35.0f);

  // The summary paints through its own clip, from l to v and c to d, because its paragraphs wrap
  // to varying heights and could otherwise run into the knobs. The spectrum is drawn with p
  // instead, as it lies to the right of v.
  Painter s = p.with_clip({g.l, g.c, g.v, g.d});
  const float tw = g.v - g.l - 8.0f;
  const float l = g.l, c = g.c;
  paint_caption(s, {l, c + 5.0f}, Align2::left_centre(), view.report ? "MATCH" : "STARTING RIG", dv::kCaption);
  // Three cases: a report shows the match; without one, a NAM summary means a loaded capture is
  // described, and otherwise the rig's voicing is named.
  if (!view.report) {
    if (!view.nam_summary) {
      const float h =
          paint_paragraph(s, l, c + 22.0f, tw, view.voicing_name + " voicing, generic cabinet.", 11.5f, dv::kText);
      paint_paragraph(s, l, c + 28.0f + h, tw, "Expand to capture a tone from a song.", 10.5f, dv::kCaption);
    } else {
      const float h = paint_paragraph(s, l, c + 22.0f, tw, "NAM capture", 11.5f, dv::kText);
      paint_paragraph(s, l, c + 28.0f + h, tw, *view.nam_summary, 10.5f, dv::kCaption);
    }
  } else {
    const dolvek::Report& report = *view.report;
    if (report.scored) {
      const Rect n = paint_weighted_text(s, {l - 1.0f, c + 30.0f}, Align2::left_centre(), fixed_text(report.score, 0),
                                         28.0f, 400.0f, dv::kText);
      paint_dolvek_text(s, {n.right + 6.0f, c + 36.0f}, Align2::left_centre(), "of 100", 10.0f, dv::kCaption);
    } else {
      draw_weighted_text(s, l, c + 30.0f, Align2::left_centre(), "Not scored", 17.0f, 400.0f, dv::kText);
    }
    const float h = paint_paragraph(s, l, c + 50.0f, tw, explain_rig_match(view, word).first, 11.0f, dv::kMuted);
    paint_paragraph(s, l, c + 54.0f + h, tw, "confidence " + std::string(confidence_label(report.confidence)), 10.0f,
                    dv::kCaption);
  }
  if (g.draws_spectrum) draw_rig_spectrum(p, g.spectrum, view, true);
  panel_hline(p, g.l, g.r, g.d + 7.0f);

  const float w = g.r - g.l;
  const std::span<const PanelKnob> knobs =
      g.knobs == 9 ? std::span<const PanelKnob>(kCompactNine) : std::span<const PanelKnob>(kCompactSix);
  for (std::size_t i = 0; i < knobs.size(); ++i) {
    // Each knob sits in the middle of an equal share: with w = 480 and six knobs the shares are 80
    // px and the first centre is 40 px in.
    const float x = g.l + (static_cast<float>(i) + 0.5f) * w / static_cast<float>(knobs.size());
    dolvek_knob(editor, ui, x, g.d + 30.0f, 28.0f, knobs[i].id, knobs[i].label);
  }
}

}  // namespace

bool dolvek_wide_layout(const Rect& rect) { return rect.width() >= 800.0f && rect.height() >= 460.0f; }

// At the least wide width, 800 px from 0, l = 26 and r = 774; 0.26 * 748 = 194 is lifted to 330,
// so m = 392 and each cell is (366 - 60) / 9 = 34 px, exactly the size panel_wide passes for its
// knobs. Lowering the 800 px limit would make cells narrower than that. Once cells reach 132 px
// the row stops growing and stays centred in the main column.
DolvekWideLayout dolvek_wide_geometry(const Rect& rect) {
  DolvekWideLayout g;
  g.l = rect.left + 26.0f;
  g.t = rect.top + 16.0f;
  g.r = rect.right - 26.0f;
  g.b = rect.bottom - 16.0f;
  const float w = g.r - g.l;
  g.c = g.t + 52.0f;
  g.q = std::clamp(0.26f * w, 330.0f, 400.0f);
  g.m = g.r - g.q - 52.0f;
  g.knob_cell = std::min((g.m - g.l - 60.0f) / 9.0f, 132.0f);
  g.knob_x = (g.l + g.m) / 2.0f - (9.0f * g.knob_cell + 60.0f) / 2.0f;
  return g;
}

DolvekCompactLayout dolvek_compact_geometry(const Rect& rect) {
  DolvekCompactLayout g;
  g.l = rect.left + 14.0f;
  g.t = rect.top + 8.0f;
  // These two maxima keep the box from turning inside out on a panel under 28 px wide or 16 px
  // high.
  g.r = std::max(rect.right - 14.0f, g.l);
  g.b = std::max(rect.bottom - 8.0f, g.t);
  const float w = g.r - g.l;
  g.c = g.t + 40.0f;
  // The summary column keeps its width only where the panel has it.
  g.v = std::min(g.l + std::clamp(0.34f * w, 150.0f, 230.0f), g.r);
  // On a short panel the summary keeps its 60 px and the knob row moves down: at height 120, b -
  // 80 is 32 but d becomes 108.
  g.d = std::max(g.b - 80.0f, g.c + 60.0f);
  // Cut to the panel, since d may lie below it. Uncut, the plot is at least 56 px tall, so the
  // height test below fails only when this cut shortens it.
  g.spectrum = Rect{g.v + 18.0f, g.c + 4.0f, g.r, g.d}.intersect(rect);
  g.draws_spectrum = g.spectrum.height() > 30.0f && g.spectrum.width() > 60.0f;
  g.knobs = w > 520.0f ? 9 : 6;
  return g;
}

void dolvek_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                  const PanelSnapshot& snapshot, DolvekPanelState& state, std::uint64_t generation) {
  // A name typed under one scope is dropped when the scope changes, so it isn't offered for a
  // different rig. The rig list is kept.
  if (state.track_key != snapshot.scope) {
    state.track_key = snapshot.scope;
    state.save_as.clear();
  }
  // Goes before the layouts, which read state.rig. Replies are also taken before the size test, so
  // a finished save or load is still reported while the panel has no room to draw.
  describe_playing_rig(state.rig, snapshot, generation);
  panel_take_replies(editor, track, state);
  if (!(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  Ui panel = ui.child(rect, "dv_panel");
  panel.painter().rect_filled(rect, 0.0f, dv::kBackground);
  if (dolvek_wide_layout(rect)) {
    panel_wide(editor, panel, rect, track, state);
  } else {
    panel_compact(editor, panel, rect, track, state);
  }
}

namespace {

std::unique_ptr<OwnPanelState> make_dolvek_state() { return std::make_unique<DolvekPanelState>(); }

void draw_dolvek_own(OwnPanelCall& call) {
  // State of another type gives a null pointer here, and nothing is drawn.
  if (auto* state = dynamic_cast<DolvekPanelState*>(&call.state)) {
    dolvek_panel(call.editor, call.ui, call.rect, call.track, call.snapshot, *state, call.state_generation);
  }
}

}  // namespace

// A const at namespace scope is normally private to its source file; the extern declaration in the
// header, seen first, is what lets other files link to it.
const OwnPanel kDolvekOwnPanel{make_dolvek_state, draw_dolvek_own, nullptr};

}  // namespace brovane
