#include "panels/devices/tamrisk/tamrisk_scene.hpp"

#include <memory>

#include "engine/builtin_spec.hpp"
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/tamrisk/tamrisk_panel.hpp"

namespace brovane {

namespace {

// The editor with the scene's own status board in place of its tap.
class TamriskSceneEditor final : public EditorSurface {
 public:
  TamriskSceneEditor(EditorSurface& base, const MeterTap* board) : base_(base), board_(board) {}
  std::string_view plugin_id() const override { return base_.plugin_id(); }
  double get_param(std::string_view id) const override { return base_.get_param(id); }
  void edit_params(std::span<const ParamEdit> edits, bool keep_open) override { base_.edit_params(edits, keep_open); }
  void begin_param_gesture(std::string_view id) override { base_.begin_param_gesture(id); }
  void end_param_gesture(std::string_view id) override { base_.end_param_gesture(id); }
  double now() const override { return base_.now(); }
  const MeterTap* meter_tap() const override { return board_; }
  void run_command(std::string_view command, const nlohmann::json& args) override { base_.run_command(command, args); }
  void run_command_async(std::string_view command, std::string_view tag, const nlohmann::json& args) override {
    base_.run_command_async(command, tag, args);
  }
  std::optional<CommandReply> take_reply(std::string_view tag) override { return base_.take_reply(tag); }
  void set_status(std::string_view text, bool is_error) override { base_.set_status(text, is_error); }
  void request_file_picker(FilePickerRequest request) override { base_.request_file_picker(std::move(request)); }
  std::optional<FilePick> take_file_pick(std::string_view tag) override { return base_.take_file_pick(tag); }

 private:
  EditorSurface& base_;
  const MeterTap* board_;
};

void tamrisk_scene_set_bit(MeterTap& tap, std::size_t first_value, int index) {
  const std::size_t v = first_value + static_cast<std::size_t>(index / 16);
  const auto bits = static_cast<std::uint32_t>(tap.level(v)) | (1u << (index % 16));
  tap.set_level(v, static_cast<float>(bits));
}

}  // namespace

void draw_tamrisk_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  PanelSnapshot snapshot;
  snapshot.plugin_id = "tamrisk";
  snapshot.device_id = "tamrisk";
  snapshot.state_text = tamrisk::tamrisk_default_state_text();
  if (const BuiltinSpec* spec = find_builtin_spec("tamrisk")) {
    for (const ParamSpec& row : spec->params) snapshot.params[std::string(row.id)] = editor.get_param(row.id);
  }
  TamriskPanelState state;
  refresh_set_view(state.view, snapshot);
  const bool browser = editor.meter_tap() != nullptr && editor.meter_tap()->level(47) > 0.0f;
  state.browser_open = browser;
  if (browser) state.mood_choice = 3;  // "dreamy"

  // Main 3 held: its chord on, its notes sounding, its trigger down; main 2 fading out.
  const std::shared_ptr<MeterTap> board = meter_tap_new(0, 0).tap;
  constexpr int kHeld = 2;
  if (kHeld < static_cast<int>(state.view.rows.size())) {
    const tamrisk::ChordMapRow& row = state.view.rows[kHeld];
    for (const std::uint8_t n : row.notes) tamrisk_scene_set_bit(*board, 0, n & 0x7f);
    tamrisk_scene_set_bit(*board, 13, row.trigger & 0x7f);
  }
  board->set_level(8, static_cast<float>(1u << kHeld));
  board->set_level(10, static_cast<float>(kHeld + 1));
  state.glow[1] = 0.45f;
  TamriskSceneEditor scene_editor(editor, board.get());
  tamrisk_panel(scene_editor, ui, r, "plugin", snapshot, state);
}

}  // namespace brovane
