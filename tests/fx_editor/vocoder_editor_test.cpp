// The vocoder's editor end to end: vocoder.clap loaded as a host loads it, its editor
// shown on a private Xvfb server. X pointer clicks on "Hold chord" and on the carrier
// menu reach the host as one complete gesture each; then an "ah" sung on A3 through the
// plug-in lights the voice bars of the window at its formants and marks A in the note
// grid. Skipped when vocoder.clap is not built.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "clap-plugins/params.hpp"
#include "panels/devices/voice/quile_panel.hpp"
#include "panels/devices/voice/quile_scene.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/shown_editor.hpp"
#include "tests/fx_editor/render_peaks.hpp"
#include "tests/fx_editor/window_shot.hpp"
#include "tests/support/clap_file.hpp"

namespace brovane::testing {
namespace {

TEST(VocoderEditor, ClicksReachTheHostAndASungVowelLightsItsFormants) {
#ifndef BROVANE_VOCODER_CLAP
  GTEST_SKIP() << "vocoder.clap is not in this build";
#else
  ShownEditor editor;
  ASSERT_TRUE(editor.open(BROVANE_VOCODER_CLAP, "vocoder", false)) << xvfb_failure();
  GuiHost& host = editor.host;
  const clap_plugin_t* plugin = editor.plugin;
  Pointer& pointer = *editor.pointer;
  XTestHost& x = editor.x;
  const Window window = x.children().front();
  const auto value = [&](const char* id) { return editor.value(id); };
  const auto wait = [&](auto done) {
    for (int i = 0; i < 500 && !done(); ++i) host.run(plugin, std::chrono::milliseconds(20));
  };
  // Hover, press and release, each seen by frames of its own.
  const auto click = [&](float px, float py) {
    const int cx = static_cast<int>(std::lround(px)), cy = static_cast<int>(std::lround(py));
    pointer.motion(cx, cy, 0);
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
    pointer.button(true, cx, cy);
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
    pointer.button(false, cx, cy);
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
  };
  // One complete gesture of `id` to `want`, and nothing else.
  const auto expect_one_change = [&](std::size_t from, const char* id, double want) {
    wait([&] { return value(id) == want && host_record(host, from).kinds.size() >= 3; });
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
    const HostRecord rec = host_record(host, from);
    EXPECT_EQ(rec.kinds, (std::vector<std::uint16_t>{CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE,
                                                     CLAP_EVENT_PARAM_GESTURE_END}))
        << id;
    ASSERT_EQ(rec.values.size(), 1u) << id;
    EXPECT_EQ(rec.values[0].first, param_clap_id(id));
    EXPECT_EQ(rec.values[0].second, want);
    EXPECT_EQ(value(id), want);
  };

  const QuileLayout l = quile_layout(editor.panel);
  const float u = l.unit, ym = (l.row_top + l.row_bottom) / 2.0f;
  EXPECT_EQ(value("notes"), 3.0);
  std::size_t from = host.flushed.size();
  const float segments = l.left + 24.0f * u + 6.0f, segment = 24.0f * u / 4.0f;
  click(segments + 1.5f * segment, ym);  // "Hold chord"
  expect_one_change(from, "notes", 1.0);

  from = host.flushed.size();
  click(l.left + 12.0f * u, ym);  // the carrier menu opens under its button
  click(l.left + 30.0f, l.row_bottom + 13.0f + 15.0f);  // "Carrier: sidechain input"
  expect_one_change(from, "carrier", 1.0);

  // An "ah" on A3 through the plug-in, then a few frames of the editor.
  ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
  editor.active = true;
  ASSERT_TRUE(plugin->start_processing(plugin));
  (void)signal_peak(plugin, [](std::uint64_t n) { return quile_sung_ah(static_cast<std::size_t>(n)); }, 0.32, 0.0);
  host.run_ticks(plugin, 3, std::chrono::milliseconds(50));
  XSync(x.display(), False);
  Shot shot{XGetImage(x.display(), window, 0, 0, static_cast<unsigned>(editor.panel.right),
                             static_cast<unsigned>(editor.panel.bottom + 22.0f), AllPlanes, ZPixmap)};
  ASSERT_NE(shot.image, nullptr);

  // Each voice bar's height: the pixels above the divider at its centre that are not the
  // visual's background.
  const Rect& v = l.visual;
  const float ty = v.top + 8.0f, by = v.bottom - 16.0f, d = std::round(ty + (by - ty) * 0.44f);
  const float x0 = l.left + 12.0f, w = v.right - 12.0f - x0;
  const auto bar_height = [&](int e) {
    const int cx = static_cast<int>(std::lround(x0 + w * (e + 0.5f) / 20.0f));
    int n = 0;
    for (int y = static_cast<int>(d) - 2; y > static_cast<int>(ty) && !shot.near(cx, y, Rgba::hex(0x0c111d), 24); --y) ++n;
    return n;
  };
  int tallest = 0;
  for (int e = 0; e < 20; ++e) {
    if (bar_height(e) > bar_height(tallest)) tallest = e;
  }
  const double centre_hz = 90.0 * std::pow(100.0, (tallest + 0.5) / 20.0);
  EXPECT_GT(centre_hz, 550.0);
  EXPECT_LT(centre_hz, 850.0);
  EXPECT_GT(bar_height(tallest), 2 * bar_height(2));
  EXPECT_GT(bar_height(tallest), 2 * bar_height(18));
  // The sung note is A: the marker bar across the top of A's cell (key C: the tenth cell,
  // first column, fourth row).
  const float gx0 = v.right + 14.0f, gy0 = v.top + 18.0f, ch = std::min((v.bottom - gy0) / 4.0f, 34.0f);
  const float cell_w = (l.right - gx0) / 3.0f - 4.0f;
  EXPECT_TRUE(shot.near(static_cast<int>(gx0 + cell_w / 2.0f), static_cast<int>(gy0 + 3.0f * ch + 3.0f),
                        Rgba::hex(0xb9c4d8), 30));
  EXPECT_FALSE(shot.near(static_cast<int>(gx0 + cell_w / 2.0f), static_cast<int>(gy0 + 2.0f * ch + 3.0f),
                         Rgba::hex(0xb9c4d8), 30));

  plugin->stop_processing(plugin);
#endif
}

}  // namespace
}  // namespace brovane::testing
