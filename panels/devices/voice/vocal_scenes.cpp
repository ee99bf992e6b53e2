#include "panels/devices/voice/vocal_scenes.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/devices/voice/rider/rider.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"

namespace brovane {

namespace {

constexpr std::size_t kValues = 1024;  // a full short lane, 120 values a second

// Words of about a third of a second, louder and quieter, then a pause the rider holds
// through; the ride answers each word toward the target and stays put in the pause.
std::shared_ptr<MeterTap> rider_scene_tap(EditorSurface& editor) {
  MeterTapWriter w = meter_tap_new(3, 0);
  MeterTap& tap = *w.tap;
  const double target = editor.get_param("target_db");
  const double range = editor.get_param("range_db");
  float ride = 0.0f;
  bool pause = false;
  for (std::size_t i = 0; i < kValues; ++i) {
    const double t = static_cast<double>(i) / 120.0;
    const int word = static_cast<int>(t * 3.0);
    pause = (word % 9) >= 7;
    const double word_db = target - 1.0 + 7.0 * std::sin(1.7 * word) + 2.5 * std::sin(23.0 * t);
    const double in_db = pause ? -62.0 + 2.0 * std::sin(9.0 * t) : word_db;
    if (!pause) {
      const double want = std::clamp(target - word_db, -range, range);
      ride += static_cast<float>((want - ride) * 0.06);
    } else if (ride > 0.0f) {
      ride = std::max(0.0f, ride - 0.15f);  // a boost falls back under the gate; a cut is held
    }
    tap.lane(0).push(static_cast<float>(std::pow(10.0, in_db / 20.0)));
    tap.lane(1).push(static_cast<float>(std::pow(10.0, (in_db + ride) / 20.0)));
    tap.lane(2).push(ride);
  }
  tap.set_level(kRiderGainSlot, ride);
  tap.set_level(kRiderGatedSlot, pause ? 1.0f : 0.0f);
  return w.tap;
}

// A phrase around A3 with a slide, vibrato and breaths; the output the same line moved.
std::shared_ptr<MeterTap> voice_scene_tap(EditorSurface& editor) {
  MeterTapWriter w = meter_tap_new(4, 0);
  MeterTap& tap = *w.tap;
  const double pitch = editor.get_param("pitch");
  const auto shift = static_cast<float>(pitch);
  const float notes[] = {57.0f, 59.0f, 60.0f, 64.0f, 62.0f, 60.0f, 59.0f, 57.0f};
  float sung = 0.0f;
  for (std::size_t i = 0; i < kValues; ++i) {
    const double t = static_cast<double>(i) / 120.0;
    const auto step = static_cast<std::size_t>(t * 1.6);
    const double within = t * 1.6 - static_cast<double>(step);
    const bool voiced = within < 0.86 && step % 5 != 4;
    const float note = notes[step % 8];
    const float glide = within < 0.08 ? static_cast<float>((within / 0.08 - 1.0) * 0.8) : 0.0f;
    sung = voiced ? note + glide + 0.25f * static_cast<float>(std::sin(2.0 * 3.14159265 * 5.5 * t)) : 0.0f;
    tap.lane(0).push(sung);
    tap.lane(1).push(voiced ? sung + shift : 0.0f);
  }
  tap.set_level(0, sung);
  tap.set_level(3, sung > 0.0f ? 1.0f : 0.0f);
  tap.set_level(7, sung > 0.0f ? sung + shift : 0.0f);
  return w.tap;
}

}  // namespace

void draw_vocal_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ui.painter().rect_filled(r, 0.0f, Rgba::hex(0x191b1e));
  static FxViewState& state = *fx_view_state_new().release();
  const bool voice = editor.plugin_id() == "voice";
  std::shared_ptr<MeterTap> tap = voice ? voice_scene_tap(editor) : rider_scene_tap(editor);
  std::shared_ptr<const FxContext> musical = fx_view_refresh(state, 48000.0, 120.0, tap);
  PanelSnapshot snapshot;
  snapshot.plugin_id = voice ? "voice" : "rider";
  snapshot.device_id = snapshot.plugin_id;
  fx_panel(editor, ui, r, "plugin", snapshot, state.view, state, 0.0, true, std::move(musical));
  state.view.meter_tap.reset();
}

}  // namespace brovane
