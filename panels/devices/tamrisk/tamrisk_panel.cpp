/*
 * Runs one frame of the chord panel: it brings the cached set view up to date, reads the live
 * values from the meter tap, works out glow and suggestions, then lays out and draws. The order
 * matters, because the suggestions depend on the view's hash and the active slot, and the pads
 * read the finished glow and suggestions. TamriskPanelState carries all of this from frame to
 * frame and is shared by the header and the sub-views. The header sends its changes out as
 * commands or parameter edits, apart from the browser switch, which it flips in the state. The
 * editor reaches the panel through the table of three functions at the end.
 */
#include "panels/devices/tamrisk/tamrisk_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/devices/tamrisk/library/chord_map.hpp"
#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/library/suggestions.hpp"
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/devices/tamrisk/readers.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/buttons.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/marks.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

// The position in this list is used as an index into tamrisk::SCALES when a choice is made, so the
// order must match that table.
constexpr std::array<std::string_view, 12> kHeaderScales = {
    "Major",    "Minor",      "Harmonic minor",   "Melodic minor",    "Dorian", "Phrygian",
    "Lydian",   "Mixolydian", "Major pentatonic", "Minor pentatonic", "Blues",  "Locrian"};
// The position is the pitch class counted from C, which is how tonic_pc selects an entry; the text
// itself is sent as the new key.
constexpr std::array<std::string_view, 12> kHeaderKeys = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                          "F#", "G",  "Ab", "A",  "Bb", "B"};
constexpr std::array<std::string_view, 2> kHeaderModes = {"Chords", "Scale lock"};
// Applied once a frame, so the length of the fade follows the frame rate: from 1 it takes 24
// frames to fall below 0.01.
constexpr float kGlowFade = 0.82f;

// key becomes the name of the argument, so choosing Db sends the track together with "key": "Db".
void tmk_header_command(EditorSurface& editor, std::string_view track, std::string_view key, std::string_view value) {
  nlohmann::json args = nlohmann::json::object();
  args["track"] = std::string(track);
  args[std::string(key)] = std::string(value);
  editor.run_command("tamrisk_set", args);
}

// Rebuilds the suggestions only when the view's hash or the active slot changes, since the work
// parses the saved state and builds a whole chord map. The separate has_value flag keeps "no slot"
// apart from slot 0.
void tmk_refresh_suggestions(TamriskPanelState& state, const PanelSnapshot& snapshot) {
  const SuggestionKey key{state.view.hash, state.active_slot.has_value(), state.active_slot.value_or(0)};
  if (state.suggestion_key && *state.suggestion_key == key) return;
  // Stored before the early returns below, so an empty result is remembered too and not tried
  // again on each frame.
  state.suggestion_key = key;
  state.suggestions.clear();
  if (!state.active_slot || *state.active_slot >= tamrisk::ChordMap::kEntries) return;
  ++state.suggestion_builds;
  const tamrisk::TamriskState saved = tamrisk::read_tamrisk_state(snapshot.state_text);
  const tamrisk::ChordMap map = tamrisk::build_chord_map(snapshot.params, saved);
  if (map.set == nullptr) return;
  const auto found = tamrisk::explain_movement(*map.set, map.key, map.entries[*state.active_slot].chord, 3);
  for (const tamrisk::ChordSuggestion& s : found) {
    // Suggestion indices count the seven main chords and then the colour chords, so from 7 on they
    // move up by 7 to reach the pad slots: 7 becomes 14 and 11 becomes 18.
    const std::uint32_t slot = s.index < 7 ? s.index : s.index + 7;
    state.suggestions.push_back({static_cast<std::uint8_t>(slot), std::string(s.reason)});
  }
}

