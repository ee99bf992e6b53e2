// The equalizer's editor end to end: eq.clap loaded as a host loads it, its editor shown
// on a private Xvfb server and driven with X events. A double-click on 0 dB at 1 kHz adds
// a band (through the engine's command) and selects it; dragging its handle 6 dB up
// reaches the host as one gesture of its frequency and one of its gain and makes a 1 kHz
// sine 6 dB louder; the Delete key removes the band and the sine passes unchanged.
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>

#include "clap-plugins/params.hpp"
#include "panels/devices/eq/eq_graph_map.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/shown_editor.hpp"
#include "tests/support/clap_file.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane::testing {
namespace {

#ifdef BROVANE_EQ_CLAP
void send_key(Display* d, Window w, KeySym sym, bool press) {
  XEvent e{};
  e.xkey = XKeyEvent{press ? KeyPress : KeyRelease, 0, True, d, w, DefaultRootWindow(d), 0, CurrentTime,
                     10, 10, 10, 10, 0, XKeysymToKeycode(d, sym), True};
  XSendEvent(d, w, True, press ? KeyPressMask : KeyReleaseMask, &e);
  XSync(d, False);
}

float sine_db(const clap_plugin_t* plugin) { return 20.0f * std::log10(rendered_peak(plugin, 0.25f, 0.5, 0.3)); }
#endif

TEST(EqEditor, DoubleClickDragAndDeleteABand) {
#ifndef BROVANE_EQ_CLAP
  GTEST_SKIP() << "eq.clap is not in this build";
#else
  ShownEditor e;
  ASSERT_TRUE(e.open(BROVANE_EQ_CLAP, "eq", false)) << xvfb_failure();
  GuiHost& host = e.host;
  const clap_plugin_t* plugin = e.plugin;
  Pointer& pointer = *e.pointer;
  const Window window = e.x.children().front();
  auto value = [&](std::string_view id) { return e.value(id); };
  ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
  e.active = true;
  ASSERT_TRUE(plugin->start_processing(plugin));
  const float dry = sine_db(plugin);

  // Double-click at 1 kHz on the 0 dB line.
  const EqGraphMap map(eq_layout(e.panel).graph, 12.0f);
  const int px = static_cast<int>(std::lround(map.x_of(1000.0)));
  const int py = static_cast<int>(std::lround(map.cy));
  pointer.motion(px, py, 0);
  host.run_ticks(plugin, 2, std::chrono::milliseconds(40));
  for (int i = 0; i < 2; ++i) {
    pointer.button(true, px, py);
    host.run_ticks(plugin, 1, std::chrono::milliseconds(30));
    pointer.button(false, px, py);
    host.run_ticks(plugin, 1, std::chrono::milliseconds(30));
  }
  for (int i = 0; i < 200 && value("b1_on") < 0.5; ++i) host.run(plugin, std::chrono::milliseconds(20));
  ASSERT_EQ(value("b1_on"), 1.0);
  EXPECT_EQ(value("b1_type"), 0.0);
  EXPECT_EQ(value("b1_freq"), eq_snap_freq(map.freq_at(static_cast<float>(px))));
  EXPECT_EQ(value("b1_gain"), 0.0);
  host.run_ticks(plugin, 3, std::chrono::milliseconds(40));

  // Drag the handle 6 dB up.
  const std::size_t before = host.flushed.size();
  const int up = static_cast<int>(std::lround(map.half_h / 2.0f));
  drag_handle(host, plugin, pointer, px, py, px, py - up, [&] { return value("b1_gain") > 5.0; });
  std::map<clap_id, std::pair<int, int>> gestures;  // begins, ends per parameter
  for (std::size_t i = before; i < host.flushed.size(); ++i) {
    const clap_event_header_t& e = host.flushed.header(i);
    if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) ++gestures[host.flushed.as<clap_event_param_gesture_t>(i).param_id].first;
    if (e.type == CLAP_EVENT_PARAM_GESTURE_END) ++gestures[host.flushed.as<clap_event_param_gesture_t>(i).param_id].second;
  }
  using Count = std::pair<int, int>;
  EXPECT_EQ(gestures.size(), 2u);
  EXPECT_EQ(gestures[param_clap_id("b1_freq")], Count(1, 1));
  EXPECT_EQ(gestures[param_clap_id("b1_gain")], Count(1, 1));
  EXPECT_NEAR(value("b1_gain"), 6.0, 0.051);
  EXPECT_NEAR(sine_db(plugin) - dry, 6.0f, 0.1f);

  // Delete, with the pointer still over the graph: the band is off and the sine is dry.
  send_key(e.x.display(), window, XK_Delete, true);
  host.run_ticks(plugin, 1, std::chrono::milliseconds(30));
  send_key(e.x.display(), window, XK_Delete, false);
  for (int i = 0; i < 200 && value("b1_on") > 0.5; ++i) host.run(plugin, std::chrono::milliseconds(20));
  EXPECT_EQ(value("b1_on"), 0.0);
  EXPECT_NEAR(sine_db(plugin), dry, 0.01f);

  plugin->stop_processing(plugin);
#endif
}

}  // namespace
}  // namespace brovane::testing
