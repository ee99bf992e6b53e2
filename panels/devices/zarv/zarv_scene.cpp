#include "panels/devices/zarv/zarv_scene.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/scene_editor.hpp"

namespace brovane {

void draw_zarv_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  PanelSnapshot snapshot;
  snapshot.plugin_id = "zarv";
  snapshot.device_id = "zarv";
  if (const BuiltinSpec* spec = find_builtin_spec("zarv")) {
    for (const ParamSpec& row : spec->params) snapshot.params[std::string(row.id)] = editor.get_param(row.id);
  }
  const auto presets = zarv::factory_presets();
  if (!presets.empty()) snapshot.state_text = nlohmann::json{{"preset", presets.front().name}}.dump();

  const std::shared_ptr<MeterTap> board = meter_tap_new(0, 0).tap;
  board->set_level(0, 5.0f);
  board->set_level(1, 0.23f);
  board->set_level(2, 0.6f);
  board->set_level(3, 0.95f);
  board->set_level(4 + 5, 0.4f);  // lfo1 mid-swing
  SceneBoardEditor scene_editor(editor, board.get());
  ZarvPanelState state;
  zarv_panel(scene_editor, ui, r, "plugin", snapshot, state, 1);
}

}  // namespace brovane