void tmk_draw_header(EditorSurface& editor, Ui& ui, const TamriskLayout& l, std::string_view track,
                 TamriskPanelState& state) {
  Painter& p = ui.painter();
  const float X = l.inner.left, XR = l.inner.right, Y0 = l.inner.top, W = l.inner.width();
  load_mark_texture(ui, DeviceMark::Tamrisk, {X, Y0 + 2.0f, X + 26.0f, Y0 + 28.0f});

  for (int i = 0; i < 2; ++i) {
    const float x = X + (i == 0 ? 32.0f : 56.0f);
    const Rect r{x, Y0 + 3.0f, x + 22.0f, Y0 + 27.0f};
    if (r.right > XR) continue;
    const Response resp = ui.interact(r, ui.make_id("tmk_step", i), Sense::clicks());
    chip_button(ui, r, resp, i == 0 ? "\u2039" : "\u203a", false, tmk::kAmber);
    if (resp.hovered) ui.tooltip(i == 0 ? "Previous chord set" : "Next chord set");
    if (resp.clicked) {
      const auto& sets = tamrisk::chord_sets();
      // step_set_index returns 0 for an empty list, so the list must be checked before it is
      // indexed.
      if (!sets.empty()) tmk_header_command(editor, track, "set", sets[step_set_index(state.view.slug, i == 1)].name);
    }
  }

  const Rect name = tamrisk_set_name_button(l.inner);
  // The genre text starts here if the name button does not fit; otherwise it starts 12 px after
  // the button.
  float free_left = X + 82.0f;
  if (name.right <= XR) {
    free_left = name.right + 12.0f;
    const Response resp = ui.interact(name, ui.make_id("tmk_setname"), Sense::clicks());
    const Rgba fill = state.browser_open ? tmk::kOpen : resp.hovered ? tmk::kHovered : tmk::kControl;
    p.rect_filled(name, 3.0f, fill);
    p.rect_stroke(name, 3.0f, Stroke{1.0f, tmk::kOutline}, StrokeAlign::Inside);
    const Rect text{name.left + 9.0f, name.top, name.right - 22.0f, name.bottom};
    if (text.width() > 1.0f) label_elided(p, text, state.view.name, 12.5f, tmk::kText);
    const float cx = name.right - 11.0f, cy = (name.top + name.bottom) / 2.0f;
    const Vec2 tri[3] = {{cx - 3.5f, cy - 1.5f}, {cx + 3.5f, cy - 1.5f}, {cx, cy + 2.5f}};
    p.closed_path(tri, tmk::kSecondary, Stroke{});
    if (resp.hovered) ui.tooltip("Browse chord sets by genre and mood");
    if (resp.clicked) state.browser_open = !state.browser_open;
  }

  const Rect mode{XR - 150.0f, Y0 + 4.0f, XR, Y0 + 26.0f};
  const Rect scale{mode.left - 8.0f - 118.0f, mode.top, mode.left - 8.0f, mode.bottom};
  // The three controls are placed from the right edge inwards, which puts key.left 336 px from it.
  // They are drawn together or not at all, depending on whether that point is still inside the
  // panel.
  const Rect key{scale.left - 4.0f - 56.0f, mode.top, scale.left - 4.0f, mode.bottom};
  float edge = key.left;
  if (key.left >= X) {
    (void)ui.interact(mode, ui.make_id("tmk_mode_tip"), Sense::hover());
    const std::size_t selected = editor.get_param("mode") > 0.5 ? 1 : 0;
    if (const auto k = segmented_row(ui, mode, ui.make_id("tmk_mode"), kHeaderModes, selected, tmk::kBlue)) {
      set_params_json(editor, nlohmann::json{{"mode", *k}}, false);
    }
    if (const auto ptr = ui.pointer(); ptr && mode.contains(*ptr)) {
      ui.tooltip("Chords: keys play chords. Scale lock: no chords; every note (a melody) snaps into the key.");
    }
    // The cap of 99 lies well past the twelve names, so an unknown scale number stays out of range
    // and is not shown as the last scale. panel_key differs: it holds the number to 11.
    const std::size_t shown_scale = static_cast<std::size_t>(std::min<std::uint64_t>(state.view.scale, 99));
    if (const auto k = dropdown_select(ui, scale, ui.make_id("tmk_scale"), kHeaderScales, shown_scale)) {
      tmk_header_command(editor, track, "scale", tamrisk::SCALES[*k].id);
    }
    if (const auto k = dropdown_select(ui, key, ui.make_id("tmk_key"), kHeaderKeys, state.view.tonic_pc)) {
      tmk_header_command(editor, track, "key", kHeaderKeys[*k]);
    }
    if (W >= 820.0f) {
      const Rect label = label_at(p, key.left - 7.0f, Y0 + 15.0f, Align2::right_centre(), "KEY", tmk::kDim);
      edge = label.left;
    }
  } else {
    // With no controls drawn, this makes the free width negative (at most -96), so the genre and
    // description are skipped as well.
    edge = X;
  }

  const float free_right = edge - 14.0f;
  const float free = free_right - free_left;
  if (free > 60.0f) {
    std::string genre = state.view.genre;
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char can hold in UTF-8 text.
    std::transform(genre.begin(), genre.end(), genre.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const Rect g = label_at(p, free_left, Y0 + 15.0f, Align2::left_centre(), genre, tmk::kAmber);
    // The genre needs more than 60 px of free width; moods and description join it only above 300.
    if (free > 300.0f) {
      const std::string line = state.view.moods + "  \u00b7  " + state.view.about;
      const Rect r{g.right + 10.0f, Y0, free_right, Y0 + 30.0f};
      if (r.width() > 1.0f) label_elided(p, r, line, 11.0f, tmk::kSecondary);
    }
  }
}

}  // namespace

