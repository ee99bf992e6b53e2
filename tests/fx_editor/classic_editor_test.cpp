// The classic compressor panels end to end: each built plug-in file loaded as a host
// loads it, its editor shown in a parent window on a private Xvfb server and driven with
// X pointer events. Dragging the bus compressor's threshold line and the clipper's
// ceiling line gives the host one gesture with values, get_value follows, and the audio
// rendered afterwards shows the new value as the processor alone gives it; clicking the
// FET panel's "8" delivers `all` and `ratio`.
#include <cmath>
#include <vector>

#include "clap-plugins/params.hpp"
#include "panels/devices/dynamics/buscomp_panel.hpp"
#include "panels/devices/dynamics/clipper_panel.hpp"
#include "panels/kit/frames.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/fx_editor/render_peaks.hpp"
#include "tests/support/clap_file.hpp"

namespace brovane::testing::classic_editor_test {
namespace {

float db(float v) { return 20.0f * std::log10(v); }

// A loaded plug-in with its editor shown, and the panel rectangle the editor lends.
struct ShownEditor {
  ShownEditor(const char* path, const char* id) : x(1100, 700) {
    if (!x.ok()) return;
    plugin = ClapFile::get(path).create(host.clap(), id);
    if (plugin == nullptr) return;
    params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
  }
  ~ShownEditor() {
    if (plugin == nullptr) return;
    if (shown) gui->destroy(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
  }
  bool show() {
    if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) return false;
    shown = true;
    const clap_window_t parent = x11_window(x.parent());
    if (!gui->set_parent(plugin, &parent) || !gui->show(plugin)) return false;
    std::uint32_t w = 0, h = 0;
    if (!gui->get_size(plugin, &w, &h)) return false;
    panel = {0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h) - 22.0f};  // less the footer
    host.run_ticks(plugin, 3, std::chrono::milliseconds(150));
    const std::vector<Window> windows = x.children();
    if (windows.size() != 1) return false;
    pointer.emplace(x.display(), windows.front());
    return true;
  }
  double value(std::string_view id) const {
    double v = std::nan("");
    params->get_value(plugin, param_clap_id(id), &v);
    return v;
  }
  // Runs the host until `done` holds or about ten seconds pass.
  template <typename Done>
  void wait(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) host.run(plugin, std::chrono::milliseconds(20));
  }
  bool gesture_ended(std::size_t from) const {
    for (std::size_t i = from; i < host.flushed.size(); ++i) {
      if (host.flushed.header(i).type == CLAP_EVENT_PARAM_GESTURE_END) return true;
    }
    return false;
  }
  // A vertical drag by dy from (x0, y0), each step in frames of its own, released once
  // the parameter has reached `target` (within `tolerance`).
  void drag(int x0, int y0, int dy, std::string_view id, double target, double tolerance) {
    const std::size_t from = host.flushed.size();
    pointer->motion(x0, y0, 0);
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
    pointer->button(true, x0, y0);
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
    for (int i = 1; i <= 6; ++i) {
      pointer->motion(x0, y0 + dy * i / 6, Button1Mask);
      host.run_ticks(plugin, 1, std::chrono::milliseconds(40));
    }
    wait([&] { return std::fabs(value(id) - target) <= tolerance; });
    pointer->button(false, x0, y0 + dy);
    wait([&] { return gesture_ended(from); });
    host.run_ticks(plugin, 3, std::chrono::milliseconds(50));
  }

  XTestHost x;
  GuiHost host;
  const clap_plugin_t* plugin = nullptr;
  const clap_plugin_params_t* params = nullptr;
  const clap_plugin_gui_t* gui = nullptr;
  std::optional<Pointer> pointer;
  Rect panel;
  bool shown = false;
};

// One gesture of one parameter with at least one value, the last of which is returned.
double one_gesture(const HostRecord& r, clap_id id) {
  EXPECT_GE(r.kinds.size(), 3u);
  if (r.kinds.size() < 3) return std::nan("");
  EXPECT_EQ(r.kinds.front(), CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(r.kinds.back(), CLAP_EVENT_PARAM_GESTURE_END);
  EXPECT_EQ(std::count(r.kinds.begin(), r.kinds.end(), CLAP_EVENT_PARAM_GESTURE_BEGIN), 1);
  EXPECT_EQ(std::count(r.kinds.begin(), r.kinds.end(), CLAP_EVENT_PARAM_GESTURE_END), 1);
  for (clap_id g : r.gesture_params) EXPECT_EQ(g, id);
  for (const auto& [p, v] : r.values) EXPECT_EQ(p, id);
  EXPECT_FALSE(r.values.empty());
  return r.values.empty() ? std::nan("") : r.values.back().second;
}

#ifdef BROVANE_BUSCOMP_CLAP
TEST(ClassicEditor, BusThresholdLineDragReachesTheHostAndTheAudio) {
  ShownEditor e(BROVANE_BUSCOMP_CLAP, "com.brovane.buscomp");
  ASSERT_TRUE(e.x.ok()) << xvfb_failure();
  ASSERT_NE(e.plugin, nullptr);
  EXPECT_EQ(e.value("threshold_db"), -10.0);
  // A steady sine well above the knee at -10 and at -20 dB.
  const Signal sine = [](std::uint64_t n) {
    return 0.8f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / 48000.0));
  };
  ASSERT_TRUE(e.plugin->activate(e.plugin, 48000.0, 1, 512));
  ASSERT_TRUE(e.plugin->start_processing(e.plugin));
  const float before = plugin_peak(e.plugin, sine, 1.5);
  e.plugin->stop_processing(e.plugin);
  EXPECT_NEAR(db(before), db(processor_peak("buscomp", "threshold_db", -10.0, sine, 1.5)), 0.01f);

  ASSERT_TRUE(e.show());
  const Rect plot = buscomp_layout(e.panel).plot;
  ASSERT_FALSE(plot.is_empty());
  const float per_db = plot.height() / kBusSpanDb;
  const int x0 = static_cast<int>(plot.center().x);
  const int y0 = static_cast<int>(std::lround(buscomp_threshold_y(plot, -10.0)));
  const int dy = static_cast<int>(std::lround(10.0f * per_db));
  const double tolerance = 1.0 / per_db + 0.05;
  const std::size_t from = e.host.flushed.size();
  e.drag(x0, y0, dy, "threshold_db", -20.0, tolerance);
  const double last = one_gesture(host_record(e.host, from), param_clap_id("threshold_db"));
  EXPECT_NEAR(last, -20.0, tolerance);
  const double after = e.value("threshold_db");
  EXPECT_EQ(after, last);

  ASSERT_TRUE(e.plugin->start_processing(e.plugin));
  const float peak_after = plugin_peak(e.plugin, sine, 1.5);
  e.plugin->stop_processing(e.plugin);
  EXPECT_NEAR(db(peak_after), db(processor_peak("buscomp", "threshold_db", after, sine, 1.5)), 0.01f);
  // At 4:1, three quarters of a dB more reduction per dB the threshold went down.
  EXPECT_NEAR(db(before) - db(peak_after), (-10.0 - after) * 0.75, 0.3);
}
#endif

