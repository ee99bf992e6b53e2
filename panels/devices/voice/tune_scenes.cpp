/*
 * Draws the pitch panel over a computed performance instead of live audio. shaped_tap reads the
 * key, notes and HARD TUNE from the editor, writes 1024 steps into a tap's lanes and sets the
 * current levels from the last one. draw_tune_scene then passes that tap through the same effect
 * view and panel entry as other effects, so the editor's parameters shape both the controls and
 * the curves.
 */
#include "panels/devices/voice/tune_scenes.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/devices/voice/key_scale.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"

namespace brovane {

namespace {

// The note the mask allows nearest to a pitch (bypassed notes count as allowed here).
double nearest_allowed(double pitch, const NoteMask& mask) {
  // Six semitones each way reach every pitch class. With class 3 off and 2 and 4 allowed, 63.4
  // gives 64, at distance 0.6 against 1.4. On a tie the lower note wins, and a mask that is all
  // off returns the rounded pitch.
  const double base = std::round(pitch);
  double best = base, best_distance = 1e9;
  for (int d = -6; d <= 6; ++d) {
    const int q = ((static_cast<int>(base) + d) % 12 + 12) % 12;
    const double distance = std::fabs(base + d - pitch);
    if (mask[static_cast<std::size_t>(q)] != NoteState::Off && distance < best_distance) {
      best = base + d;
      best_distance = distance;
    }
  }
  return best;
}

std::shared_ptr<MeterTap> shaped_tap(EditorSurface& editor) {
  ParamMap map;
  for (std::string_view id : {"follow_project", "key", "scale"}) map[std::string(id)] = editor.get_param(id);
  for (std::string_view id : kNoteParamIds) map[std::string(id)] = editor.get_param(id);
  const KeyScale ks = resolve_key_scale(map);
  const NoteMask mask = scale_mask(ks.key, ks.scale, map);
  const bool hard = editor.get_param("hard_tune") > 0.5;
  std::shared_ptr<MeterTap> tap = meter_tap_new(4, 0).tap;
  tap->lane_rate.store(120.0f);
  double tuned = 0.0, sung = 0.0, target = 0.0;
  for (int i = 0; i < 1024; ++i) {
    const double t = static_cast<double>(i) / 120.0;
    // Two phrases: a held note with vibrato, a slide up a third, a held note; a breath.
    const double phrase = std::fmod(t + 0.6, 4.2);
    const bool voiced = phrase > 0.25 && phrase < 3.9;
    const double slide = std::clamp((phrase - 1.6) / 0.35, 0.0, 1.0);
    const double vib = 0.22 * std::sin(2.0 * M_PI * 5.2 * t) * std::clamp((phrase - 0.6) / 0.5, 0.0, 1.0);
    // Phrases after the first lie 1.25 semitones lower. The slide is a smoothstep, so its 3.5
    // semitones start and end without a corner.
    sung = 63.35 + (t + 0.6 > 4.2 ? -1.25 : 0.0) + 3.5 * slide * slide * (3.0 - 2.0 * slide) + vib;
    target = nearest_allowed(sung, mask);
    const double goal = hard ? target : target + 0.35 * vib;
    // Zero marks a breath, so a new phrase starts on its goal and does not glide up from 0.
    // Otherwise each step closes 35 percent of the distance, or all of it under HARD TUNE.
    tuned = (i == 0 || tuned == 0.0) ? goal : tuned + (goal - tuned) * (hard ? 1.0 : 0.35);
    if (!voiced) tuned = 0.0;
    tap->lane(0).push(voiced ? static_cast<float>(sung) : 0.0f);
    tap->lane(1).push(voiced ? static_cast<float>(tuned) : 0.0f);
    tap->lane(2).push(voiced ? static_cast<float>(target) : 0.0f);
    tap->lane(3).push(voiced ? 0.3f : 0.0f);
  }
  // These are the loop's final values. Step 1023 is at 8.525 s, 0.725 s into a phrase, so it is
  // voiced and agrees with slot 3 below.
  tap->set_level(0, static_cast<float>(sung));
  tap->set_level(1, static_cast<float>(target));
  tap->set_level(2, static_cast<float>((sung - target) * 100.0));
  tap->set_level(3, 1.0f);
  tap->set_level(6, static_cast<float>((tuned - sung) * 100.0));
  tap->set_level(8, static_cast<float>(1u << 7));
  return tap;
}

}  // namespace

void draw_tune_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ui.painter().rect_filled(r, 0.0f, Rgba::hex(0x191b1e));
  // The state is kept for the life of the process, so the panel's smoothed values carry over
  // between calls.
  static FxViewState& state = *fx_view_state_new().release();
  std::shared_ptr<const FxContext> musical = fx_view_refresh(state, 48000.0, 120.0, shaped_tap(editor));
  PanelSnapshot snapshot;
  snapshot.plugin_id = "tune";
  snapshot.device_id = "tune";
  fx_panel(editor, ui, r, "plugin", snapshot, state.view, state, 8.5, true, std::move(musical));
  state.view.meter_tap.reset();
}

}  // namespace brovane
