// The gate's panel through the dispatcher and the fake editor: where the threshold line
// and the closed zone sit, what dragging the line writes as the host sees it, the open
// badge, the key row and trace, the reduction bar's scale, and the panel over the tap of
// a real gate run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dynamics_panel_bench.hpp"
#include "panels/devices/dynamics/dynamics_scenes.hpp"
#include "panels/devices/dynamics/gate_panel.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane::gate_panel_test {
namespace {

using testing::begin_of;
using testing::DynBench;
using testing::end_of;
using testing::strokes;

constexpr Rgba kWhite = Rgba::hex(0xffffff);
constexpr Rgba kAmber = Rgba::hex(0xe3a545);
constexpr Rgba kKey = Rgba::hex(0xa98be6);
constexpr Rgba kGr = Rgba::hex(0xe06a4a);

// The level area at 1040 x 618: 449 pt from y 33 to 482, 84 dB.
constexpr float kTop = 33.0f;
// With 0 dB at y 33 and -84 dB at y 482, one dB is about 5.35 points and levels fall as y grows.
constexpr float kBottom = 482.0f;
constexpr float kPerDb = 449.0f / 84.0f;

// The layout is checked first by calling gate_layout directly, then the drawn line is compared
// with the same y. For -45 dB that is 33 + 45 * 449 / 84 = 273.54.
TEST(GatePanel, ThresholdLineAndClosedZone) {
  struct Case {
    double threshold;
    // Thresholds outside the drawn range stop at its edges: -90 lands on the bottom with -84, and
    // +6 on the top with 0.
    float y;
  } cases[] = {{-45.0, 273.54f}, {-84.0, kBottom}, {-90.0, kBottom}, {0.0, kTop}, {6.0, kTop}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    const GateLayout l = gate_layout(testing::kEditorPanel, c.threshold);
    EXPECT_FLOAT_EQ(l.levels.height(), 449.0f);
    EXPECT_NEAR(l.threshold_y, c.y, 0.01f);
    EXPECT_FLOAT_EQ(l.closed_zone.top, l.threshold_y);
    EXPECT_FLOAT_EQ(l.closed_zone.bottom, kBottom);
  }
  // At the lowest threshold the zone's top meets its fixed bottom edge, so nothing is shaded.
  EXPECT_EQ(gate_layout(testing::kEditorPanel, -84.0).closed_zone.height(), 0.0f);
  // A level area without height has no handle.
  EXPECT_TRUE(gate_layout({0, 0, 1040, 150}, -45.0).threshold_handle.is_empty());
  // The counterpart at full size, so an always empty handle cannot satisfy the check above.
  EXPECT_FALSE(gate_layout(testing::kEditorPanel, -45.0).threshold_handle.is_empty());

  DynBench b("gate");
  b.frames(2);
  // The 1.5 point amber stroke is the line at rest; hovering swaps it for a white one 2 points
  // wide, which the drag test looks for.
  const auto lines = strokes(b.painted(), 1.5f, kAmber);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0]->points[0].y, 273.54f, 0.01f);
  EXPECT_EQ(b.count("THRESHOLD -45.0 dB"), 1u);
}

TEST(GatePanel, DraggingTheLineWritesOneGestureOfTheThreshold) {
  struct Case {
    bool shift;
    // The drag covers 10 dB upwards from -45. Plain, it gives -35; with shift only a quarter of
    // the travel counts, so -45 + 2.5 = -42.5.
    double want;
  } cases[] = {{false, -35.0}, {true, -42.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    DynBench b("gate");
    const Vec2 from{500.0f, 273.54f};
    b.hover(from);
    b.frame();
    EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeVertical);
    const auto white = strokes(b.painted(), 2.0f, kWhite);
    ASSERT_EQ(white.size(), 1u);  // the hovered line
    EXPECT_NEAR(white[0]->points[0].y, 273.54f, 0.01f);
    // Cleared after the hover, so the events examined below come from the drag alone.
    b.editor.clear_events();
    b.h.set_shift(c.shift);
    // Smaller y means a higher threshold, hence the minus. Shift has to be set before the press
    // for the whole drag to run at the fine rate.
    b.drag(from, {from.x, from.y - 10.0f * kPerDb}, 4);
    b.frames(2);
    EXPECT_NEAR(testing::one_gesture(b, "threshold_db"), c.want, 1e-9);
  }
  DynBench away("gate");
  // About 73 points above the line, far enough that neither the cursor nor the line reacts.
  away.hover({500.0f, 200.0f});
  away.frame();
  EXPECT_EQ(away.h.output().cursor, CursorShape::Default);
  EXPECT_TRUE(strokes(away.painted(), 2.0f, kWhite).empty());
}

