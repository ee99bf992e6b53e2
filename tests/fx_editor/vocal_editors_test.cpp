// The vocal rider and voice shifter editors end to end: each built .clap loaded as a host
// loads it, its editor shown in a parent window on a private Xvfb server and driven with
// X pointer events. Dragging the rider's TARGET line 6 dB down reaches the host as one
// gesture of "target_db" to -24, after which a -21 dB RMS tone settles at -24 dB; dragging
// the voice shifter's PITCH knob to its bottom is one gesture of "pitch" to -12, after
// which a 220 Hz saw comes out at 110 Hz. A plug-in file not in this build skips its test.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/devices/voice/pitch_detector.hpp"
#include "panels/devices/voice/rider_panel.hpp"
#include "panels/devices/voice/voice_panel.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/support/clap_file.hpp"

namespace brovane::testing::vocal_editors_test {
namespace {

// A plug-in with its editor shown in a parent window.
struct ShownEditor {
  ShownEditor(const char* path, const char* id) : x(1200, 800) {
    if (!x.ok()) return;
    plugin = ClapFile::get(path).create(host.clap(), id);
    if (plugin == nullptr) return;
    params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) return;
    const clap_window_t parent = x11_window(x.parent());
    if (!gui->set_parent(plugin, &parent) || !gui->show(plugin) || !gui->get_size(plugin, &width, &height)) return;
    host.run_ticks(plugin, 3, std::chrono::milliseconds(150));
    const std::vector<Window> windows = x.children();
    if (windows.size() == 1) window = windows.front();
  }
  ~ShownEditor() {
    if (plugin == nullptr) return;
    gui->destroy(plugin);
    plugin->destroy(plugin);
  }
  bool ok() const { return window != 0; }
  Rect panel() const { return {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height) - 22.0f}; }
  double value(const char* id) const {
    double v = std::nan("");
    params->get_value(plugin, param_clap_id(id), &v);
    return v;
  }
  // Drags from one point to another, released once `reached` holds; the host's events.
  double drag(Vec2 from, Vec2 to, const char* id, double want) {
    Pointer pointer(x.display(), window);
    const std::size_t before = host.flushed.size();
    drag_handle(host, plugin, pointer, static_cast<int>(std::lround(from.x)), static_cast<int>(std::lround(from.y)),
                static_cast<int>(std::lround(to.x)), static_cast<int>(std::lround(to.y)),
                [&] { return std::fabs(value(id) - want) < 1e-6; });
    return one_gesture_value(host, before, param_clap_id(id));
  }

  XTestHost x;
  GuiHost host;
  const clap_plugin_t* plugin = nullptr;
  const clap_plugin_params_t* params = nullptr;
  const clap_plugin_gui_t* gui = nullptr;
  Window window = 0;
  std::uint32_t width = 0, height = 0;
};

// The left output of `seconds` of a signal in both channels, 512-frame blocks at 48 kHz.
std::vector<float> render(const clap_plugin_t* plugin, const Signal& signal, double seconds) {
  constexpr std::uint32_t kBlock = 512;
  EXPECT_TRUE(plugin->activate(plugin, 48000.0, 1, kBlock));
  EXPECT_TRUE(plugin->start_processing(plugin));
  std::vector<float> out, l(kBlock), r(kBlock), ol(kBlock), or_(kBlock);
  InputEvents none;
  OutputEvents events;
  std::uint64_t n = 0;
  for (std::size_t b = 0; b < static_cast<std::size_t>(seconds * 48000.0 / kBlock); ++b) {
    for (std::uint32_t i = 0; i < kBlock; ++i, ++n) l[i] = r[i] = signal(n);
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {ol.data(), or_.data()};
    clap_audio_buffer_t input{ins, nullptr, 2, 0, 0};
    clap_audio_buffer_t output{outs, nullptr, 2, 0, 0};
    clap_process_t p{};
    p.steady_time = -1;
    p.frames_count = kBlock;
    p.audio_inputs = &input;
    p.audio_inputs_count = 1;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.in_events = none.clap();
    p.out_events = events.clap();
    EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_CONTINUE);
    out.insert(out.end(), ol.begin(), ol.end());
  }
  plugin->stop_processing(plugin);
  plugin->deactivate(plugin);
  return out;
}

double rms_db(const std::vector<float>& v, std::size_t from) {
  double sum = 0.0;
  for (std::size_t i = from; i < v.size(); ++i) sum += static_cast<double>(v[i]) * v[i];
  return 10.0 * std::log10(sum / static_cast<double>(v.size() - from) + 1e-30);
}

TEST(VocalEditors, RiderTargetDragRidesToTheNewTarget) {
#ifndef BROVANE_RIDER_CLAP
  GTEST_SKIP() << "rider.clap is not in this build";
#else
  ShownEditor e(BROVANE_RIDER_CLAP, "com.brovane.rider");
  ASSERT_TRUE(e.ok()) << xvfb_failure();
  const RiderLayout l = rider_layout(e.panel());
  const float y = rider_level_y(l.levels, -18.0);
  EXPECT_NEAR(e.drag({400.0f, y}, {400.0f, y + 6.0f * l.levels.height() / 66.0f}, "target_db", -24.0), -24.0, 1e-9);

  // A 1 kHz tone at -21 dB RMS: ridden 3 dB down to the new target, not 3 dB up.
  const double amplitude = std::sqrt(2.0) * std::pow(10.0, -21.0 / 20.0);
  const std::vector<float> out = render(
      e.plugin, [&](std::uint64_t n) { return static_cast<float>(amplitude * std::sin(2.0 * M_PI * 1000.0 * n / 48000.0)); },
      2.5);
  EXPECT_NEAR(rms_db(out, out.size() - 48000), -24.0, 0.5);
#endif
}

TEST(VocalEditors, VoicePitchDragShiftsAnOctaveDown) {
#ifndef BROVANE_VOICE_CLAP
  GTEST_SKIP() << "voice.clap is not in this build";
#else
  ShownEditor e(BROVANE_VOICE_CLAP, "com.brovane.voice");
  ASSERT_TRUE(e.ok()) << xvfb_failure();
  const VoiceLayout l = voice_layout(e.panel());
  const Rect& s = l.card.side;
  const float size = std::max(34.0f, std::min(l.card.hero_size, s.height() * 0.5f - 80.0f));
  const Vec2 knob{(s.left + s.right) * 0.5f, s.top + 46.0f + size * 0.5f};
  // 130 points for half the range; further down holds at the bottom.
  EXPECT_NEAR(e.drag(knob, {knob.x, knob.y + 180.0f}, "pitch", -12.0), -12.0, 1e-9);

  // A 220 Hz saw comes out with a 110 Hz period.
  const std::vector<float> out = render(
      e.plugin, [](std::uint64_t n) { return static_cast<float>(0.3 * (2.0 * std::fmod(220.0 * n / 48000.0, 1.0) - 1.0)); },
      0.6);
  PitchDetector d = new_pitch_detector();
  configure_pitch_detector(d, 48000.0f, 60.0f, 720.0f);
  float period = 0.0f;
  for (float v : out) {
    if (detect_pitch(d, v)) period = detector_period_samples(d);
  }
  ASSERT_GT(period, 0.0f);
  EXPECT_NEAR(48000.0f / period, 110.0f, 2.0f);
#endif
}

}  // namespace
}  // namespace brovane::testing::vocal_editors_test
