/*
 * Stages one fixed moment of the chord tool's panel and draws it. A snapshot made from the default
 * state text and the editor's parameters feeds the set view, and the rows of that view decide
 * which note and key bits go onto a local meter board. The panel is then drawn through an editor
 * wrapped around that board, so view and board must be filled first.
 */
#include "panels/devices/tamrisk/tamrisk_scene.hpp"

#include <memory>

#include "engine/builtin_spec.hpp"
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/tamrisk/tamrisk_panel.hpp"
#include "panels/scene_editor.hpp"

namespace brovane {

namespace {

// Flags are packed sixteen to a value: index 37 with first value 0 lands in value 2, bit 5. The OR
// keeps bits set earlier, and sixteen bits fit a float exactly.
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
  // This value counts from one, so slot 2 is written as 3.
  board->set_level(10, static_cast<float>(kHeld + 1));
  state.glow[1] = 0.45f;
  SceneBoardEditor scene_editor(editor, board.get());
  tamrisk_panel(scene_editor, ui, r, "plugin", snapshot, state);
}

}  // namespace brovane
