// X input on the editor's window reaching the toolkit through a test panel: pointer,
// clicks (also a press and release inside one tick), wheel, modifiers, keys and text
// while a field wants the keyboard (and not otherwise), a knob drag as the host sees
// it, and files dropped on the window.
#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include "panels/ui/drag_number.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/support/x_drag_source.hpp"
#include "tests/editor/x_input.hpp"

namespace brovane::testing {
namespace {

struct FrameSeen {
  std::optional<Vec2> pointer;
  bool primary_down = false;
  bool clicked = false;
  float scroll = 0.0f;
  float scroll_x = 0.0f;
  Modifiers mods;
  bool key_c = false;
  bool key_a = false;
  bool editing = false;
};

// An editor in a shown window of a parent on the test display.
class WindowRig {
 public:
  explicit WindowRig(const char* device = "compressor") : inst(device, host.clap()) {
    gui = gui_of(inst);
    EXPECT_TRUE(gui->create(inst.get(), "x11", false));
    const clap_window_t parent = x11_window(x.parent());
    EXPECT_TRUE(gui->set_parent(inst.get(), &parent));
    EXPECT_TRUE(gui->show(inst.get()));
    host.run_frames(inst.get(), editor_state(inst), 2, std::chrono::milliseconds(60));
  }
  XInput input() { return XInput(x.display(), editor_host(inst).window->xid()); }
  // Lets the events arrive (the fd wakes the editor), then runs at least three ticks: a
  // tick paints only when something changed, so an idle editor is not waited on for frames.
  void settle(int ms = 80) {
    XSync(x.display(), False);
    host.run_ticks(inst.get(), 3, std::chrono::milliseconds(ms));
  }

  XTestHost x{1100, 700};
  GuiHost host;
  Instance inst;
  const clap_plugin_gui_t* gui = nullptr;
};

TEST(EditorInput, PointerClicksWheelAndModifiersReachTheToolkit) {
  std::vector<FrameSeen> seen;
  ScopedTestPanel panel([&](EditorPanelContext&, Ui& ui, const Rect&, PanelSnapshot*) {
    const Response r = ui.interact(Rect{100, 100, 200, 160}, ui.make_id("button"), Sense::clicks());
    seen.push_back({ui.pointer(), ui.button_down(PointerButton::Primary), r.clicked, ui.scroll_delta(),
                    ui.scroll_delta_x(), ui.modifiers(), ui.key_pressed(Key::C), ui.key_pressed(Key::A), false});
  });
  WindowRig rig;
  XInput in = rig.input();

  in.motion(150, 130);
  rig.settle();
  ASSERT_FALSE(seen.empty());
  ASSERT_TRUE(seen.back().pointer);
  EXPECT_EQ(*seen.back().pointer, (Vec2{150, 130}));

  // Press and release sent together land in two frames: still a click.
  seen.clear();
  in.button(true, 1, 150, 130);
  in.button(false, 1, 150, 130, Button1Mask);
  rig.settle();
  int clicks = 0, held = 0;
  for (const FrameSeen& f : seen) {
    clicks += f.clicked ? 1 : 0;
    held += f.primary_down ? 1 : 0;
  }
  EXPECT_EQ(clicks, 1);
  EXPECT_GE(held, 1);

  // One wheel notch up is 50 points of scroll, down the other way; Shift rides along.
  seen.clear();
  in.button(true, 4, 150, 130, ShiftMask);
  in.button(false, 4, 150, 130, ShiftMask);
  rig.settle();
  float scrolled = 0.0f;
  bool shift = false;
  for (const FrameSeen& f : seen) {
    scrolled += f.scroll;
    shift = shift || (f.scroll != 0.0f && f.mods.shift);
  }
  EXPECT_EQ(scrolled, 50.0f);
  EXPECT_TRUE(shift);
  seen.clear();
  in.button(true, 5, 150, 130);
  in.button(false, 5, 150, 130);
  rig.settle();
  scrolled = 0.0f;
  for (const FrameSeen& f : seen) scrolled += f.scroll;
  EXPECT_EQ(scrolled, -50.0f);
  // The horizontal wheel: a notch to the right (X button 7) is (-50, 0), to the left (6) is (+50, 0).
  for (const auto& [button, expected] : {std::pair{7u, -50.0f}, std::pair{6u, 50.0f}}) {
    seen.clear();
    in.button(true, button, 150, 130);
    in.button(false, button, 150, 130);
    rig.settle();
    float across = 0.0f;
    scrolled = 0.0f;
    for (const FrameSeen& f : seen) {
      across += f.scroll_x;
      scrolled += f.scroll;
    }
    EXPECT_EQ(across, expected) << "button " << button;
    EXPECT_EQ(scrolled, 0.0f) << "button " << button;
  }

  // Ctrl on a press is the toolkit's command modifier.
  seen.clear();
  in.button(true, 1, 150, 130, ControlMask);
  rig.settle();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.back().mods.command);
  EXPECT_TRUE(seen.back().primary_down);
  in.button(false, 1, 150, 130, ControlMask | Button1Mask);
  rig.settle();