TEST(GatePanel, OpenBadge) {
  // The lit fill is the accent mixed 45% into the graph background. Pinning the result to a
  // literal makes a change to either colour fail here, rather than silently moving the expectation
  // along with the panel.
  const Rgba lit_fill = mix_colour(fx_colour::kGraphBg, kGateAccent, 0.45f);
  ASSERT_EQ(lit_fill, Rgba::hex(0x2f5b47));
  // Two separate decisions are covered: the word depends on the reduction alone, with 1 dB already
  // counting as closed, while the light needs the gate both open and live.
  struct Case {
    const char* what;
    bool tap;
    float gr;
    bool live;
    const char* text;
    bool lit;
  } cases[] = {
      {"exactly 1 dB is closed", true, 1.0f, true, "CLOSED", false},
      {"just under 1 dB is open", true, 0.99f, true, "OPEN", true},
      {"open but not live: unlit", true, 0.0f, false, "OPEN", false},
      {"closed and not live", true, 40.0f, false, "CLOSED", false},
      {"no tap reads open, lit when live", false, 0.0f, true, "OPEN", true},
      {"no tap, not live", false, 0.0f, false, "OPEN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DynBench b("gate");
    // Without a tap the row's reduction is unused, and the panel falls back to reading open.
    if (c.tap) b.make_tap(3, 0, std::vector<float>(240, 0.1f), {c.gr});
    b.live = c.live;
    b.frames(2);
    const auto texts = b.painted().texts(c.text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->fill, c.lit ? kWhite : fx_colour::kSecondary);
    const GateLayout l = gate_layout(testing::kEditorPanel, -45.0);
    // An unlit badge must leave no rectangle in this fill at all, so zero is expected rather than
    // a dimmer match.
    EXPECT_EQ(testing::filled_rects(b.painted(), lit_fill).size(), c.lit ? 1u : 0u);
    EXPECT_NEAR(texts[0]->rect.center().x, l.badge.center().x, 1.0f);
  }
}

// The trace needs both a third lane and a sidechain source. The legend and the KEY caption follow
// the source alone, so the two-lane row expects them lit with no trace drawn.
TEST(GatePanel, KeyRowAndTraceNeedASourceAndTheLane) {
  struct Case {
    const char* what;
    std::size_t lanes;
    bool source;
    bool key_trace;
  } cases[] = {
      {"three lanes and a source", 3, true, true},
      {"three lanes, no source", 3, false, false},
      {"two lanes never draw the key", 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DynBench b("gate");
    b.make_tap(c.lanes, 0, std::vector<float>(240, 0.1f));
    if (c.source) b.snapshot.sidechain_source = "host";
    b.frames(2);
    EXPECT_EQ(strokes(b.painted(), 1.2f, at_alpha(kKey, 242)).size(), c.key_trace ? 1u : 0u);
    EXPECT_EQ(b.count("INPUT \u00b7 GATED OUTPUT \u00b7 KEY"), c.source ? 1u : 0u);
    // The shorter legend is a prefix of the longer one, so this relies on count matching whole
    // texts; otherwise the rows with a source would find it too.
    EXPECT_EQ(b.count("INPUT \u00b7 GATED OUTPUT"), c.source ? 0u : 1u);
    // The key caption is lit by the source.
    const auto key = b.painted().texts("KEY");
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(key[0]->fill, c.source ? kKey : fx_colour::kCaption);
  }

  // The external-sidechain switch writes one complete change.
  DynBench b("gate");
  b.frames(2);
  // The switch is found by its label, and clicking the middle of that text has to toggle it.
  const auto sw = b.painted().texts("External sidechain");
  ASSERT_EQ(sw.size(), 1u);
  b.editor.clear_events();
  b.click(sw[0]->rect.center());
  b.frames(1);
  const std::size_t k = b.index("sc_external");
  // The host must see begin, value 1 and end in that order, and no gesture may stay open
  // afterwards.
  testing::expect_events(b.editor.events(), {begin_of(k), testing::value_of(k, 1.0), end_of(k)});
  EXPECT_TRUE(b.editor.open_gestures().empty());
}

// Full scale is the size of the range but at least 6 dB, so a range of -3 or 0 still gets a 6 dB
// bar.
TEST(GatePanel, ReductionBarScaleFollowsTheRange) {
  EXPECT_EQ(gate_bar_full_scale(-3.0), 6.0f);
  EXPECT_EQ(gate_bar_full_scale(-40.0), 40.0f);
  EXPECT_EQ(gate_bar_full_scale(0.0), 6.0f);
  // Drawn: 3 dB on -3 and 20 dB on -40 both fill half the bar.
  for (const auto& [range, gr] : {std::pair{-3.0, 3.0f}, std::pair{-40.0, 20.0f}}) {
    SCOPED_TRACE(range);
    DynBench b("gate");
    // The range is set before the first frame because it decides the scale: 3 of 6 dB and 20 of 40
    // dB both come to one half.
    b.editor.set_value("range_db", range);
    b.make_tap(3, 0, std::vector<float>(240, 0.1f), {gr});
    b.frames(2);
    const GateLayout l = gate_layout(testing::kEditorPanel, -45.0);
    // The fill's travel is the bar without 16 points at the top, 18 at the bottom and 2 more
    // between them.
    const float span = (l.bar.bottom - 18.0f) - (l.bar.top + 16.0f) - 2.0f;
    const auto fills = testing::filled_rects(b.painted(), kGr);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NEAR(fills[0]->rect.height(), span / 2.0f, 0.01f);
  }
}

// Silence stays under the default threshold, so the gate settles at its full default range of 40
// dB, well past the 1 dB at which the badge reads closed.
TEST(GatePanel, OfflineRunOnSilenceShowsClosed) {
  DynBench b("gate");
  b.tap = offline_dynamics_tap(b.editor, OfflineRun{OfflineSignal::Silence, 2.0});
  // A missing tap would make the badge read open, so this stops the test with the real cause
  // first.
  ASSERT_NE(b.tap, nullptr);
  b.frames(2);
  EXPECT_EQ(b.count("CLOSED"), 1u);
  EXPECT_EQ(b.count("-40.0"), 1u);  // the bar's readout at the default range
}

}  // namespace
}  // namespace brovane::gate_panel_test