// Compares slugs made from the set names, not the names themselves. Adding n before taking 1 keeps
// the unsigned index from wrapping below zero: at 0 of 40, stepping back gives 39. An empty list
// gives 0, which is then no valid index.
std::size_t step_set_index(std::string_view active_slug, bool forward) {
  const auto& sets = tamrisk::chord_sets();
  const std::size_t n = sets.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (tamrisk::name_slug(sets[i].name) == active_slug) return forward ? (i + 1) % n : (i + n - 1) % n;
  }
  return 0;
}

// The width is 17 percent of the header, held to 140 to 220, then cut to leave room for the
// controls on the right. An inner width of 600 asks for 102, is raised to 140 and fits under the
// limit of 162. The floor of 70 comes last and wins over that limit, so the caller still has to
// check that the button ends inside the panel.
Rect tamrisk_set_name_button(const Rect& inner) {
  const float X = inner.left, XR = inner.right, Y0 = inner.top, W = inner.width();
  const float reserve = W < 820.0f ? 348.0f : 496.0f;
  float w = std::clamp(0.17f * W, 140.0f, 220.0f);
  w = std::min(w, XR - reserve - (X + 80.0f) - 10.0f);
  w = std::max(w, 70.0f);
  return {X + 82.0f, Y0 + 3.0f, X + 82.0f + w, Y0 + 27.0f};
}

// Splits the panel from the top down, with H the height left under the header. Below 380 it is
// compact and returns early, leaving the columns empty and progressions unset, so callers must
// test compact or the optionals first.
TamriskLayout tamrisk_layout(const Rect& rect) {
  TamriskLayout l;
  l.inner = rect.shrink(8.0f);
  const float L = l.inner.left, XR = l.inner.right, W = l.inner.width();
  const float Y0 = l.inner.top, T = Y0 + 36.0f, B = l.inner.bottom, H = B - T;
  l.header = {L, Y0, XR, Y0 + 30.0f};
  l.body = {L, T, XR, B};
  l.compact = H < 380.0f;
  if (l.compact) {
    // Below 900 px tamrisk_pad_grid uses two rows, so the pads get more height here. The two width
    // tests belong together.
    const float P = W < 900.0f ? std::clamp(0.5f * H, 96.0f, 150.0f) : std::clamp(0.5f * H, 56.0f, 96.0f);
    l.pads = {L, T, XR, T + P};
    if (W > 900.0f) {
      const float N = std::clamp(0.3f * W, 260.0f, 380.0f);
      l.keys = {L, T + P + 6.0f, XR - N - 6.0f, B};
      l.now_playing = Rect{XR - N, T + P + 6.0f, XR, B};
    } else {
      l.keys = {L, T + P + 6.0f, XR, B};
    }
    return l;
  }
  // With H = 600 the pads get 102 and the keys 150 (144 raised to the minimum). The columns then
  // start at T + 268 and the progressions at T + 428, which leaves them 172 px.
  const float P = std::clamp(0.17f * H, 88.0f, 128.0f);
  const float K = std::clamp(0.24f * H, 150.0f, 210.0f);
  const float N = std::clamp(0.32f * W, 300.0f, 470.0f);
  l.pads = {L, T, XR, T + P};
  l.keys = {L, T + P + 8.0f, XR - N - 8.0f, T + P + 8.0f + K};
  l.now_playing = Rect{XR - N, T + P + 8.0f, XR, T + P + 8.0f + K};
  const float C = T + P + 8.0f + K + 8.0f;
  // Two 8 px gaps come off first; the columns then share the rest as 36, 34 and 30 percent.
  const float W2 = W - 16.0f;
  const float v1 = L + 0.36f * W2;
  const float p0 = v1 + 8.0f, p1 = p0 + 0.34f * W2;
  l.columns = {Rect{L, C, v1, C + 152.0f}, Rect{p0, C, p1, C + 152.0f}, Rect{p1 + 8.0f, C, XR, C + 152.0f}};
  // A list area of 60 px or less is dropped, and tamrisk_panel then draws no progression list.
  if (B - (C + 160.0f) > 60.0f) l.progressions = Rect{L, C + 160.0f, XR, B};
  return l;
}