  // With no field wanting the keyboard, keys do not reach the toolkit.
  seen.clear();
  in.tap(XK_c, ControlMask);
  rig.settle();
  for (const FrameSeen& f : seen) EXPECT_FALSE(f.key_c);

  // The pointer leaving the window is no pointer.
  XEvent leave{};
  leave.xcrossing = XCrossingEvent{LeaveNotify, 0, True, rig.x.display(), editor_host(rig.inst).window->xid(),
                                   DefaultRootWindow(rig.x.display()), 0, CurrentTime, -5, -5, 0, 0,
                                   NotifyNormal, NotifyAncestor, False, True, 0};
  XSendEvent(rig.x.display(), editor_host(rig.inst).window->xid(), True, LeaveWindowMask, &leave);
  seen.clear();
  rig.settle();
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(seen.back().pointer);
}

TEST(EditorInput, KeysAndTextReachAFieldThatWantsTheKeyboard) {
  double value = 5.0;
  std::vector<FrameSeen> seen;
  ScopedTestPanel panel([&](EditorPanelContext&, Ui& ui, const Rect&, PanelSnapshot*) {
    const DragNumberResult r = drag_number(
        ui, Rect{100, 100, 200, 120}, ui.make_id("field"), value, 0.0, 1000.0, 1.0,
        [](double v) { return std::to_string(static_cast<int>(v)); },
        [](std::string_view t) -> std::optional<double> {
          if (t.empty()) return std::nullopt;
          double v = 0.0;
          for (char c : t) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10.0 + (c - '0');
          }
          return v;
        });
    seen.push_back({ui.pointer(), false, false, 0.0f, 0.0f, ui.modifiers(), ui.key_pressed(Key::C),
                    ui.key_pressed(Key::A), r.editing});
  });
  WindowRig rig;
  XInput in = rig.input();
  // A double-click opens typing; the field then has the keyboard.
  in.click(150, 110);
  in.click(150, 110);
  rig.settle(150);
  ASSERT_TRUE(editor_state(rig.inst).wants_keyboard);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.back().editing);

  // Ctrl+C arrives as the key C with the command modifier.
  seen.clear();
  in.tap(XK_c, ControlMask);
  rig.settle();
  bool ctrl_c = false;
  for (const FrameSeen& f : seen) ctrl_c = ctrl_c || (f.key_c && f.mods.command);
  EXPECT_TRUE(ctrl_c);

  // Typed digits replace the selected text; Enter commits them through the parser.
  in.tap(XK_4);
  in.tap(XK_2);
  rig.settle();
  in.tap(XK_Return);
  rig.settle();
  EXPECT_EQ(value, 42.0);
  EXPECT_FALSE(editor_state(rig.inst).wants_keyboard);
}

