// The de-esser, imager, chorus, amp, phaser, flanger and tremolo editors end to end: each
// built .clap loaded as a host loads it, its editor shown in a parent window on a private
// Xvfb server and driven with X pointer events. The de-esser's split line reaches the
// host as one gesture of "freq" and the audio rendered afterwards is reduced as the
// de-esser alone at that split reduces it; a knob drag in each of the imager, chorus,
// amp and phaser reaches the host the same way; the flanger's through-zero switch and
// the tremolo's auto-pan segment are one gesture each, after which the flanger reports
// its latency and the tremolo pans a tone from side to side. A plug-in file not in this
// build skips its test.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "panels/devices/colour/amp_panel.hpp"
#include "panels/devices/dynamics/deesser_panel.hpp"
#include "panels/devices/modulation/rate_sync_control.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/frames.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/render_peaks.hpp"
#include "tests/support/clap_file.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane::testing::effect_editors_test {
namespace {

// One plug-in with its editor open in a parent window; the drag helper presses at a
// point, moves by (dx, dy) in six steps, waits until the value reached `until` and
// releases, then returns the events the host was flushed since the press.
struct OpenEditor {
  OpenEditor(const char* path, std::string_view device) : x(1100, 700) {
    if (!x.ok()) return;
    const std::string id = "com.brovane." + std::string(device);
    plugin = ClapFile::get(path).create(host.clap(), id.c_str());
    if (plugin == nullptr) return;
    params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
  }
  ~OpenEditor() {
    if (plugin == nullptr) return;
    if (shown) gui->destroy(plugin);
    if (active) plugin->deactivate(plugin);
    plugin->destroy(plugin);
  }
  bool show() {
    if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) return false;
    shown = true;
    const clap_window_t parent = x11_window(x.parent());
    if (!gui->set_parent(plugin, &parent) || !gui->show(plugin) || !gui->get_size(plugin, &width, &height)) {
      return false;
    }
    host.run_ticks(plugin, 3, std::chrono::milliseconds(150));
    const std::vector<Window> windows = x.children();
    if (windows.size() != 1) return false;
    window = windows.front();
    return true;
  }
  Rect panel() const { return {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height) - 22.0f}; }
  double value(std::string_view id) const {
    double v = std::nan("");
    params->get_value(plugin, param_clap_id(id), &v);
    return v;
  }
  // Hover, press and release at a point; runs until the host has seen a gesture end and
  // returns where the host's events of the click start.
  std::size_t click(Vec2 at) {
    Pointer pointer(x.display(), window);
    const int x0 = static_cast<int>(std::lround(at.x)), y0 = static_cast<int>(std::lround(at.y));
    const std::size_t before = host.flushed.size();
    pointer.motion(x0, y0, 0);
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
    pointer.button(true, x0, y0);
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
    pointer.button(false, x0, y0);
    for (int i = 0; i < 500 && host_record(host, before).gesture_params.size() < 2; ++i) {
      host.run(plugin, std::chrono::milliseconds(20));
    }
    host.run_ticks(plugin, 3, std::chrono::milliseconds(50));
    return before;
  }
  std::vector<std::uint16_t> drag(Vec2 at, Vec2 by, std::string_view id, const std::function<bool(double)>& until) {
    Pointer pointer(x.display(), window);
    const int x0 = static_cast<int>(std::lround(at.x)), y0 = static_cast<int>(std::lround(at.y));
    const int dx = static_cast<int>(std::lround(by.x)), dy = static_cast<int>(std::lround(by.y));
    const std::size_t before = host.flushed.size();
    pointer.motion(x0, y0, 0);
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
    pointer.button(true, x0, y0);
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
    for (int i = 1; i <= 6; ++i) {
      pointer.motion(x0 + dx * i / 6, y0 + dy * i / 6, Button1Mask);
      host.run_ticks(plugin, 1, std::chrono::milliseconds(40));
    }
    for (int i = 0; i < 500 && !until(value(id)); ++i) host.run(plugin, std::chrono::milliseconds(20));
    pointer.button(false, x0 + dx, y0 + dy);
    auto ended = [&] {
      for (std::size_t i = before; i < host.flushed.size(); ++i) {
        if (host.flushed.header(i).type == CLAP_EVENT_PARAM_GESTURE_END) return true;
      }
      return false;
    };
    for (int i = 0; i < 500 && !ended(); ++i) host.run(plugin, std::chrono::milliseconds(20));
    host.run_ticks(plugin, 3, std::chrono::milliseconds(50));
    std::vector<std::uint16_t> kinds;
    const clap_id param = param_clap_id(id);
    for (std::size_t i = before; i < host.flushed.size(); ++i) {
      const clap_event_header_t& e = host.flushed.header(i);
      kinds.push_back(e.type);
      if (e.type == CLAP_EVENT_PARAM_VALUE) {
        EXPECT_EQ(host.flushed.as<clap_event_param_value_t>(i).param_id, param);
      } else {
        EXPECT_EQ(host.flushed.as<clap_event_param_gesture_t>(i).param_id, param);
      }
    }
    return kinds;
  }

  XTestHost x;
  GuiHost host;
  const clap_plugin_t* plugin = nullptr;
  const clap_plugin_params_t* params = nullptr;
  const clap_plugin_gui_t* gui = nullptr;
  Window window = 0;
  std::uint32_t width = 0, height = 0;
  bool shown = false;
  bool active = false;
};