void tamrisk_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track, PanelSnapshot& snapshot,
                   TamriskPanelState& state) {
  if (refresh_set_view(state.view, snapshot)) ++state.view_builds;

  LiveFlags live;
  if (const MeterTap* tap = editor.meter_tap()) {
    live = decode_live_values(*tap);
    // Level 10 holds the slot plus one: 15 means slot 14. Zero leaves active_slot alone, so the
    // last chord stays on show after its keys are let go.
    const std::uint32_t last = live_unsigned(tap->level(10));
    if (last != 0) state.active_slot = last - 1;
  }
  std::array<bool, kTamriskSlots> lit = live.slots;
  // A pad held with the pointer lights at once, without waiting for the live flags to show it.
  if (state.held && state.held->slot < kTamriskSlots) lit[state.held->slot] = true;
  bool animating = live.any_sounding();
  for (std::size_t i = 0; i < kTamriskSlots; ++i) {
    state.glow[i] = lit[i] ? 1.0f : state.glow[i] * kGlowFade;
    // Repaints are requested only while something sounds or a glow is partly faded, so an idle
    // panel stops redrawing itself.
    if (state.glow[i] > 0.01f && state.glow[i] < 0.99f) animating = true;
  }
  if (animating) ui.request_repaint();
  tmk_refresh_suggestions(state, snapshot);

  const TamriskLayout l = tamrisk_layout(rect);
  if (l.inner.width() > 0.0f && l.inner.height() > 0.0f) {
    tmk_draw_header(editor, ui, l, track, state);
    if (state.browser_open) {
      if (!l.body.is_empty()) tamrisk_set_browser(editor, ui, l.body, track, state);
    } else if (!l.body.is_empty()) {
      tamrisk_pad_grid(editor, ui, l.pads, track, state, l.compact);
      tamrisk_keys_strip(editor, ui, l.keys, track, state, live.keys, l.compact);
      if (l.now_playing) tamrisk_now_playing(ui.painter(), *l.now_playing, state, live.sounding, l.compact);
      if (!l.compact) {
        tamrisk_controls(editor, ui, l.columns);
        if (l.progressions) tamrisk_progression_list(editor, ui, *l.progressions, track, state);
      }
    }
  }
  // Comes after the sub-views, because the pads pass their presses to key_audition while drawing.
  // It sits outside the size and browser tests, so it also runs on frames where no pads are drawn.
  release_unclaimed_audition(editor, track, state);
}

namespace {

std::unique_ptr<OwnPanelState> make_tamrisk_state() { return std::make_unique<TamriskPanelState>(); }

void draw_tamrisk_own(OwnPanelCall& call) {
  // The pointer form of dynamic_cast gives null for another panel's state, and nothing is drawn
  // then.
  auto* state = dynamic_cast<TamriskPanelState*>(&call.state);
  if (state != nullptr) tamrisk_panel(call.editor, call.ui, call.rect, call.track, call.snapshot, *state);
}

// A closed panel gets no further frame in which to notice the pointer being released, so a held
// audition is ended here.
void close_tamrisk_own(EditorSurface& editor, std::string_view track, OwnPanelState& state) {
  if (auto* s = dynamic_cast<TamriskPanelState*>(&state)) release_held_audition(editor, track, *s);
}

}  // namespace

// The order is create, draw, close. The extern declaration in the header gives this const object
// external linkage; without it the object would be private to this source.
const OwnPanel kTamriskOwnPanel{make_tamrisk_state, draw_tamrisk_own, close_tamrisk_own};

}  // namespace brovane
