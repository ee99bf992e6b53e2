// The gate, limiter and multiband editors end to end: each built .clap loaded as a host
// loads it, its editor shown in a parent window on a private Xvfb server, a graph handle
// dragged with X pointer events. The host sees one gesture of the handle's parameter,
// and the audio rendered afterwards follows the new value.
#include <cmath>
#include <memory>
#include <string>

#include "panels/devices/dynamics/gate_panel.hpp"
#include "panels/devices/dynamics/limiter_panel.hpp"
#include "panels/devices/dynamics/multiband_panel.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/shown_editor.hpp"
#include "tests/support/clap_file.hpp"

namespace brovane::testing::dynamics_editor_test {
namespace {

float db(float v) { return 20.0f * std::log10(v); }

TEST(DynamicsEditors, GateThresholdDragReachesTheHostAndTheAudio) {
#ifndef BROVANE_GATE_CLAP
  GTEST_SKIP() << "gate.clap is not in this build";
#else
  ShownEditor e;
  ASSERT_TRUE(e.create(BROVANE_GATE_CLAP, "gate")) << xvfb_failure() << ClapFile::get(BROVANE_GATE_CLAP).error();
  EXPECT_EQ(e.value("threshold_db"), -45.0);
  // A -30 dBFS sine against -45 dB: the gate stays open and passes it unchanged.
  const float quiet = std::pow(10.0f, -30.0f / 20.0f);
  EXPECT_NEAR(db(e.render_peak(quiet, 1.0, 0.5)), -30.0f, 0.01f);

  ASSERT_TRUE(e.show());
  const GateLayout at = gate_layout(e.panel, -45.0);
  const int x0 = static_cast<int>(std::lround(at.levels.center().x));
  const int y0 = static_cast<int>(std::lround(at.threshold_y));
  const float per_db = at.levels.height() / 84.0f;
  const int y1 = static_cast<int>(std::lround(at.threshold_y - 25.0f * per_db));  // to -20 dB
  const std::size_t before = e.host.flushed.size();
  const double tolerance = 1.0 / per_db + 0.05;
  drag_handle(e.host, e.plugin, *e.pointer, x0, y0, x0, y1,
              [&] { return std::fabs(e.value("threshold_db") + 20.0) <= tolerance; });
  const double last = one_gesture_value(e.host, before, param_clap_id("threshold_db"));
  EXPECT_NEAR(last, -20.0, tolerance);
  EXPECT_EQ(e.value("threshold_db"), last);

  // Now under the threshold: once hold and release have passed, the range's 40 dB down.
  EXPECT_NEAR(db(e.render_peak(quiet, 2.0, 1.5)), -70.0f, 0.1f);
#endif
}

TEST(DynamicsEditors, LimiterCeilingDragHoldsTheOutput) {
#ifndef BROVANE_LIMITER_CLAP
  GTEST_SKIP() << "limiter.clap is not in this build";
#else
  ShownEditor e;
  ASSERT_TRUE(e.create(BROVANE_LIMITER_CLAP, "limiter")) << xvfb_failure() << ClapFile::get(BROVANE_LIMITER_CLAP).error();
  EXPECT_EQ(e.value("ceiling_db"), -1.0);
  ASSERT_TRUE(e.show());
  const LimiterLayout at = limiter_layout(e.panel, -1.0);
  const int x0 = static_cast<int>(std::lround(at.levels.center().x));
  const int y0 = static_cast<int>(std::lround(at.ceiling_y));
  const float per_db = at.levels.height() / 42.0f;
  const int dy = static_cast<int>(std::lround(5.0f * per_db));  // 5 dB down, to -6 dB
  // The value the drag rule gives for that many whole points, to the 0.1 dB step.
  const double want = std::round((-1.0 - dy / per_db) * 10.0) / 10.0;
  ASSERT_EQ(want, -6.0);
  const std::size_t before = e.host.flushed.size();
  drag_handle(e.host, e.plugin, *e.pointer, x0, y0, x0, y0 + dy,
              [&] { return std::fabs(e.value("ceiling_db") - want) < 1e-9; });
  EXPECT_NEAR(one_gesture_value(e.host, before, param_clap_id("ceiling_db")), -6.0, 1e-9);
  EXPECT_EQ(e.value("ceiling_db"), -6.0);
  // A 0 dBFS sine never comes out above the new ceiling (10^(-6/20) = 0.50119), and is
  // held right at it.
  const float peak = e.render_peak(1.0f, 1.0, 0.0);
  EXPECT_LE(peak, std::pow(10.0f, -6.0f / 20.0f) * 1.00001f);
  EXPECT_GT(peak, 0.49f);
#endif
}

TEST(DynamicsEditors, MultibandCrossoverDragReachesTheHost) {
#ifndef BROVANE_MULTIBAND_CLAP
  GTEST_SKIP() << "multiband.clap is not in this build";
#else
  ShownEditor e;
  ASSERT_TRUE(e.create(BROVANE_MULTIBAND_CLAP, "multiband"))
      << xvfb_failure() << ClapFile::get(BROVANE_MULTIBAND_CLAP).error();
  EXPECT_EQ(e.value("low_freq"), 150.0);
  ASSERT_TRUE(e.show());
  const MultibandLayout at = multiband_layout(e.panel, 150.0, 3000.0);
  const int x0 = static_cast<int>(std::lround(at.low_x));
  const int y0 = static_cast<int>(std::lround(at.graph.center().y));
  const double want = std::round(multiband_hz_at(at.graph, static_cast<float>(x0 + 50)));
  const std::size_t before = e.host.flushed.size();
  drag_handle(e.host, e.plugin, *e.pointer, x0, y0, x0 + 50, y0,
              [&] { return std::fabs(e.value("low_freq") - want) <= 1.0; });
  const double last = one_gesture_value(e.host, before, param_clap_id("low_freq"));
  EXPECT_NEAR(last, want, 1.0);
  EXPECT_GT(last, 200.0);
  EXPECT_EQ(e.value("high_freq"), 3000.0);
#endif
}

}  // namespace
}  // namespace brovane::testing::dynamics_editor_test
