// The equalizer graph's pointer and Delete key as the host sees them: drags of a band
// (frequency and gain in one batched write, Shift, the top edge, snapping, Q, listening,
// the dynamic handle), hit tests, double-clicks, scrolling, deleting, and graphs too
// small to map or narrowed under a drag.
#include <gtest/gtest.h>

#include <cmath>

#include "eq_panel_fixture.hpp"
#include "panels/devices/eq/eq_band_menu.hpp"
#include "panels/devices/eq/eq_graph_gestures.hpp"

namespace brovane {
namespace {

using testing::begin_of;
using testing::end_of;
using testing::EqBandSetup;
using testing::EqBench;

// Plays pointer input into a whole panel and checks what reaches the editor. A test sets up bands
// and runs a frame so the graph is laid out, then takes positions from the bench's handle and map,
// moves or clicks there, and reads back events, parameter values or commands. Band edits arrive as
// parameter gestures and new bands as commands, so many tests also check that the other kind
// stayed empty. Clearing the events after the setup matters, because the checks look at all events
// since then. This bell, at 0 dB with Q 1, is the common starting band.
constexpr EqBandSetup kBell{EqBandType::Bell, 1000.0, 0.0, 1.0};

TEST(EqGestures, DraggingABellWritesFrequencyAndGainInBatchedGestures) {
  EqBench b;
  b.set_band(0, kBell);
  b.frames(1);
  const Vec2 h = b.handle(0);
  const std::size_t freq = b.index("b1_freq");
  const std::size_t gain = b.index("b1_gain");
  b.editor.clear_events();
  b.hover(h);
  b.press();
  // Twelve moves end 24 points right of the handle and 96 points above it. The 96 is used again
  // for the expected gain.
  for (int i = 1; i <= 12; ++i) b.move({h.x + 2.0f * static_cast<float>(i), h.y - 8.0f * static_cast<float>(i)});
  // This is a reference to the editor's own list, so the checks after the release see the events
  // added by then.
  const auto& ev = b.editor.events();
  ASSERT_GE(ev.size(), 4u);
  // The first write opens both gestures, frequency first, in one batch.
  EXPECT_EQ(ev[0], begin_of(freq));
  EXPECT_EQ(ev[1].param_index, freq);
  EXPECT_EQ(ev[2], begin_of(gain));
  EXPECT_EQ(ev[3].param_index, gain);
  // At most one write per 33 ms: frames are 1/60 s apart, so every second frame.
  const std::size_t writes = b.values_of("b1_gain").size();
  // Twelve moves with a write in every second frame give about six. The bounds leave room for
  // where the 33 ms interval starts.
  EXPECT_GE(writes, 4u);
  EXPECT_LE(writes, 6u);
  // Frequency and gain both stay open while the button is down, so the host sees one gesture per
  // parameter for the whole drag.
  EXPECT_EQ(b.editor.open_gestures().size(), 2u);
  b.release();
  // The release writes what is pending; the gestures end with that frame.
  EXPECT_TRUE(b.editor.open_gestures().empty());
  // The gestures close in the reverse of the order they were opened, gain first and frequency
  // last.
  EXPECT_EQ(ev.back(), end_of(freq));
  EXPECT_EQ(ev[ev.size() - 2], end_of(gain));
  // The expected value uses the full 96 points, rounded to 0.1 dB. A last move held back by the
  // write interval would otherwise be lost.
  const double want = std::round(b.map().gain_at(h.y - 96.0f) * 10.0) / 10.0;
  EXPECT_NEAR(b.param(0, kEqGain), want, 1e-9);
  EXPECT_EQ(b.eq().selected, 0u);
}

TEST(EqGestures, DragValuesFromThePressPosition) {
  const struct {
    const char* name;
    double freq;
    Rect panel;
    Modifiers mods;
    Vec2 by;          // pointer movement from the handle
    std::size_t field;
    double want;
  } cases[] = {
      // Shift: 40 points move the handle 10.
      {"shift", 1000.0, testing::kEditorPanel, {true, false, false}, {40.0f, 0.0f}, kEqFreq, -1.0},
      // The top edge holds the gain at g(y0): 12.7 dB here, 13.7 with halfH 100.
      {"top", 1000.0, testing::kEditorPanel, {}, {0.0f, -600.0f}, kEqGain, 12.7},
      {"top100", 1000.0, {0, 0, 1040, 347}, {}, {0.0f, -600.0f}, kEqGain, 13.7},
      // Cmd-drag 100 points up: Q times e^1.2.
      {"q", 1000.0, testing::kEditorPanel, {false, false, true}, {0.0f, -100.0f}, kEqQ, 3.32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EqBench b(c.panel);
    b.set_band(0, {EqBandType::Bell, c.freq, 0.0, 1.0});
    b.frames(1);
    const Vec2 h = b.handle(0);
    b.h.set_modifiers(c.mods);
    b.drag_to(h, {h.x + c.by.x, h.y + c.by.y});
    // A negative want marks the Shift case, whose value depends on the map: 40 points of pointer
    // movement count as 10, and the frequency there is then snapped.
    const double want = c.want >= 0.0 ? c.want : eq_snap_freq(b.map().freq_at(h.x + 10.0f));
    EXPECT_NEAR(b.param(0, c.field), want, 1e-9);
  }
}

TEST(EqGestures, FrequencySnapsByDecade) {
  // The steps keep three significant digits: 10 Hz for 1234, 0.1 Hz for 50 and 100 Hz for 12000.
  const struct {
    double freq;
    double step;
  } cases[] = {{1234.0, 10.0}, {50.0, 0.1}, {12000.0, 100.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freq);
    EqBench b;
    b.set_band(0, {EqBandType::Bell, c.freq, 0.0, 1.0});
    b.frames(1);
    const Vec2 h = b.handle(0);
    b.drag_to(h, {h.x + 1.0f, h.y});
    const double f = b.param(0, kEqFreq);
    // Without this check, a drag that wrote nothing could pass the multiple-of-step test, since 50
    // and 12000 already lie on their steps.
    EXPECT_NE(f, c.freq);
    // The quotient is compared with a tolerance because a step of 0.1 has no exact binary form.
    EXPECT_NEAR(f / c.step, std::round(f / c.step), 1e-6);
    EXPECT_NEAR(f, eq_snap_freq(b.map().freq_at(h.x + 1.0f)), 1e-9);
  }
}

TEST(EqGestures, AltListensOnceAndStopsAtTheEnd) {
  EqBench b;
  b.set_band(2, kBell);
  b.frames(1);
  const Vec2 h = b.handle(2);
  b.editor.clear_events();
  b.h.set_modifiers({false, true, false});
  b.drag_to(h, {h.x + 30.0f, h.y - 30.0f});
  // The whole list is compared: listening starts once with 3, the number of band index 2 counted
  // from 1, and ends with 0. Further moves must not write it again.
  EXPECT_EQ(b.values_of("solo_band"), (std::vector<double>{3.0, 0.0}));
  EXPECT_EQ(b.param(0, kEqOn), 0.0);
}

TEST(EqGestures, DynamicHandleDragsTheRangeOfTheSelectedBand) {
  EqBench b;
  EqBandSetup s = kBell;
  s.dyn_range = -6.0;
  b.set_band(0, s);
  // The dynamic handle belongs to the selected band, so the selection has to be set before the
  // frame that lays it out.
  b.eq().selected = 0;
  b.frames(1);
  const EqGraphMap map = b.map();
  // The handle sits at the band's gain plus its range, here 0 - 6 = -6 dB, straight below the
  // band's own handle.
  const Vec2 dyn{map.x_of(1000.0), map.y_of(-6.0)};
  b.hover(dyn);
  EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeVertical);
  b.editor.clear_events();
  b.drag_to(dyn, {dyn.x, map.y_of(-9.0)});
  EXPECT_NEAR(b.param(0, kEqDynRange), -9.0, 1e-9);
  // The pointer also passes over the gain scale during this drag, but band frequency and gain must
  // stay untouched.
  EXPECT_TRUE(b.values_of("b1_freq").empty());
  EXPECT_TRUE(b.values_of("b1_gain").empty());
}

// A tie goes to the lower index unless the other band is selected. The reach is open at 12 points:
// 12.0 grabs nothing and 11.9 grabs band 0.
TEST(EqGestures, NearestHandleTiesAndTheSelectedBonus) {
  EqBench b;
  b.set_band(0, {EqBandType::Bell, 1000.0, 0.0, 1.0});
  b.set_band(1, {EqBandType::Bell, 1000.0, 0.0, 1.0});
  b.frames(1);
  EqPanelValues v;
  eq_panel_values(b.editor, b.snapshot, nullptr, true, v);
  const EqGraphMap map = b.map();
  const Vec2 h = b.handle(0);
  // Band 1 sits 20 points right of band 0; the pointer half-way, 10 from each.
  v.bands[1].freq = map.freq_at(h.x + 20.0f);
  const Vec2 mid{h.x + 10.0f, h.y};
  EXPECT_EQ(eq_nearest_band_handle(map, v, std::nullopt, mid), 0u);
  EXPECT_EQ(eq_nearest_band_handle(map, v, 1u, mid), 1u);
  EXPECT_EQ(eq_nearest_band_handle(map, v, std::nullopt, {h.x - 12.0f, h.y}), std::nullopt);
  EXPECT_EQ(eq_nearest_band_handle(map, v, std::nullopt, {h.x - 11.9f, h.y}), 0u);
  // A band that is off cannot be grabbed even 5 points away, and band 1 is then 25 points off, out
  // of reach.
  v.bands[0].on = false;
  EXPECT_EQ(eq_nearest_band_handle(map, v, std::nullopt, {h.x - 5.0f, h.y}), std::nullopt);
}

TEST(EqGestures, ADragThatGrabsNothingWritesNothing) {
  EqBench b;
  b.set_band(0, kBell);
  b.frames(1);
  b.editor.clear_events();
  // The press lands on empty graph, so the drag has no band to move, and it must not count as an
  // add either.
  b.drag_to({200.0f, 400.0f}, {500.0f, 100.0f});
  EXPECT_TRUE(b.editor.events().empty());
  EXPECT_TRUE(b.editor.commands().empty());
}

TEST(EqGestures, DoubleClickOnTheGraphAddsATypeByFrequency) {
  const struct {
    double freq;
    const char* type;
  } cases[] = {{20.0, "low_cut"}, {60.0, "low_shelf"}, {1000.0, "bell"}, {12000.0, "high_shelf"}, {18000.0, "high_cut"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EqBench b;
    b.frames(1);
    const EqGraphMap map = b.map();
    // 2.5 points above 0 dB is 0.13 dB, under 0.04 x 12: the gain becomes 0.
    const Vec2 at{map.x_of(c.freq), map.cy - 2.5f};
    // Two clicks at one spot make the double-click. The list must hold a single command
    // afterwards, so the first click alone adds nothing.
    b.click(at);
    b.click(at);
    ASSERT_EQ(b.editor.commands().size(), 1u);
    const auto& cmd = b.editor.commands()[0];
    EXPECT_EQ(cmd.command, "eq_band_add");
    EXPECT_EQ(cmd.tag, "eq_band_add");
    EXPECT_EQ(cmd.args["type"], c.type);
    // The cuts send no gain at all, so the value is checked only where the key exists.
    if (cmd.args.contains("gain")) EXPECT_EQ(cmd.args["gain"].get<double>(), 0.0);
    EXPECT_TRUE(b.editor.events().empty());
  }
}

TEST(EqGestures, DoubleClickOnAHandleResetsAGainOnly) {
  EqBench b;
  b.set_band(0, {EqBandType::Bell, 1000.0, 4.0, 1.0});
  b.set_band(1, {EqBandType::LowCut, 40.0, 0.0, 0.7});
  b.frames(1);
  // The low cut goes first: it has no gain to reset, so its double-click must write nothing. The
  // bell's 4 dB then becomes 0 in one complete gesture.
  for (std::size_t band : {1u, 0u}) {
    b.editor.clear_events();
    const Vec2 h = b.handle(band);
    b.click(h);
    b.click(h);
    b.frames(2);
    // A double-click on a handle must not also count as one on the empty graph, which would add a
    // band.
    EXPECT_TRUE(b.editor.commands().empty());
    if (band == 1) {
      EXPECT_TRUE(b.editor.events().empty());
    } else {
      const std::size_t k = b.index("b1_gain");
      testing::expect_events(b.editor.events(), {begin_of(k), testing::value_of(k, 0.0), end_of(k)});
    }
  }
}

TEST(EqGestures, ScrollChangesQWithTheGestureOpenToTheFrameEnd) {
  EqBench b;
  b.set_band(0, {EqBandType::Bell, 1000.0, 0.0, 2.0});
  b.frames(1);
  b.hover(b.handle(0));
  b.editor.clear_events();
  b.h.scroll(1.0f);
  b.frame();
  const std::size_t k = b.index("b1_q");
  // One scroll step multiplies Q by e^(0.006 x 50), about 1.35, so 2.0 becomes 2.70 after rounding
  // to hundredths.
  const double want = std::round(2.0 * std::exp(0.006 * 50.0) * 100.0) / 100.0;
  testing::expect_events(b.editor.events(), {begin_of(k), testing::value_of(k, want), end_of(k)});
}

TEST(EqGestures, DeleteRemovesTheSelectedBandOnlyNearGraphActivity) {
  // The limit lies at 0.25 s after the last activity on the graph, so 0.2 still deletes and 0.3
  // does not.
  for (const double away : {0.2, 0.3}) {
    SCOPED_TRACE(away);
    EqBench b;
    EqBandSetup s = kBell;
    s.dyn_range = -6.0;
    b.set_band(4, s);
    // 5 names band index 4, so deleting that band must end the listening as well.
    b.editor.set_value("solo_band", 5.0);
    b.frames(1);
    b.click(b.handle(4));
    ASSERT_EQ(b.eq().selected, 4u);
    b.h.leave();
    b.frame();
    // The time is read after the pointer has left, so the two waits are measured from the panel's
    // own record and not from the click.
    const double left_at = b.eq().last_graph_activity;
    b.editor.clear_events();
    b.editor.set_now(left_at + away);
    const bool removed = eq_editor_hook(b.editor, b.eq(), b.snapshot);
    EXPECT_EQ(removed, away < 0.25);
    if (removed) {
      EXPECT_EQ(b.param(4, kEqOn), 0.0);
      EXPECT_EQ(b.param(4, kEqBypass), 0.0);
      EXPECT_EQ(b.param(4, kEqDynRange), 0.0);
      EXPECT_EQ(b.editor.get_param("solo_band"), 0.0);
      EXPECT_FALSE(b.eq().selected);
    } else {
      // When the hook declines, the band, its solo and the selection must all stay as they were.
      EXPECT_TRUE(b.editor.events().empty());
      EXPECT_EQ(b.eq().selected, 4u);
    }
  }
  // A snapshot of another plugin makes the hook decline, although a band index is selected.
  EqBench other;
  other.eq().selected = 0;
  other.eq().last_graph_activity = 0.0;
  other.snapshot.plugin_id = "tubeeq";
  EXPECT_FALSE(eq_editor_hook(other.editor, other.eq(), other.snapshot));
}

TEST(EqGestures, GraphsTooSmallToMapWriteNothing) {
  const struct {
    const char* name;
    Rect panel;
  } cases[] = {
      {"34 high", {0, 0, 1040, 147}},   // halfH 0
      {"23 high", {0, 0, 1040, 136}},   // halfH below 0, held to 0
      {"no width", {0, 0, 16, 618}},    // W 0
      {"less than none", {0, 0, 10, 618}},  // W -6
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EqBench b(c.panel);
    b.set_band(0, {EqBandType::Bell, 1000.0, 3.0, 1.0});
    b.frames(1);
    const EqGraphMap map = b.map();
    // A map needs both width and height to be usable. The two low graphs still have width, and
    // that alone decides below whether a band can be added.
    ASSERT_FALSE(map.usable());
    // Turning a position back into frequency or gain must stay finite even when the span to divide
    // by is 0, because the clicks below use these values.
    EXPECT_TRUE(std::isfinite(map.freq_at(map.rect.left)) && std::isfinite(map.gain_at(map.rect.top)));
    EXPECT_TRUE(testing::strokes(b.painted(), 2.0f, Rgba::hex(0xf4f1ea)).empty());
    testing::expect_finite(b.painted());
    b.editor.clear_events();
    const Vec2 h = b.handle(0);
    b.drag_to(h, {h.x + 40.0f, h.y - 10.0f});
    EXPECT_TRUE(b.editor.events().empty());
    // A double-click on an empty spot adds a band with gain 0, where the graph has width.
    const Vec2 spot{map.x_of(300.0), map.rect.top + 2.0f};
    b.click(spot);
    b.click(spot);
    // A low graph can still place a frequency, so it adds a band. Without width there is no
    // frequency to take from the pointer.
    ASSERT_EQ(b.editor.commands().size(), map.has_width() ? 1u : 0u);
    if (map.has_width()) EXPECT_EQ(b.editor.commands()[0].args["gain"].get<double>(), 0.0);
    // So does the context menu's add, at the spot right-clicked.
    const Vec2 menu_spot{map.x_of(3000.0), map.rect.top + 2.0f};
    b.hover(menu_spot);
    b.h.press(PointerButton::Secondary);
    b.frame();
    b.h.release(PointerButton::Secondary);
    b.frame();
    // An empty menu_band means the right-click met no handle, so the menu built below is the one
    // that adds a band.
    EXPECT_FALSE(b.eq().menu_band);
    EXPECT_TRUE(std::isfinite(b.eq().menu_freq));
    EXPECT_EQ(b.eq().menu_gain, 0.0);
    testing::ScriptMenu menu;
    menu.pick = "Bell";
    EqPanelValues v;
    eq_panel_values(b.editor, b.snapshot, nullptr, true, v);
    eq_band_menu(menu, b.editor, b.eq(), v, "plugin", b.snapshot, map.has_width());
    // This counts the double-click's command together with the menu's, so the menu's own command
    // is at index 1.
    ASSERT_EQ(b.editor.commands().size(), map.has_width() ? 2u : 0u);
    if (map.has_width()) {
      EXPECT_NEAR(b.editor.commands()[1].args["freq"].get<double>(), eq_snap_freq(map.freq_at(menu_spot.x)), 1e-9);
      EXPECT_EQ(b.editor.commands()[1].args["gain"].get<double>(), 0.0);
    }
    testing::expect_finite(b.painted());
  }
}

// The panel narrowed under a running drag: the moves after it write nothing.
TEST(EqGestures, AGraphLosingItsWidthMidDragWritesNothing) {
  // Panels 16 and 10 wide leave the graph a width of 0 and -6, so both the zero and the negative
  // case occur under a drag.
  for (const float width : {16.0f, 10.0f}) {
    SCOPED_TRACE(width);
    EqBench b;
    b.set_band(0, kBell);
    b.frames(1);
    const Vec2 h = b.handle(0);
    b.hover(h);
    b.press();
    b.move({h.x + 20.0f, h.y - 20.0f});
    // These two checks make sure the drag was running and had already written, or the empty lists
    // further down would prove nothing.
    ASSERT_TRUE(b.eq().drag);
    ASSERT_FALSE(b.values_of("b1_freq").empty());
    // The panel changes between two frames while the button is still down, so the next move meets
    // a map without width.
    b.panel = {0, 0, width, 618};
    ASSERT_FALSE(b.map().has_width());
    b.editor.clear_events();
    for (int i = 1; i <= 4; ++i) b.move({h.x - 30.0f * static_cast<float>(i), h.y + 10.0f * static_cast<float>(i)});
    b.release();
    b.frame();
    EXPECT_TRUE(b.values_of("b1_freq").empty());
    EXPECT_TRUE(b.values_of("b1_gain").empty());
    // The release has to end the drag even though the graph can no longer map the pointer.
    EXPECT_FALSE(b.eq().drag);
    testing::expect_finite(b.painted());
  }
}

}  // namespace
}  // namespace brovane
