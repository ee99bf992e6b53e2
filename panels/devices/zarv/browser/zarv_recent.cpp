/*
 * Keeps the recent preset list in step with the loaded preset, reading it from disk once and
 * writing it back after a change, and loads presets after stopping an audition.
 */
#include "panels/devices/zarv/browser/zarv_recent.hpp"

#include <nlohmann/json.hpp>

#include "platform/files.hpp"

namespace brovane {

void update_zarv_recent(ZarvPanelState& state) {
  ZarvBrowserState& b = state.browser;
  if (!b.recent_read) {
    // Set before the read, so a missing file is not tried again each frame.
    b.recent_read = true;
    if (const auto text = platform::read_text_file(zarv_recent_path(), kZarvRecentMaxBytes)) {
      if (auto names = parse_zarv_recent(*text)) b.library.recent = std::move(*names);
    }
  }
  if (b.last_noted == state.preset_name) return;
  const bool first = !b.last_noted.has_value();
  b.last_noted = state.preset_name;
  if (first) return;
  if (!note_zarv_recent(b.library.recent, state.preset_name)) return;
  // The filter key holds just the number of recent names, so a mere reorder would otherwise go
  // unnoticed.
  b.library.filter_key.reset();
  (void)platform::replace_file(zarv_recent_path(), zarv_recent_text(b.library.recent), ".json.tmp");
}

void load_zarv_preset(EditorSurface& editor, ZarvPanelState& state, std::string_view track, std::string_view name) {
  if (state.audition_playing) {
    editor.run_command("sound_preview_stop", nlohmann::json::object());
    state.audition_playing = false;
  }
  state.browser.queued_audition.reset();
  nlohmann::json args = nlohmann::json::object();
  args["track"] = std::string(track);
  args["preset"] = std::string(name);
  editor.run_command("synth_patch", args);
}

}  // namespace brovane
