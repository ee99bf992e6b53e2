// The amp matcher's own panel in its editor: one panel state kept from the editor's
// opening on, the playing rig read from the instance's state, the rig lists fetched in
// the background by the real command, and a new state text showing on the next frame.
#include <gtest/gtest.h>

// The panel's headers come before Xlib's macros, whichever file of the batch came first.
#include "tests/support/xlib_macros_off.hpp"
#include "engine/commands/dolvek_command.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "panels/devices/dolvek/dolvek_panel.hpp"
#include "tests/support/xlib_macros_on.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::testing {
namespace {

TEST(DolvekEditor, OnePanelStateTheRigListsAndALoadedRig) {
  TempSettingsDir settings("dolvek-editor");
  GuiHost host;
  Instance inst("dolvek", host.clap());
  EditorState& state = headless_editor(inst);
  headless_frame(state, 1280.0f, 778.0f);
  auto* panel = dynamic_cast<DolvekPanelState*>(state.own_panel.get());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->rig.valid);
  EXPECT_EQ(panel->rig.voicing_name, "Crunch");
  EXPECT_EQ(panel->track_key, "plugin");

  ASSERT_TRUE(wait_until([&] { return panel->rigs.has_value(); }, [&] { headless_frame(state, 1280.0f, 778.0f); }));
  EXPECT_EQ(state.own_panel.get(), panel);  // the same state, frame after frame
  const std::size_t starting = all_starting_rigs().size();
  ASSERT_EQ(panel->rigs->size(), starting);
  const RigRow& bass = panel->rigs->back();
  EXPECT_FALSE(bass.user);
  EXPECT_EQ(bass.instrument, "bass");

  // A new state text (as a load gives it) raises the generation; the next frame reads it.
  PluginInstance& instance = inst.state();
  dolvek::Rig rig = dolvek::starting_rig(dolvek::RigInstrument::bass, "grit");
  instance.pending_state = dolvek::serialize_rig(rig);
  ++instance.state_generation;
  headless_frame(state, 1280.0f, 778.0f);
  EXPECT_EQ(panel->rig.name, rig.name);
  EXPECT_EQ(panel->rig.voicing_name, "Grit");
  EXPECT_EQ(panel->rig.instrument, dolvek::RigInstrument::bass);
  EXPECT_EQ(panel->rig.parses, 2u);
}

}  // namespace
}  // namespace brovane::testing
