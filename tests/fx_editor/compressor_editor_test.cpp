// The compressor's editor end to end: the built compressor.clap loaded as a host loads
// it, its editor shown in a parent window on a private Xvfb server, the threshold handle
// of the transfer graph dragged with X pointer events. The host sees one gesture with
// values for "threshold_db", get_value follows, and the audio rendered afterwards is
// reduced as the new threshold says.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/compressor/compressor_processor.hpp"
#include "panels/devices/dynamics/compressor_panel.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/support/clap_file.hpp"

#ifndef BROVANE_COMPRESSOR_CLAP
#error "BROVANE_COMPRESSOR_CLAP names the built compressor.clap"
#endif

namespace brovane::testing::compressor_editor_test {
namespace {

float rendered_peak(const clap_plugin_t* plugin, float amplitude, double seconds) {
  return testing::rendered_peak(plugin, amplitude, seconds, seconds / 2.0);
}

// The same peak from the compressor alone with the threshold at `threshold_db`.
float reference_peak(double threshold_db, float amplitude, double seconds) {
  constexpr std::uint32_t kBlock = 512;
  CompressorProcessor c;
  c.prepare(48000.0f, kBlock);
  ParamMap map;
  for (const ParamSpec& row : find_builtin_spec("compressor")->params) map[std::string(row.id)] = row.default_value;
  map["threshold_db"] = threshold_db;
  c.set_params(map);
  const auto blocks = static_cast<std::size_t>(seconds * 48000.0 / kBlock);
  std::vector<float> l(kBlock), r(kBlock);
  float peak = 0.0f;
  std::uint64_t n = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::uint32_t i = 0; i < kBlock; ++i, ++n) {
      l[i] = r[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / 48000.0));
    }
    c.process(l.data(), r.data(), kBlock, ProcessContext{});
    if (b >= blocks / 2) {
      for (std::uint32_t i = 0; i < kBlock; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    }
  }
  return peak;
}

float db(float v) { return 20.0f * std::log10(v); }

TEST(CompressorEditor, DraggingTheThresholdHandleReachesTheHostAndTheAudio) {
  XTestHost x(1100, 700);
  ASSERT_TRUE(x.ok()) << xvfb_failure();
  GuiHost host;
  const clap_plugin_t* plugin = ClapFile::get(BROVANE_COMPRESSOR_CLAP).create(host.clap());
  ASSERT_NE(plugin, nullptr) << ClapFile::get(BROVANE_COMPRESSOR_CLAP).error();
  const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
  ASSERT_NE(params, nullptr);
  ASSERT_NE(gui, nullptr);
  const clap_id threshold = param_clap_id("threshold_db");
  double before = 0.0;
  ASSERT_TRUE(params->get_value(plugin, threshold, &before));
  EXPECT_EQ(before, -18.0);

  // A -6 dBFS sine against the default -18 dB threshold at 3:1: about 8 dB of
  // reduction (a little less at the sine's peaks, where the envelope has relaxed).
  ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
  ASSERT_TRUE(plugin->start_processing(plugin));
  const float peak_before = rendered_peak(plugin, 0.5f, 1.0);
  plugin->stop_processing(plugin);
  EXPECT_NEAR(db(peak_before), db(reference_peak(-18.0, 0.5f, 1.0)), 0.01f);

  ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
  const clap_window_t parent = x11_window(x.parent());
  ASSERT_TRUE(gui->set_parent(plugin, &parent));
  ASSERT_TRUE(gui->show(plugin));
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui->get_size(plugin, &w, &h));
  host.run_ticks(plugin, 3, std::chrono::milliseconds(150));
  const std::vector<Window> windows = x.children();
  ASSERT_EQ(windows.size(), 1u);
  Pointer pointer(x.display(), windows.front());

  // Where the panel puts the threshold line: the panel area is the editor without its
  // 22-point footer.
  const CompressorLayout layout = compressor_layout({0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h) - 22.0f});
  const Rect& t = layout.transfer;
  const int x0 = static_cast<int>(std::lround(comp_x(t, -18.0f)));
  const int y0 = static_cast<int>(std::lround(t.top + t.height() * 0.7f));
  const float px_per_db = t.width() / kCompSpanDb;
  const int dx = static_cast<int>(std::lround(-12.0f * px_per_db));  // 12 dB lower

  const std::size_t flushed_before = host.flushed.size();
  // The drag writes while it runs: a frame sees the last position before letting go (a
  // slow machine may take several host ticks per frame).
  const double tolerance = 1.0 / px_per_db + 0.05;
  drag_handle(host, plugin, pointer, x0, y0, x0 + dx, y0, [&] {
    double v = 0.0;
    return params->get_value(plugin, threshold, &v) && std::fabs(v + 30.0) <= tolerance;
  });
  const double last_value = one_gesture_value(host, flushed_before, threshold);
  // 12 dB left of -18 dB, to the pixel and the 0.1 dB step.
  EXPECT_NEAR(last_value, -30.0, tolerance);
  double after = 0.0;
  ASSERT_TRUE(params->get_value(plugin, threshold, &after));
  EXPECT_EQ(after, last_value);

  // The same sine against the new threshold: 2/3 dB more reduction per dB the
  // threshold went down, as the compressor alone at that threshold gives.
  ASSERT_TRUE(plugin->start_processing(plugin));
  const float peak_after = rendered_peak(plugin, 0.5f, 1.0);
  plugin->stop_processing(plugin);
  EXPECT_NEAR(db(peak_after), db(reference_peak(after, 0.5f, 1.0)), 0.01f);
  EXPECT_NEAR(db(peak_before) - db(peak_after), (-18.0 - after) * 2.0 / 3.0, 0.2);

  gui->destroy(plugin);
  plugin->deactivate(plugin);
  plugin->destroy(plugin);
}

}  // namespace
}  // namespace brovane::testing::compressor_editor_test
