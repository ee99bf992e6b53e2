// The tube EQ, saturator and bass enhancer editors end to end: each built .clap loaded
// as a host loads it, its editor shown in a parent window on a private Xvfb server and
// driven with X pointer events. A plug-in file not in this build skips its test.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/builtin_spec.hpp"
#include "engine/devices/colour/tubeeq/tubeeq_response.hpp"
#include "engine/devices/device_table.hpp"
#include "panels/devices/colour/bass_enhancer_panel.hpp"
#include "panels/devices/colour/saturator_panel.hpp"
#include "panels/devices/colour/tube_eq_curve_grab.hpp"
#include "panels/devices/colour/tube_eq_panel.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/shown_editor.hpp"
#include "tests/fx_editor/render_peaks.hpp"
#include "tests/support/clap_file.hpp"

namespace brovane::testing::colour_editors_test {
namespace {

float db(float v) { return 20.0f * std::log10(v); }

TEST(ColourEditors, TubeEqBoostHandleReachesTheHostAndTheAudio) {
#ifndef BROVANE_TUBEEQ_CLAP
  GTEST_SKIP() << "tubeeq.clap is not in this build";
#else
  ShownEditor e;
  ASSERT_TRUE(e.open(BROVANE_TUBEEQ_CLAP, "tubeeq")) << xvfb_failure() << ClapFile::get(BROVANE_TUBEEQ_CLAP).error();
  ASSERT_EQ(e.value("low_boost_db"), 3.0);
  const TubeEqView v = tube_eq_view(e.panel, read_tubeeq_settings({}, tubeeq_rows()), 48000.0);
  const Vec2 at = curve_grab_position(v.response, 45.0);
  const int x0 = static_cast<int>(std::lround(at.x)), y0 = static_cast<int>(std::lround(at.y));
  const int y1 = static_cast<int>(std::lround(at.y - 3.0f * v.response.per_db));
  const std::size_t before = e.host.flushed.size();
  drag_handle(e.host, e.plugin, *e.pointer, x0, y0, x0, y1, [&] { return std::fabs(e.value("low_boost_db") - 6.0) < 0.05; });
  const double last = one_gesture_value(e.host, before, param_clap_id("low_boost_db"));
  EXPECT_NEAR(last, 6.0, 0.05);
  EXPECT_EQ(e.value("low_boost_db"), last);

  // A 30 Hz sine gains what the processor alone gains at the new boost, which is close
  // to the response the panel draws there.
  const Signal sine30 = [](std::uint64_t n) {
    return 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 30.0 * static_cast<double>(n) / 48000.0));
  };
  ASSERT_TRUE(e.plugin->start_processing(e.plugin));
  const float peak = plugin_peak(e.plugin, sine30, 1.0);
  e.plugin->stop_processing(e.plugin);
  EXPECT_NEAR(db(peak), db(processor_peak("tubeeq", "low_boost_db", last, sine30, 1.0)), 0.01f);
  const auto sections = tube_eq_sections({60.0f, static_cast<float>(last), 2.0f, 10000.0f, 2.0f, 0.6f, 20000.0f, 0.0f},
                                         48000.0f);
  EXPECT_NEAR(db(peak) - db(0.25f), tube_eq_response_db(sections, 48000.0f, 30.0), 0.3);
#endif
}

TEST(ColourEditors, SaturatorConsoleWritesModeFive) {
#ifndef BROVANE_SATURATOR_CLAP
  GTEST_SKIP() << "saturator.clap is not in this build";
#else
  ShownEditor e;
  ASSERT_TRUE(e.open(BROVANE_SATURATOR_CLAP, "saturator")) << xvfb_failure();
  const SaturatorLayout l = saturator_layout(e.panel);
  const Vec2 at{l.graph.left + (l.xm - l.graph.left) * 1.5f / 5.0f, l.header.center().y};
  const HostRecord r = e.click(at, [&] { return e.value("mode") == 5.0; });
  ASSERT_EQ(r.values.size(), 1u);
  EXPECT_EQ(r.values[0].first, param_clap_id("mode"));
  EXPECT_EQ(r.values[0].second, 5.0);
  EXPECT_EQ(e.value("mode"), 5.0);
#endif
}

TEST(ColourEditors, BassEnhancerCrossoverDragIsOneGesture) {
#ifndef BROVANE_BASSENH_CLAP
  GTEST_SKIP() << "bassenh.clap is not in this build";
#else
  ShownEditor e;
  ASSERT_TRUE(e.open(BROVANE_BASSENH_CLAP, "bassenh")) << xvfb_failure();
  const BassEnhancerLayout l = bass_enhancer_layout(e.panel);
  const int x0 = static_cast<int>(std::lround(l.x_of(100.0)));
  const int y0 = static_cast<int>(std::lround(l.plot.center().y));
  const int x1 = x0 + static_cast<int>(std::lround(0.1f * l.width));  // a tenth of the axis: x 10^0.2
  const double want = 100.0 * std::pow(100.0, static_cast<double>(x1 - x0) / l.width);
  const std::size_t before = e.host.flushed.size();
  drag_handle(e.host, e.plugin, *e.pointer, x0, y0, x1, y0, [&] { return std::fabs(e.value("freq") - want) < 1.5; });
  const double last = one_gesture_value(e.host, before, param_clap_id("freq"));
  EXPECT_NEAR(last, want, 1.5);
  EXPECT_EQ(e.value("freq"), last);
#endif
}

}  // namespace
}  // namespace brovane::testing::colour_editors_test