TEST(EditorInput, AKnobDragGivesTheHostOneGestureWithAValueAtMostEachFrame) {
  ScopedTestPanel panel([&](EditorPanelContext& editor, Ui& ui, const Rect&, PanelSnapshot*) {
    const Response r = ui.interact(Rect{300, 200, 360, 260}, ui.make_id("knob"), Sense::drags());
    if (r.drag_started) editor.begin_param_gesture("threshold_db");
    if (r.dragged && r.press_origin && r.pointer) {
      edit_param(editor, "threshold_db", -20.0 + (r.press_origin->y - r.pointer->y) * 0.1, true);
    }
    if (r.drag_stopped) editor.end_param_gesture("threshold_db");
  });
  WindowRig rig;
  ASSERT_TRUE(rig.inst->activate(rig.inst.get(), 48000.0, 1, 1024));
  XInput in = rig.input();
  const int flushes_before = rig.host.flush_requests;
  in.motion(330, 230);
  in.button(true, 1, 330, 230);
  rig.settle(40);
  for (int y = 229; y >= 180; y -= 7) {
    in.motion(330, y, Button1Mask);
    rig.settle(20);
  }
  // The value is the shared value at once, before any host flush.
  const double during = get_param(rig.inst.state(), "threshold_db");
  EXPECT_NEAR(during, -20.0 + (230 - 180) * 0.1, 0.75);
  const auto* params = rig.inst.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  double host_view = 0.0;
  ASSERT_TRUE(params->get_value(rig.inst.get(), rig.inst.clap_id_of("threshold_db"), &host_view));
  EXPECT_EQ(host_view, during);
  in.button(false, 1, 330, 181, Button1Mask);
  rig.settle(60);
  EXPECT_GT(rig.host.flush_requests, flushes_before);

  const OutputEvents& out = rig.host.flushed;
  const clap_id id = rig.inst.clap_id_of("threshold_db");
  std::vector<std::uint16_t> kinds;
  for (std::size_t i = 0; i < out.size(); ++i) kinds.push_back(out.header(i).type);
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(kinds.back(), CLAP_EVENT_PARAM_GESTURE_END);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), CLAP_EVENT_PARAM_GESTURE_BEGIN), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), CLAP_EVENT_PARAM_GESTURE_END), 1);
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), CLAP_EVENT_PARAM_VALUE), 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out.header(i).type == CLAP_EVENT_PARAM_VALUE) {
      EXPECT_EQ(out.as<clap_event_param_value_t>(i).param_id, id);
    } else {
      EXPECT_EQ(out.as<clap_event_param_gesture_t>(i).param_id, id);
    }
  }
  // One flush per frame that queued something, each with at most one value.
  for (std::size_t n : rig.host.flushed_batches) EXPECT_LE(n, 2u);
  EXPECT_EQ(out.as<clap_event_param_value_t>(out.size() - 2).value,
            get_param(rig.inst.state(), "threshold_db"));
  rig.inst->deactivate(rig.inst.get());
}

TEST(EditorInput, DroppedLocalFilesWaitForAPanelAndTheRestIsRefused) {
  std::optional<std::vector<std::string>> claimed;
  bool claim = false;
  ScopedTestPanel panel([&](EditorPanelContext& editor, Ui&, const Rect&, PanelSnapshot*) {
    if (claim) {
      if (auto files = editor.take_dropped_files()) claimed = std::move(files);
    }
  });
  WindowRig rig;
  const Window target = editor_host(rig.inst).window->xid();
  auto drop = [&](const std::string& uris) {
    DragSource source(rig.x.display(), {"text/uri-list"}, uris, 5);
    source.enter(target);
    source.position(target, rig.x.parent_x() + 50, rig.x.parent_y() + 60);
    wait_until([&] { return source.status.has_value(); }, [&] {
      rig.settle(5);
      source.process();
    });
    source.drop(target);
    wait_until([&] { return source.finished.has_value(); }, [&] {
      rig.settle(5);
      source.process();
    });
  };
  drop("file:///tmp/kick%20one.wav\r\nhttp://example.com/x.wav\r\nfile://otherhost/y.wav\r\n");
  rig.settle(20);
  ASSERT_TRUE(editor_state(rig.inst).dropped_files);
  EXPECT_EQ(*editor_state(rig.inst).dropped_files, (std::vector<std::string>{"/tmp/kick one.wav"}));
  claim = true;
  rig.settle(40);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(*claimed, (std::vector<std::string>{"/tmp/kick one.wav"}));
  EXPECT_FALSE(editor_state(rig.inst).dropped_files);

  // Nothing local: nothing is stored.
  claim = false;
  claimed.reset();
  drop("http://example.com/x.wav\r\n");
  rig.settle(40);
  EXPECT_FALSE(editor_state(rig.inst).dropped_files);
}

}  // namespace
}  // namespace brovane::testing