void expect_one_gesture(const std::vector<std::uint16_t>& kinds) {
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(kinds.back(), CLAP_EVENT_PARAM_GESTURE_END);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), CLAP_EVENT_PARAM_GESTURE_BEGIN), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), CLAP_EVENT_PARAM_GESTURE_END), 1);
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), CLAP_EVENT_PARAM_VALUE), 1);
}

float db(float v) { return 20.0f * std::log10(v); }

TEST(EffectEditors, DeesserSplitDragReachesTheHostAndTheAudio) {
#ifndef BROVANE_DEESSER_CLAP
  GTEST_SKIP() << "deesser.clap is not in this build";
#else
  OpenEditor e(BROVANE_DEESSER_CLAP, "deesser");
  ASSERT_TRUE(e.x.ok()) << xvfb_failure();
  ASSERT_NE(e.plugin, nullptr);
  EXPECT_EQ(e.value("freq"), 6000.0);
  ASSERT_TRUE(e.show());
  const DeesserLayout l = deesser_layout(e.panel());
  const float xf = deesser_split_x(l.spectrum, 6000.0);
  // 100 points left of the line: the frequency the axis has there.
  const double want = kDeesserLowHz * std::pow(kDeesserHighHz / kDeesserLowHz,
                                               (xf - 100.0f - l.spectrum.left) / l.spectrum.width());
  const auto kinds = e.drag({xf, l.spectrum.top + 0.6f * l.spectrum.height()}, {-100.0f, 0.0f}, "freq",
                            [&](double v) { return std::fabs(v - want) < 0.02 * want; });
  expect_one_gesture(kinds);
  const double after = e.value("freq");
  EXPECT_NEAR(after, want, 0.02 * want);

  // A -6 dBFS 10 kHz tone through the plug-in: reduced as the de-esser alone at the new
  // split reduces it.
  ASSERT_TRUE(e.plugin->activate(e.plugin, 48000.0, 1, 512));
  e.active = true;
  ASSERT_TRUE(e.plugin->start_processing(e.plugin));
  const Signal tone_10k = [](std::uint64_t n) {
    return 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 10000.0 * static_cast<double>(n) / 48000.0));
  };
  const float peak = plugin_peak(e.plugin, tone_10k, 1.0);
  e.plugin->stop_processing(e.plugin);
  const float reference = processor_peak("deesser", "freq", after, tone_10k, 1.0);
  EXPECT_NEAR(db(peak), db(reference), 0.01f);
  EXPECT_LT(db(peak), db(0.5f) - 1.0f);  // it is reduced
#endif
}

// The centre of the first knob of an inline knob row of n knobs over [xa, band right].
Vec2 first_knob(const Rect& panel, std::size_t n, float from_left = 0.0f) {
  Painter none;
  const PanelLayout l = fx_panel_layout(none, panel, 1);
  const KnobRowPlace row = knob_row_place(l.band.left + from_left, l.band.right, n, l.band.top, l.knob_size,
                                          l.row_height, 0);
  return {row.x(0), row.y};
}

