// The resonance suppressor and half-time editors end to end: each built .clap loaded as a
// host loads it, its editor shown in a parent window on a private Xvfb server and driven
// with X pointer events. A plug-in file not in this build skips its test.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "panels/devices/voice/halftime_panel.hpp"
#include "panels/devices/voice/halftime_side.hpp"
#include "panels/devices/voice/resonance_graph.hpp"
#include "panels/devices/voice/resonance_panel.hpp"
#include "panels/devices/voice/vocal_card.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/shown_editor.hpp"
#include "tests/fx_editor/render_peaks.hpp"
#include "tests/support/clap_file.hpp"

namespace brovane::testing {
namespace {

// A vocal panel's editor with the card layout of its panel.
struct VoiceEditor : ShownEditor {
  VocalCardLayout card;
  bool open(const char* path, std::string_view id) {
    if (!ShownEditor::open(path, id)) return false;
    Painter none;
    card = vocal_card(none, panel, 170.0f);
    return true;
  }
};

int px(float v) { return static_cast<int>(std::lround(v)); }

TEST(VoiceEditors, ResonanceLowHandleDragIsOneGesture) {
#ifndef BROVANE_RESONANCE_CLAP
  GTEST_SKIP() << "resonance.clap is not in this build";
#else
  VoiceEditor e;
  ASSERT_TRUE(e.open(BROVANE_RESONANCE_CLAP, "resonance")) << xvfb_failure();
  const Rect plot = resonance_plot_rect(e.card.graph);
  const float x0 = resonance_plot_x(plot, 200.0);
  const float x1 = resonance_plot_x(plot, 2000.0);
  const int y = px(plot.center().y);
  const std::size_t from = e.host.flushed.size();
  drag_handle(e.host, e.plugin, *e.pointer, px(x0), y, px(x1), y, [&] { return e.value("low_hz") > 1900.0; });
  const double last = one_gesture_value(e.host, from, param_clap_id("low_hz"));
  EXPECT_NEAR(last, 2000.0, 40.0);
  EXPECT_EQ(e.value("low_hz"), last);
  EXPECT_EQ(e.value("high_hz"), 16000.0);
#endif
}

TEST(VoiceEditors, HalftimeMixDragAndModeClickReachTheHost) {
#ifndef BROVANE_HALFTIME_CLAP
  GTEST_SKIP() << "halftime.clap is not in this build";
#else
  VoiceEditor e;
  ASSERT_TRUE(e.open(BROVANE_HALFTIME_CLAP, "halftime")) << xvfb_failure();
  // The MIX knob, third of the bottom row: 95 points down is half its 190-point scale.
  const Rect& b = e.card.bottom;
  const float d = e.card.knob_diameter;
  const float toggle_right = b.left + 10.0f + (e.card.wide ? 80.0f : 64.0f);
  const float f = std::clamp((toggle_right + 8.0f - b.left) / b.width(), 0.26f, 0.4f);
  const float mix_x = b.left + f * b.width() + 2.5f * (1.0f - f) * b.width() / 4.0f;
  const int mix_y = px(b.top + 8.0f + d / 2.0f + 2.0f);
  std::size_t from = e.host.flushed.size();
  drag_handle(e.host, e.plugin, *e.pointer, px(mix_x), mix_y, px(mix_x), mix_y + 95,
              [&] { return e.value("mix") < 0.55; });
  EXPECT_NEAR(one_gesture_value(e.host, from, param_clap_id("mix")), 0.5, 0.02);

  // The STUTTER button of the side column: one complete change of mode.
  const Rect& s = e.card.side;
  const float hb = halftime_mode_button_height(s.height());
  const Vec2 button{s.center().x, s.top + 22.0f + (hb + 6.0f) + hb / 2.0f};
  const HostRecord r = e.click(button, [&] { return e.value("mode") == 1.0; });
  ASSERT_EQ(r.values.size(), 1u);
  EXPECT_EQ(r.values[0].first, param_clap_id("mode"));
  EXPECT_EQ(r.values[0].second, 1.0);
  EXPECT_EQ(r.kinds.front(), CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(r.kinds.back(), CLAP_EVENT_PARAM_GESTURE_END);
#endif
}

}  // namespace
}  // namespace brovane::testing
