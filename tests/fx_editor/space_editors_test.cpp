// The delay and reverb editors end to end: each built .clap loaded as a host loads it,
// its editor shown in a parent window on a private Xvfb server and driven with X
// pointer events. A knob drag reaches the host as one gesture of its parameter, and a
// click on a choice segment as complete changes of the parameters it writes. A plug-in
// file not in this build skips its test.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "panels/devices/space/delay_panel.hpp"
#include "panels/devices/space/reverb_panel.hpp"
#include "panels/kit/frames.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/shown_editor.hpp"
#include "tests/fx_editor/render_peaks.hpp"
#include "tests/support/clap_file.hpp"

namespace brovane::testing {
namespace {

// A space editor (not activated) with the frame of its panel.
struct SpaceEditor : ShownEditor {
  PanelFrame frame;
  bool open(const char* path, std::string_view id) {
    if (!ShownEditor::open(path, id, false)) return false;
    Painter none;
    frame = fx_panel_frame(none, panel);
    return true;
  }
  // A drag of 40 points up from the knob's centre: one gesture raising the value.
  void knob_drag(Vec2 at, std::string_view id) {
    const double before = value(id);
    const int x0 = static_cast<int>(std::lround(at.x)), y0 = static_cast<int>(std::lround(at.y));
    const std::size_t from = host.flushed.size();
    drag_handle(host, plugin, *pointer, x0, y0, x0, y0 - 40, [&] { return value(id) > before; });
    const double last = one_gesture_value(host, from, param_clap_id(id));
    EXPECT_GT(last, before);
    EXPECT_EQ(value(id), last);
  }
};

// Every value of the record is a complete change: each parameter's value between a
// begin and an end of its own.
void expect_complete_changes(const HostRecord& r) {
  std::size_t g = 0, values = 0;
  for (std::size_t i = 0; i < r.kinds.size(); ++i) {
    if (r.kinds[i] == CLAP_EVENT_PARAM_VALUE) {
      ASSERT_GE(g, 1u);
      EXPECT_EQ(r.kinds[i - 1], CLAP_EVENT_PARAM_GESTURE_BEGIN);
      EXPECT_EQ(r.values[values++].first, r.gesture_params[g - 1]);
    } else {
      ++g;
    }
  }
  ASSERT_FALSE(r.kinds.empty());
  EXPECT_EQ(r.kinds.back(), CLAP_EVENT_PARAM_GESTURE_END);
}

double last_value(const HostRecord& r, std::string_view id) {
  double v = std::nan("");
  for (const auto& [param, value] : r.values) {
    if (param == param_clap_id(id)) v = value;
  }
  return v;
}

TEST(SpaceEditors, DelayFeedbackDragAndStyleClick) {
#ifndef BROVANE_DELAY_CLAP
  GTEST_SKIP() << "delay.clap is not in this build";
#else
  SpaceEditor e;
  ASSERT_TRUE(e.open(BROVANE_DELAY_CLAP, "delay")) << xvfb_failure() << ClapFile::get(BROVANE_DELAY_CLAP).error();
  e.knob_drag(delay_main_knob(e.frame, 1), "feedback");

  // "Tape": style 1 and ping_pong 0 as complete changes.
  const Rect row = delay_graph_layout(e.frame.graph, 0).style_row;
  const Vec2 tape{row.left + row.width() * 1.5f / 5.0f, row.center().y};
  const HostRecord r = e.click(tape, [&] { return e.value("style") == 1.0; });
  expect_complete_changes(r);
  EXPECT_EQ(last_value(r, "style"), 1.0);
  EXPECT_EQ(last_value(r, "ping_pong"), 0.0);
  EXPECT_EQ(e.value("style"), 1.0);
#endif
}

TEST(SpaceEditors, ReverbMixDragAndAlgorithmClick) {
#ifndef BROVANE_REVERB_CLAP
  GTEST_SKIP() << "reverb.clap is not in this build";
#else
  SpaceEditor e;
  ASSERT_TRUE(e.open(BROVANE_REVERB_CLAP, "reverb")) << xvfb_failure() << ClapFile::get(BROVANE_REVERB_CLAP).error();
  e.knob_drag(reverb_main_knob(e.frame, 2), "mix");

  // The last segment is "Classic": algo 0.
  const Rect row = reverb_graph_layout(e.frame.graph).algo_row;
  const Vec2 classic{row.left + row.width() * 5.5f / 6.0f, row.center().y};
  const HostRecord r = e.click(classic, [&] { return e.value("algo") == 0.0; });
  expect_complete_changes(r);
  ASSERT_EQ(r.values.size(), 1u);
  EXPECT_EQ(last_value(r, "algo"), 0.0);
  EXPECT_EQ(e.value("algo"), 0.0);
#endif
}

}  // namespace
}  // namespace brovane::testing