void knob_drag(const char* path, std::string_view device, std::string_view id, std::size_t knobs, float from_left,
               float spacing_cap) {
  OpenEditor e(path, device);
  ASSERT_TRUE(e.x.ok()) << xvfb_failure();
  ASSERT_NE(e.plugin, nullptr);
  ASSERT_TRUE(e.show());
  Vec2 at = first_knob(e.panel(), knobs, from_left);
  if (spacing_cap > 0.0f) {
    // A row whose spacing is capped at d + spacing_cap rather than d + 62.
    Painter none;
    const PanelLayout l = fx_panel_layout(none, e.panel(), 1);
    const float sp = std::min(l.band.width() / static_cast<float>(knobs), l.knob_size + spacing_cap);
    at.x = l.band.center().x - sp * (static_cast<float>(knobs) - 1.0f) / 2.0f;
  }
  const double before = e.value(id);
  const auto kinds = e.drag(at, {0.0f, -40.0f}, id, [&](double v) { return v > before; });
  expect_one_gesture(kinds);
  EXPECT_GT(e.value(id), before);
}

TEST(EffectEditors, ImagerKnobDrag) {
#ifndef BROVANE_IMAGER_CLAP
  GTEST_SKIP() << "imager.clap is not in this build";
#else
  knob_drag(BROVANE_IMAGER_CLAP, "imager", "width", 3, 0.0f, 60.0f);
#endif
}

TEST(EffectEditors, ChorusKnobDrag) {
#ifndef BROVANE_CHORUS_CLAP
  GTEST_SKIP() << "chorus.clap is not in this build";
#else
  knob_drag(BROVANE_CHORUS_CLAP, "chorus", "rate_hz", 5, 0.0f, 0.0f);
#endif
}

TEST(EffectEditors, AmpKnobDrag) {
#ifndef BROVANE_AMP_CLAP
  GTEST_SKIP() << "amp.clap is not in this build";
#else
  knob_drag(BROVANE_AMP_CLAP, "amp", "gain_db", 6, 254.0f, 0.0f);
#endif
}

// The free area the second knob row of a modulation panel leaves before its knobs.
Rect modulation_free_area(const Rect& panel, float fraction) {
  Painter none;
  const PanelFrame f = fx_panel_frame(none, panel);
  const Rect& r = f.second_row;
  const float y = r.left + fraction * r.width();
  return {r.left + 10.0f, r.top + 6.0f, y - 6.0f, r.bottom - 6.0f};
}

// One complete change of one parameter to `value`: begin, the value, end.
void expect_one_change(const HostRecord& r, clap_id param, double value) {
  EXPECT_EQ(r.kinds, (std::vector<std::uint16_t>{CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE,
                                                 CLAP_EVENT_PARAM_GESTURE_END}));
  ASSERT_EQ(r.values.size(), 1u);
  EXPECT_EQ(r.values[0].first, param);
  EXPECT_EQ(r.values[0].second, value);
  EXPECT_EQ(r.gesture_params, (std::vector<clap_id>{param, param}));
}

TEST(EffectEditors, PhaserDepthKnobDrag) {
#ifndef BROVANE_PHASER_CLAP
  GTEST_SKIP() << "phaser.clap is not in this build";
#else
  OpenEditor e(BROVANE_PHASER_CLAP, "phaser");
  ASSERT_TRUE(e.x.ok()) << xvfb_failure();
  ASSERT_NE(e.plugin, nullptr);
  ASSERT_TRUE(e.show());
  // RATE, DEPTH and MIX after the picker, centred in what the picker leaves.
  Painter none;
  const PanelFrame f = fx_panel_frame(none, e.panel());
  const float u = rate_picker_rect(f).right + 10.0f;
  const float pitch = std::min((f.first_row.right - u) / 3.0f, 90.0f + f.large_knob);
  const float start = u + ((f.first_row.right - u) - 3.0f * pitch) / 2.0f;
  const Vec2 depth{start + 1.5f * pitch, f.first_row.top + 6.0f + f.large_knob / 2.0f};
  const double before = e.value("depth");
  expect_one_gesture(e.drag(depth, {0.0f, -40.0f}, "depth", [&](double v) { return v > before; }));
  EXPECT_GT(e.value("depth"), before);
#endif
}

