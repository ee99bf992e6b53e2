// The drum machine's own panel in a shown editor window on the test display: with an
// empty kits folder and a packs address that refuses, the starter kit's download fails
// and the panel shows its card; with an acoustic kit installed, the new instance plays it
// and the panel shows the kit bus.
#include <chrono>
#include <filesystem>
#include <thread>

// The panel's headers come before Xlib's macros, whichever file of the batch came first.
#include "tests/support/xlib_macros_off.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "tests/support/xlib_macros_on.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::testing {
namespace {

class ThrumelWindowRig {
 public:
  ThrumelWindowRig() : inst("thrumel", host.clap()) {
    gui = show_editor_in(inst, x.parent());
    editor_state(inst).ctx->set_recorder(&recorder);
  }
  ~ThrumelWindowRig() {
    editor_state(inst).ctx->set_recorder(nullptr);
    gui->destroy(inst.get());
    inst->deactivate(inst.get());
  }
  ThrumelPanelState* panel() { return dynamic_cast<ThrumelPanelState*>(editor_state(inst).own_panel.get()); }
  // Frames until `done` holds or 20 s pass.
  template <typename Done>
  bool frames_until(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
      host.run_frames(inst.get(), editor_state(inst), 1, std::chrono::milliseconds(20));
      if (done()) return true;
    }
    return false;
  }

  XTestHost x{1280, 800};
  GuiHost host;
  Instance inst;
  const clap_plugin_gui_t* gui = nullptr;
  PaintRecorder recorder;
};

TEST(ThrumelEditor, TheStarterKitsFailedDownloadShowsItsCard) {
  TempFolder kits("tmeditor");
  ScopedEnv dir("BROVANE_KITS_DIR", kits.root().string());
  ScopedEnv packs("BROVANE_PACKS_URL", "http://127.0.0.1:9/");
  ThrumelWindowRig rig;
  ASSERT_TRUE(rig.frames_until([&] { return rig.panel() != nullptr; }));
  EXPECT_EQ(rig.panel()->view.state.kit_id, "boom-room");
  ASSERT_TRUE(rig.frames_until([&] {
    return !rig.recorder.texts("Couldn't download the starter kit. Check your connection.").empty();
  }));
  EXPECT_EQ(rig.recorder.texts("Retry").size(), 1u);
  EXPECT_EQ(rig.recorder.texts("Boom Room").size(), 1u);  // the header names the kit
}

TEST(ThrumelEditor, AnInstalledKitShowsItsKitBus) {
  TempFolder kits("tmeditor");
  write_file(kits.root() / "room-kit" / "kit.json",
             R"({"id": "room-kit", "name": "Room Kit", "category": "acoustic", "mics": ["close", "room"],
                 "pads": [{"note": 36, "name": "Kick", "layers": [{"vel": [1, 127], "rr": [{"files": {"close": "k.wav"}}]}]}],
                 "mixes": [{"name": "Studio", "bus": {"glue": 0.4}}]})");
  ScopedEnv dir("BROVANE_KITS_DIR", kits.root().string());
  ScopedEnv packs("BROVANE_PACKS_URL", "http://127.0.0.1:9/");
  ThrumelWindowRig rig;
  ASSERT_TRUE(rig.frames_until([&] { return !rig.recorder.texts("KIT BUS").empty(); }));
  ASSERT_NE(rig.panel(), nullptr);
  ASSERT_TRUE(rig.panel()->view.kit);
  EXPECT_EQ(rig.panel()->view.kit->name, "Room Kit");
  EXPECT_EQ(rig.recorder.texts("Room Kit").size(), 1u);
  EXPECT_EQ(rig.recorder.texts("40 %").size(), 1u);  // the mix's glue
  EXPECT_EQ(rig.recorder.texts("MIC MIXER  \u00b7  2 MICS ON EVERY PAD").size(), 1u);
}

}  // namespace
}  // namespace brovane::testing
