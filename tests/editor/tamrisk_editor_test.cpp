// The chord tool's own panel in a shown editor window on the test display, its
// processor running: a pad held with the mouse sounds its chord through the audition
// ring and lights, the button going up releases it, and a key held while the host
// switches the layout to pads is released with the switch, and closing the editor with
// the button down ends the chord too.
#include <optional>
#include <vector>

// The panel's headers come before Xlib's macros, whichever file of the batch came first.
#include "tests/support/xlib_macros_off.hpp"
#include "panels/devices/tamrisk/tamrisk_panel.hpp"
#include "tests/support/xlib_macros_on.hpp"
#include "tests/editor/editor_fixture.hpp"

namespace brovane::testing {
namespace {

struct ChordNotes {
  int on = 0;
  int off = 0;
};

class TamriskWindowRig {
 public:
  TamriskWindowRig() : inst("tamrisk", host.clap()) {
    gui = show_editor_in(inst, x.parent());
    host.run_frames(inst.get(), editor_state(inst), 2, std::chrono::milliseconds(60));
  }
  ~TamriskWindowRig() {
    gui->destroy(inst.get());
    inst->deactivate(inst.get());
  }
  void send_button(bool press, int px, int py) {
    Display* d = x.display();
    const Window w = editor_host(inst).window->xid();
    XEvent m{};
    m.xmotion = XMotionEvent{MotionNotify, 0, True, d, w, DefaultRootWindow(d), 0, CurrentTime,
                             px, py, px, py, press ? 0u : Button1Mask, NotifyNormal, True};
    XSendEvent(d, w, True, PointerMotionMask, &m);
    XEvent e{};
    e.xbutton = XButtonEvent{press ? ButtonPress : ButtonRelease, 0, True, d, w, DefaultRootWindow(d), 0, CurrentTime,
                             px, py, px, py, press ? 0u : Button1Mask, 1, True};
    XSendEvent(d, w, True, press ? ButtonPressMask : ButtonReleaseMask, &e);
    XFlush(d);
    settle();
  }
  void settle() {
    XSync(x.display(), False);
    host.run_ticks(inst.get(), 4, std::chrono::milliseconds(100));
  }
  // A few blocks; the notes the tool sent.
  ChordNotes process(std::optional<std::pair<std::string_view, double>> param = std::nullopt) {
    ChordNotes notes;
    for (int block = 0; block < 4; ++block) {
      PortBuffers io{256};
      InputEvents in;
      if (param && block == 0) in.param(0, inst.clap_id_of(param->first), param->second);
      OutputEvents out;
      const clap_process_t p = io.process(256, 0, in.clap(), out.clap());
      EXPECT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_CONTINUE);
      for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.header(i).type != CLAP_EVENT_MIDI) continue;
        const auto& m = out.as<clap_event_midi_t>(i);
        const int status = m.data[0] & 0xF0;
        if (status == 0x90 && m.data[2] > 0) ++notes.on;
        if (status == 0x80 || (status == 0x90 && m.data[2] == 0)) ++notes.off;
      }
    }
    return notes;
  }
  TamriskPanelState* panel() {
    return dynamic_cast<TamriskPanelState*>(editor_state(inst).own_panel.get());
  }

  XTestHost x{1280, 800};
  GuiHost host;
  Instance inst;
  const clap_plugin_gui_t* gui = nullptr;
};

TEST(TamriskEditor, AHeldPadSoundsLightsAndEndsWithTheButton) {
  TamriskWindowRig rig;
  ASSERT_NE(rig.panel(), nullptr);
  ASSERT_EQ(rig.panel()->view.rows.size(), 24u);
  const std::size_t chord = rig.panel()->view.rows[0].notes.size();
  rig.send_button(true, 62, 105);  // pad 1
  ASSERT_TRUE(rig.panel()->held);
  EXPECT_EQ(rig.panel()->held->slot, 0);
  const ChordNotes struck = rig.process();
  EXPECT_EQ(struck.on, static_cast<int>(chord));
  rig.settle();
  EXPECT_EQ(rig.panel()->glow[0], 1.0f);
  EXPECT_EQ(rig.panel()->active_slot, 0u);  // from the status board
  rig.send_button(false, 62, 105);
  EXPECT_FALSE(rig.panel()->held);
  EXPECT_EQ(rig.process().off, static_cast<int>(chord));
}

TEST(TamriskEditor, AHeldKeyEndsWhenTheLayoutSwitchesToPads) {
  TamriskWindowRig rig;
  ASSERT_NE(rig.panel(), nullptr);
  // The eighth white key of the strip: rich 1 (slot 7), which no pad plays.
  rig.send_button(true, 464, 335);
  ASSERT_TRUE(rig.panel()->held);
  EXPECT_EQ(rig.panel()->held->slot, 7);
  const ChordNotes struck = rig.process();
  ASSERT_GT(struck.on, 0);
  rig.process({{"layout", 1.0}});
  rig.settle();
  EXPECT_TRUE(rig.panel()->view.layout_pads);
  EXPECT_FALSE(rig.panel()->held);  // the button is still down
  EXPECT_EQ(rig.process().off, struck.on);
  rig.send_button(false, 464, 335);
}

TEST(TamriskEditor, ClosingTheEditorWithTheButtonDownEndsTheChord) {
  TamriskWindowRig rig;
  ASSERT_NE(rig.panel(), nullptr);
  rig.send_button(true, 62, 105);
  const ChordNotes struck = rig.process();
  ASSERT_GT(struck.on, 0);
  rig.gui->destroy(rig.inst.get());
  EXPECT_EQ(rig.process().off, struck.on);
}

}  // namespace
}  // namespace brovane::testing
