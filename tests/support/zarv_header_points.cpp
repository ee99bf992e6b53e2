/*
 * Finds a text's position by drawing the panel for one frame in a headless harness and searching
 * what was painted. The editor, snapshot and state are built anew for each lookup, so one leaves
 * nothing behind for the next.
 */
#include "tests/support/zarv_header_points.hpp"

#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace brovane::testing {

Vec2 zarv_header_text_at(float width, float height, std::string_view text) {
  return zarv_panel_text_at(width, height, text, {});
}

Vec2 zarv_panel_text_at(float width, float height, std::string_view text, const ZarvLayoutSetup& setup) {
  FakeEditor editor("zarv");
  UiHarness h({width, height});
  PanelSnapshot snapshot;
  snapshot.plugin_id = "zarv";
  snapshot.device_id = "zarv";
  ZarvPanelState state;
  if (setup.presets) enter_zarv_presets(state);
  state.picker_target = setup.picker;
  for (const auto& [id, v] : setup.values) editor.set_value(id, v);
  // The snapshot is filled after the setup's values are set, or the panel would be handed the old
  // ones.
  for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
  const Rect panel{0, 0, width, height};
  h.frame([&](Ui& ui) { zarv_panel(editor, ui, panel, "plugin", snapshot, state, 1); });
  const auto found = h.painted().texts(text);
  return found.empty() ? Vec2{} : found[0]->rect.center();
}

std::string zarv_builtin_table_name(std::size_t index) {
  const ZarvPanelState state;
  return std::string(zarv_table_name(state, index));
}

}  // namespace brovane::testing