#ifdef BROVANE_CLIPPER_CLAP
TEST(ClassicEditor, ClipperCeilingLineDragReachesTheHostAndTheAudio) {
  ShownEditor e(BROVANE_CLIPPER_CLAP, "com.brovane.clipper");
  ASSERT_TRUE(e.x.ok()) << xvfb_failure();
  ASSERT_NE(e.plugin, nullptr);
  EXPECT_EQ(e.value("ceiling_db"), -1.0);
  ASSERT_TRUE(e.plugin->activate(e.plugin, 48000.0, 1, 512));
  ASSERT_TRUE(e.show());

  const Rect q = clipper_layout(e.panel).plot;
  ASSERT_FALSE(q.is_empty());
  // From the line at -1 dB down to where -6 dB lies.
  const int x0 = static_cast<int>(q.center().x);
  const int y0 = static_cast<int>(std::lround(clip_plot_y(q, static_cast<float>(std::pow(10.0, -1.0 / 20.0)))));
  const int y1 = static_cast<int>(std::lround(clip_plot_y(q, static_cast<float>(std::pow(10.0, -6.0 / 20.0)))));
  const std::size_t from = e.host.flushed.size();
  e.drag(x0, y0, y1 - y0, "ceiling_db", -6.0, 0.15);
  const double last = one_gesture(host_record(e.host, from), param_clap_id("ceiling_db"));
  EXPECT_NEAR(last, -6.0, 0.15);
  const double after = e.value("ceiling_db");
  EXPECT_EQ(after, last);

  // A full-scale square never comes out above the new ceiling.
  const Signal square = [](std::uint64_t n) { return (n / 60) % 2 == 0 ? 1.0f : -1.0f; };
  ASSERT_TRUE(e.plugin->start_processing(e.plugin));
  const float peak = plugin_peak(e.plugin, square, 1.0);
  e.plugin->stop_processing(e.plugin);
  EXPECT_LE(peak, static_cast<float>(std::pow(10.0, after / 20.0)) + 1e-6f);
  EXPECT_GT(peak, static_cast<float>(std::pow(10.0, after / 20.0)) * 0.98f);
  if (after == -6.0) {
    EXPECT_LE(peak, 0.5012f);  // 10^(-6/20) = 0.501187
  }
}
#endif

#ifdef BROVANE_FET_CLAP
TEST(ClassicEditor, FetRatioCellDeliversAllAndRatio) {
  ShownEditor e(BROVANE_FET_CLAP, "com.brovane.fet");
  ASSERT_TRUE(e.x.ok()) << xvfb_failure();
  ASSERT_NE(e.plugin, nullptr);
  ASSERT_TRUE(e.show());
  EXPECT_EQ(e.value("ratio"), 4.0);
  // The "8" cell: the second of five in the 230-point choice at the band's left.
  Painter none;
  const PanelLayout l = fx_panel_layout(none, e.panel, 1);
  const int x = static_cast<int>(l.band.left + 10.0f + 46.0f * 1.5f);
  const int y = static_cast<int>(l.band.top + l.knob_size / 2.0f + 10.0f);
  const std::size_t from = e.host.flushed.size();
  e.pointer->motion(x, y, 0);
  e.host.run_ticks(e.plugin, 2, std::chrono::milliseconds(50));
  e.pointer->button(true, x, y);
  e.host.run_ticks(e.plugin, 2, std::chrono::milliseconds(50));
  e.pointer->button(false, x, y);
  e.wait([&] { return e.value("ratio") == 8.0; });
  e.host.run_ticks(e.plugin, 3, std::chrono::milliseconds(50));
  const HostRecord r = host_record(e.host, from);
  std::vector<std::pair<clap_id, double>> want = {{param_clap_id("all"), 0.0}, {param_clap_id("ratio"), 8.0}};
  EXPECT_EQ(r.values, want);
  EXPECT_EQ(e.value("ratio"), 8.0);
  EXPECT_EQ(e.value("all"), 0.0);
}
#endif

}  // namespace
}  // namespace brovane::testing::classic_editor_test
