// The pitch-correction editor end to end: tune.clap loaded as a host loads it, its editor
// shown in a parent window on a private Xvfb server and driven with X pointer events. A
// click on the A cell at the defaults (C major, following) reaches the host as one-shot
// gestures of the custom scale, and a click on "Mix" with the high voice as one gesture of
// the mode; the plug-in then reports 480 samples of latency and a sung A4 + 30 cents
// comes out as B4. Skipped when tune.clap is not built.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/devices/voice/key_scale.hpp"
#include "panels/devices/voice/tune_frame.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/render_peaks.hpp"
#include "tests/support/clap_file.hpp"

namespace brovane::testing::tune_editor_test {
namespace {

constexpr std::uint32_t kBlock = 512;

// The frequency of a steady tone from its rising zero crossings (linearly interpolated).
double crossing_hz(const std::vector<float>& v, std::size_t from) {
  double first = -1.0, last = -1.0;
  int count = 0;
  for (std::size_t i = from + 1; i < v.size(); ++i) {
    if (v[i - 1] < 0.0f && v[i] >= 0.0f) {
      const double t = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
      if (first < 0.0) first = t;
      last = t;
      ++count;
    }
  }
  return count > 1 ? (count - 1) * 48000.0 / (last - first) : 0.0;
}

// Clicks at a point with frames of its own for the hover, the press and the release,
// then runs until `done` holds (or ten seconds passed).
template <typename Done>
void click(GuiHost& host, const clap_plugin_t* plugin, Pointer& pointer, Vec2 at, Done done) {
  const int x0 = static_cast<int>(std::lround(at.x)), y0 = static_cast<int>(std::lround(at.y));
  pointer.motion(x0, y0, 0);
  host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
  pointer.button(true, x0, y0);
  host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
  pointer.button(false, x0, y0);
  for (int i = 0; i < 500 && !done(); ++i) host.run(plugin, std::chrono::milliseconds(20));
  host.run_ticks(plugin, 3, std::chrono::milliseconds(50));
}

TEST(TuneEditor, NoteCellClickRetunesTheVoiceAndMixReportsItsLookAhead) {
#ifndef BROVANE_TUNE_CLAP
  GTEST_SKIP() << "tune.clap is not in this build";
#else
  XTestHost x(1100, 700);
  ASSERT_TRUE(x.ok()) << xvfb_failure();
  GuiHost host;
  const clap_plugin_t* plugin = ClapFile::get(BROVANE_TUNE_CLAP).create(host.clap(), "com.brovane.tune");
  ASSERT_NE(plugin, nullptr);
  const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
  const auto* latency = static_cast<const clap_plugin_latency_t*>(plugin->get_extension(plugin, CLAP_EXT_LATENCY));
  ASSERT_NE(latency, nullptr);
  // Instant correction and the high voice, from the host.
  {
    InputEvents in;
    in.param(0, param_clap_id("speed_ms"), 0.0);
    in.param(0, param_clap_id("humanize"), 0.0);
    in.param(0, param_clap_id("voice"), 2.0);
    OutputEvents out;
    params->flush(plugin, in.clap(), out.clap());
  }
  ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
  const clap_window_t parent = x11_window(x.parent());
  std::uint32_t width = 0, height = 0;
  ASSERT_TRUE(gui->set_parent(plugin, &parent) && gui->show(plugin) && gui->get_size(plugin, &width, &height));
  host.run_ticks(plugin, 3, std::chrono::milliseconds(150));
  const std::vector<Window> windows = x.children();
  ASSERT_EQ(windows.size(), 1u);
  Pointer pointer(x.display(), windows.front());
  const TuneLayout l = tune_layout({0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height) - 22.0f});
  ASSERT_TRUE(l.wide);

  // The A cell: fifteen one-shot gestures, A off and the rest of C major as it was.
  const float cw = (l.right - 2.0f * 108.0f - 12.0f - l.left) / 12.0f;
  const Vec2 a_cell{l.left + 9.5f * cw - 1.5f, (l.grid.top + l.grid.bottom) / 2.0f};
  std::size_t from = host.flushed.size();
  click(host, plugin, pointer, a_cell, [&] { return host_record(host, from).gesture_params.size() >= 30; });
  std::map<clap_id, double> want = {{param_clap_id("follow_project"), 0.0}, {param_clap_id("key"), 0.0},
                                    {param_clap_id("scale"), 13.0}};
  const NoteMask c_major = scale_mask(0, 0, {});
  for (std::size_t q = 0; q < 12; ++q) {
    want[param_clap_id(kNoteParamIds[q])] = q == 9 ? 0.0 : static_cast<double>(c_major[q]);
  }
  HostRecord rec = host_record(host, from);
  std::map<clap_id, int> begins, ends, values;
  std::map<clap_id, double> last;
  for (std::size_t i = 0, g = 0; i < rec.kinds.size(); ++i) {
    if (rec.kinds[i] == CLAP_EVENT_PARAM_GESTURE_BEGIN) ++begins[rec.gesture_params[g++]];
    if (rec.kinds[i] == CLAP_EVENT_PARAM_GESTURE_END) ++ends[rec.gesture_params[g++]];
  }
  for (const auto& [id, v] : rec.values) {
    ++values[id];
    last[id] = v;
  }
  EXPECT_EQ(last, want);
  for (const auto& [id, v] : want) {
    EXPECT_EQ(begins[id], 1) << id;
    EXPECT_EQ(ends[id], 1) << id;
    EXPECT_EQ(values[id], 1) << id;
  }
  EXPECT_EQ(begins.size(), want.size());

  // "Mix" with the high voice: one gesture of mode; the processor then looks ahead 10 ms.
  const float u = (l.inner_width() - 20.0f) / 10.0f;
  from = host.flushed.size();
  click(host, plugin, pointer, {l.left + 1.5f * u, (l.controls.top + l.controls.bottom) / 2.0f},
        [&] { return host_record(host, from).gesture_params.size() >= 2; });
  rec = host_record(host, from);
  ASSERT_EQ(rec.values.size(), 1u);
  EXPECT_EQ(rec.values[0], (std::pair<clap_id, double>(param_clap_id("mode"), 1.0)));
  EXPECT_EQ(latency->get(plugin), 0u);
  ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, kBlock));
  EXPECT_EQ(latency->get(plugin), 480u);

  // 447.69 Hz (A4 + 30 cents) with A off: B4 is 1.7 semitones up, G4 2.3 down.
  ASSERT_TRUE(plugin->start_processing(plugin));
  PortBuffers io(kBlock);
  std::vector<float> out;
  std::uint64_t n = 0;
  for (int b = 0; b < 48; ++b) {
    for (std::uint32_t i = 0; i < kBlock; ++i, ++n) {
      io.in(0, 0)[i] = io.in(0, 1)[i] =
          0.4f * static_cast<float>(std::sin(2.0 * M_PI * 447.69 * static_cast<double>(n) / 48000.0));
    }
    const clap_process_t p = io.process(kBlock, 1);
    ASSERT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_CONTINUE);
    out.insert(out.end(), io.out(0).begin(), io.out(0).end());
  }
  EXPECT_NEAR(crossing_hz(out, out.size() / 2), 493.88, 0.5);
  plugin->stop_processing(plugin);
  gui->destroy(plugin);
  plugin->deactivate(plugin);
  plugin->destroy(plugin);
#endif
}

}  // namespace
}  // namespace brovane::testing::tune_editor_test
