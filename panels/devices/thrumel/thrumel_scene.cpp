#include "panels/devices/thrumel/thrumel_scene.hpp"

#include <string>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_services.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"

namespace brovane {

namespace {

constexpr const char* kSceneKits = R"({"installed": [
  {"id": "oak-room", "name": "Oak Room", "category": "acoustic", "tags": ["live", "warm"], "about": "A maple kit in a wooden room.",
   "pads": 14, "disk_mb": 61, "credit": "Recorded by Ann Vale", "license": "CC BY 4.0"},
  {"id": "tin-box", "name": "Tin Box", "category": "electronic", "tags": ["analog"], "about": "A small analog drum machine.",
   "pads": 16, "disk_mb": 9},
  {"id": "dust-loops", "name": "Dust Loops", "category": "lofi", "about": "Tape-worn hits.", "pads": 12, "disk_mb": 14, "user": true}],
 "downloadable": [], "installing": []})";

constexpr const char* kSceneManifest = R"({"id": "oak-room", "name": "Oak Room", "category": "acoustic",
  "about": "A maple kit in a wooden room.", "mics": ["close", "room"],
  "pads": [{"note": 36, "name": "Kick"}, {"note": 38, "name": "Snare"}, {"note": 42, "name": "Hat"}],
  "mixes": [{"name": "Studio", "about": "Glued and bright.", "bus": {"glue": 0.45, "room": 0.3}}, {"name": "Dry"}]})";

}  // namespace

void draw_thrumel_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  PanelSnapshot snapshot;
  snapshot.plugin_id = "thrumel";
  snapshot.device_id = "thrumel";
  if (const BuiltinSpec* spec = find_builtin_spec("thrumel")) {
    for (const ParamSpec& row : spec->params) snapshot.params[std::string(row.id)] = editor.get_param(row.id);
  }
  const int which = editor.meter_tap() != nullptr ? static_cast<int>(editor.meter_tap()->level(47)) : 0;
  ThrumelPanelState state;
  state.kits_reply = nlohmann::ordered_json::parse(kSceneKits);
  if (which == 1 || which == 2) {
    KitStatus s;
    s.kit_id = "boom-room";
    s.name = "Boom Room";
    s.starter = true;
    s.stage = which == 1 ? "failed" : "downloading";
    if (which == 1) s.detail = "could not connect to the kit library";
    s.bytes_done = which == 2 ? 5u << 20 : 0;
    s.bytes_total = which == 2 ? 20u << 20 : 0;
    ui.painter().rect_filled(r, 0.0f, tml::kPanelFill);
    const Rect body{r.left + 8.0f, r.top + 44.0f, r.right - 8.0f, r.bottom - 8.0f};
    thrumel_no_kit_body(editor, ui, state, body, "plugin", body.width() >= kThrumelWideWidth, s);
    return;
  }
  if (which == 3) {
    thrumel::State st;
    st.kit_id = "oak-room";
    snapshot.state_text = thrumel::thrumel_state_to_json(st);
    json::Result<thrumel::Manifest> m = thrumel::parse_kit_manifest(kSceneManifest);
    if (m.ok()) {
      // The view as a rebuild would leave it, so the frame keeps it.
      state.view.state = st;
      state.view.state_text = snapshot.state_text;
      state.view.kit = m.value();
      state.view.settings = thrumel::resolve_thrumel_settings(st, m.value());
      state.view.rate = 48000.0;
      state.view.built_at = editor.now();
      state.view.library_generation = kit_library_generation().load();
    }
  }
  thrumel_panel(editor, ui, r, "plugin", snapshot, state);
}

}  // namespace brovane