TEST(EffectEditors, FlangerThroughZeroSwitchAndItsLatency) {
#ifndef BROVANE_FLANGER_CLAP
  GTEST_SKIP() << "flanger.clap is not in this build";
#else
  OpenEditor e(BROVANE_FLANGER_CLAP, "flanger");
  ASSERT_TRUE(e.x.ok()) << xvfb_failure();
  ASSERT_NE(e.plugin, nullptr);
  ASSERT_TRUE(e.show());
  Painter none;
  const Rect free = modulation_free_area(e.panel(), 0.4f);
  const Vec2 at{(free.left + free.right) / 2.0f, free.top + fx_panel_frame(none, e.panel()).small_knob / 2.0f};
  const std::size_t from = e.click(at);
  expect_one_change(host_record(e.host, from), param_clap_id("through_zero"), 1.0);

  ASSERT_TRUE(e.plugin->activate(e.plugin, 48000.0, 1, 512));
  e.active = true;
  ASSERT_TRUE(e.plugin->start_processing(e.plugin));
  PortBuffers io(512);
  const clap_process_t block = io.process(512, 1);
  EXPECT_EQ(e.plugin->process(e.plugin, &block), CLAP_PROCESS_CONTINUE);
  e.plugin->stop_processing(e.plugin);
  const auto* latency = static_cast<const clap_plugin_latency_t*>(e.plugin->get_extension(e.plugin, CLAP_EXT_LATENCY));
  ASSERT_NE(latency, nullptr);
  EXPECT_EQ(latency->get(e.plugin), 480u);
#endif
}

// The correlation of two equally long series (0 when either is flat).
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double ma = 0.0, mb = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) ma += a[i] / n, mb += b[i] / n;
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

TEST(EffectEditors, TremoloAutoPanClickPansTheTone) {
#ifndef BROVANE_TREMOLO_CLAP
  GTEST_SKIP() << "tremolo.clap is not in this build";
#else
  OpenEditor e(BROVANE_TREMOLO_CLAP, "tremolo");
  ASSERT_TRUE(e.x.ok()) << xvfb_failure();
  ASSERT_NE(e.plugin, nullptr);
  ASSERT_TRUE(e.show());
  // The second segment of the mode row under the shape row.
  const Rect free = modulation_free_area(e.panel(), 0.58f);
  const float m = std::min((free.height() - 6.0f) / 2.0f, 20.0f);
  const std::size_t from = e.click({free.left + 0.75f * free.width(), free.top + 1.5f * m + 5.0f});
  expect_one_change(host_record(e.host, from), param_clap_id("phase"), 180.0);

  // A 1 kHz tone at depth 1 for half a second: the envelopes of the two sides (the peak
  // of every 5 ms) rise and fall against each other.
  ASSERT_TRUE(e.plugin->activate(e.plugin, 48000.0, 1, 512));
  e.active = true;
  ASSERT_TRUE(e.plugin->start_processing(e.plugin));
  PortBuffers io(240);
  InputEvents depth;
  depth.param(0, param_clap_id("depth"), 1.0);
  std::vector<double> left, right;
  std::uint64_t n = 0;
  for (int block = 0; block < 100; ++block) {
    for (std::uint32_t i = 0; i < 240; ++i, ++n) {
      io.in(0, 0)[i] = io.in(0, 1)[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * n / 48000.0));
    }
    const clap_process_t p = io.process(240, 1, block == 0 ? depth.clap() : nullptr);
    ASSERT_EQ(e.plugin->process(e.plugin, &p), CLAP_PROCESS_CONTINUE);
    float pl = 0.0f, pr = 0.0f;
    for (std::uint32_t i = 0; i < 240; ++i) pl = std::max(pl, std::fabs(io.out(0)[i])), pr = std::max(pr, std::fabs(io.out(1)[i]));
    left.push_back(pl);
    right.push_back(pr);
  }
  e.plugin->stop_processing(e.plugin);
  EXPECT_EQ(e.value("phase"), 180.0);
  EXPECT_LT(correlation(left, right), -0.9);
#endif
}

}  // namespace
}  // namespace brovane::testing::effect_editors_test
