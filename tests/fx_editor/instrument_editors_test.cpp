// The synthesizer's editor end to end: synth.clap loaded as a host loads it, its editor
// shown in a parent window on a private Xvfb server, and the filter handle dragged with
// X pointer events. The drag reaches the host as one gesture of "cutoff" and one of
// "resonance", and a held note rendered afterwards through the plug-in has the spectrum
// of the synthesizer alone at the new settings. Skipped when synth.clap is not built.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_table.hpp"
#include "panels/devices/instruments/synth_panel.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/render_peaks.hpp"
#include "tests/support/clap_file.hpp"

namespace brovane::testing {
namespace {

constexpr std::uint32_t kBlock = 512;
constexpr int kNote = 45;  // 110 Hz
constexpr double kSeconds = 0.25;

// The magnitude of one frequency over the second half of a render, in dB.
double level_db(const std::vector<float>& v, double hz) {
  double re = 0.0, im = 0.0;
  const std::size_t from = v.size() / 2;
  for (std::size_t i = from; i < v.size(); ++i) {
    const double w = 2.0 * M_PI * hz * static_cast<double>(i) / 48000.0;
    re += v[i] * std::cos(w);
    im += v[i] * std::sin(w);
  }
  return 10.0 * std::log10(re * re + im * im + 1e-30);
}

// The left output of a note held from the first frame, through the plug-in.
std::vector<float> plugin_note(const clap_plugin_t* plugin) {
  const auto blocks = static_cast<std::size_t>(kSeconds * 48000.0 / kBlock);
  return instrument_output(plugin, blocks, [](std::size_t b, InputEvents& in) {
    if (b == 0) in.note(CLAP_EVENT_NOTE_ON, 0, kNote, 0, 100.0 / 127.0);
  });
}

// The same note through the synthesizer's processor at its defaults with the cutoff and
// resonance given.
std::vector<float> processor_note(double cutoff, double resonance) {
  const std::unique_ptr<Processor> proc = find_device("synth")->create();
  proc->prepare(48000.0f, kBlock);
  ParamMap map;
  for (const ParamSpec& row : find_builtin_spec("synth")->params) map[std::string(row.id)] = row.default_value;
  map["cutoff"] = cutoff;
  map["resonance"] = resonance;
  proc->set_params(map);
  std::vector<float> out, l(kBlock), r(kBlock);
  const MidiEvent on{0, 0x90, kNote, 100};
  const auto blocks = static_cast<std::size_t>(kSeconds * 48000.0 / kBlock);
  for (std::size_t b = 0; b < blocks; ++b) {
    ProcessContext ctx;
    if (b == 0) ctx.events = {&on, 1};
    proc->process(l.data(), r.data(), kBlock, ctx);
    out.insert(out.end(), l.begin(), l.end());
  }
  return out;
}

TEST(InstrumentEditors, SynthFilterHandleDragReachesTheHostAndTheSound) {
#ifndef BROVANE_SYNTH_CLAP
  GTEST_SKIP() << "synth.clap is not in this build";
#else
  XTestHost x(1400, 900);
  ASSERT_TRUE(x.ok()) << xvfb_failure();
  GuiHost host;
  const clap_plugin_t* plugin = ClapFile::get(BROVANE_SYNTH_CLAP).create(host.clap(), "com.brovane.synth");
  ASSERT_NE(plugin, nullptr);
  const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
  auto value = [&](const char* id) {
    double v = std::nan("");
    params->get_value(plugin, param_clap_id(id), &v);
    return v;
  };
  ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
  const clap_window_t parent = x11_window(x.parent());
  std::uint32_t width = 0, height = 0;
  ASSERT_TRUE(gui->set_parent(plugin, &parent) && gui->show(plugin) && gui->get_size(plugin, &width, &height));
  host.run_ticks(plugin, 3, std::chrono::milliseconds(150));
  const std::vector<Window> windows = x.children();
  ASSERT_EQ(windows.size(), 1u);

  // 150 points left and 60 up from the default handle (6000 Hz, Q 0.8).
  const Rect panel{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height) - 22.0f};
  const Rect filter = synth_boxes(panel).filter;
  const Vec2 at = synth_handle_at(filter, 6000.0, 0.8);
  const int x0 = static_cast<int>(std::lround(at.x)), y0 = static_cast<int>(std::lround(at.y));
  const double want_res = std::round(0.8 * std::exp(0.012 * 60.0) * 100.0) / 100.0;
  Pointer pointer(x.display(), windows.front());
  const std::size_t from = host.flushed.size();
  drag_handle(host, plugin, pointer, x0, y0, x0 - 150, y0 - 60, [&] {
    return value("cutoff") < 3000.0 && std::fabs(value("resonance") - want_res) < 0.005;
  });
  const HostRecord rec = host_record(host, from);
  const clap_id cut = param_clap_id("cutoff"), res = param_clap_id("resonance");
  int begins[2] = {0, 0}, ends[2] = {0, 0};
  for (std::size_t i = 0, g = 0; i < rec.kinds.size(); ++i) {
    if (rec.kinds[i] != CLAP_EVENT_PARAM_GESTURE_BEGIN && rec.kinds[i] != CLAP_EVENT_PARAM_GESTURE_END) continue;
    const clap_id id = rec.gesture_params[g++];
    ASSERT_TRUE(id == cut || id == res);
    (rec.kinds[i] == CLAP_EVENT_PARAM_GESTURE_BEGIN ? begins : ends)[id == cut ? 0 : 1] += 1;
  }
  EXPECT_EQ(begins[0], 1);
  EXPECT_EQ(begins[1], 1);
  EXPECT_EQ(ends[0], 1);
  EXPECT_EQ(ends[1], 1);
  EXPECT_EQ(rec.kinds.back(), CLAP_EVENT_PARAM_GESTURE_END);
  bool cutoff_value = false, resonance_value = false;
  for (const auto& [id, v] : rec.values) {
    cutoff_value = cutoff_value || id == cut;
    resonance_value = resonance_value || id == res;
  }
  EXPECT_TRUE(cutoff_value && resonance_value);
  const double cutoff = value("cutoff"), resonance = value("resonance");
  const double want_cut =
      30.0 * std::pow(20000.0 / 30.0, (at.x - 150.0 - filter.left) / filter.width());
  EXPECT_NEAR(cutoff, want_cut, 0.02 * want_cut);
  EXPECT_NEAR(resonance, want_res, 1e-9);
  gui->destroy(plugin);

  // A held A2 through the plug-in: its harmonics above the new cutoff fall as the
  // synthesizer alone at the new settings makes them, far below the default's.
  ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, kBlock));
  ASSERT_TRUE(plugin->start_processing(plugin));
  const std::vector<float> got = plugin_note(plugin);
  plugin->stop_processing(plugin);
  plugin->deactivate(plugin);
  plugin->destroy(plugin);
  const std::vector<float> moved = processor_note(cutoff, resonance);
  const std::vector<float> before = processor_note(6000.0, 0.8);
  const double above = 4.0 * cutoff;
  const double h_above = std::round(above / 110.0) * 110.0;
  EXPECT_NEAR(level_db(got, 110.0), level_db(moved, 110.0), 0.1);
  EXPECT_NEAR(level_db(got, h_above), level_db(moved, h_above), 0.1);
  EXPECT_LT(level_db(got, h_above) - level_db(got, 110.0), level_db(before, h_above) - level_db(before, 110.0) - 15.0);
#endif
}

}  // namespace
}  // namespace brovane::testing
