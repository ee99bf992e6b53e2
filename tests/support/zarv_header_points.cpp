#include "tests/support/zarv_header_points.hpp"

#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace brovane::testing {

Vec2 zarv_header_text_at(float width, float height, std::string_view text) {
  FakeEditor editor("zarv");
  UiHarness h({width, height});
  PanelSnapshot snapshot;
  snapshot.plugin_id = "zarv";
  snapshot.device_id = "zarv";
  ZarvPanelState state;
  const Rect panel{0, 0, width, height};
  h.frame([&](Ui& ui) { zarv_panel(editor, ui, panel, "plugin", snapshot, state, 1); });
  const auto found = h.painted().texts(text);
  return found.empty() ? Vec2{} : found[0]->rect.center();
}

}  // namespace brovane::testing
