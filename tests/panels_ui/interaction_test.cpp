// The toolkit's interaction rules through a real ImGui frame: overlap, click versus
// drag, double-click, wheel, focus and keyboard clicks, secondary clicks and clipping.
#include <gtest/gtest.h>

#include <vector>

#include "panels/ui/harness.hpp"

namespace brovane {
namespace {

FontOptions quick_fonts() { return FontOptions{.scale = 1.0f, .system_fonts = false, .sizes = {12.0f}}; }

// Areas registered in order each frame; the responses of the last frame are kept.
struct Scene {
  struct Area {
    // Seeds the area's id, so names must differ within a scene and stay the same from frame to
    // frame.
    const char* name;
    Rect rect;
    Sense sense;
  };
  std::vector<Area> areas;
  std::vector<Response> last;
  // Indexed by frame, then by area in registration order. Tests clear it to limit a count to the
  // frames that follow.
  std::vector<std::vector<Response>> history;

  UiHarness::Build build() {
    // The closure keeps this, so the Scene must outlive it and stay in place while frames run.
    return [this](Ui& ui) {
      last.clear();
      for (const Area& a : areas) last.push_back(ui.interact(a.rect, ui.make_id(a.name), a.sense));
      history.push_back(last);
    };
  }
  // Whether any frame so far had the flag on area i.
  template <typename F>
  int frames_with(std::size_t i, F flag) const {
    // Counts frames rather than stopping at the first, so a test can tell a flag raised once from
    // one that repeats. Index i must be valid in each kept frame.
    int n = 0;
    for (const auto& f : history) n += flag(f[i]) ? 1 : 0;
    return n;
  }
};

// Both orders are tried, so neither the name nor the position of an area can decide the result,
// only the registration order.
TEST(Overlap, TheAreaRegisteredLastGetsThePointer) {
  for (bool a_first : {true, false}) {
    Scene s;
    const Scene::Area a{"a", {0, 0, 100, 100}, Sense::clicks()};
    const Scene::Area b{"b", {50, 50, 150, 150}, Sense::clicks()};
    s.areas = a_first ? std::vector{a, b} : std::vector{b, a};
    // Index 1 is the area registered last in either order, so these hold for both passes.
    const std::size_t top = 1, below = 0;
    UiHarness h({200, 200}, quick_fonts());
    h.move_to({75, 75});
    h.frames(2, s.build());
    EXPECT_TRUE(s.last[top].hovered);
    EXPECT_FALSE(s.last[below].hovered);
    // Drops the hover frames, so the counts below cover just the press and the release.
    s.history.clear();
    h.press();
    h.frame(s.build());
    h.release();
    h.frame(s.build());
    EXPECT_EQ(s.frames_with(top, [](const Response& r) { return r.clicked; }), 1);
    EXPECT_EQ(s.frames_with(below, [](const Response& r) { return r.clicked || r.pressed; }), 0);
    // Outside the overlap the lower area is hovered again.
    h.move_to(a_first ? Vec2{20, 20} : Vec2{120, 120});
    // The new point lies in the lower area alone: (20, 20) is only in a, (120, 120) only in b.
    h.frame(s.build());
    EXPECT_TRUE(s.last[below].hovered);
    EXPECT_FALSE(s.last[top].hovered);
  }
}

// The cover senses no clicks, yet it still blocks the button below it: the press goes to the
// topmost area and is not passed down.
TEST(Overlap, AHoverOnlyAreaOnTopTakesThePress) {
  Scene s;
  s.areas = {{"button", {0, 0, 100, 100}, Sense::clicks()}, {"cover", {0, 0, 100, 100}, Sense::hover()}};
  UiHarness h({200, 200}, quick_fonts());
  h.click_at({10, 10}, s.build());
  EXPECT_EQ(s.frames_with(0, [](const Response& r) { return r.clicked; }), 0);
  EXPECT_TRUE(s.last[1].hovered);
}

// With both senses, a press turns into a drag only beyond 6 points: exactly 6 is still a click, 7
// is a drag. An area that senses only drags starts one on the press itself, without movement, and
// one that senses only clicks has no movement limit as long as the release is inside.
TEST(ClickVersusDrag, ThresholdAndSenses) {
  struct Case {
    const char* what;
    Sense sense;
    float move;  // points moved while held
    bool click;
    bool drag;
  } cases[] = {
      {"click+drag, 5 px", Sense::click_and_drag(), 5, true, false},
      {"click+drag, exactly 6 px", Sense::click_and_drag(), 6, true, false},
      {"click+drag, 7 px", Sense::click_and_drag(), 7, false, true},
      {"drag only, still", Sense::drags(), 0, false, true},
      {"click only, 30 px inside", Sense::clicks(), 30, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    s.areas = {{"area", {0, 0, 200, 200}, c.sense}};
    UiHarness h({300, 300}, quick_fonts());
    h.move_to({50, 50});
    h.frame(s.build());
    h.press();
    h.frame(s.build());
    // Read now, because the next frame refills s.last.
    const bool started_on_press = s.last[0].drag_started;
    h.move_to({50, 50 + c.move});
    h.frame(s.build());
    h.release();
    h.frame(s.build());
    // A reference into s.last, valid only until another frame clears and refills that vector.
    const Response& released = s.last[0];
    EXPECT_EQ(released.clicked, c.click);
    EXPECT_EQ(released.drag_stopped, c.drag);
    EXPECT_EQ(s.frames_with(0, [](const Response& r) { return r.drag_started; }), c.drag ? 1 : 0);
    // True only for the drag-only case; the 7 px case also drags, but it starts on the move.
    EXPECT_EQ(started_on_press, c.drag && !c.sense.click);
    EXPECT_EQ(s.frames_with(0, [](const Response& r) { return r.clicked; }), c.click ? 1 : 0);
  }
}

TEST(ClickVersusDrag, DragReportsOriginAndPointerUntilRelease) {
  Scene s;
  s.areas = {{"knob", {0, 0, 40, 40}, Sense::click_and_drag()}};
  UiHarness h({300, 300}, quick_fonts());
  // Each move covers 25 points, so the first already passes the threshold and leaves the 40-point
  // knob, ending at y = 45.
  h.drag({20, 20}, {20, 120}, 4, s.build());
  // Frames: hover, press, 4 moves (threshold crossed on the first), release.
  ASSERT_EQ(s.history.size(), 7u);
  EXPECT_TRUE(s.history[2][0].drag_started);
  for (int f = 2; f <= 5; ++f) {
    EXPECT_TRUE(s.history[f][0].dragged) << f;  // also with the pointer off the area
    EXPECT_TRUE(s.history[f][0].pressed) << f;
    // The origin stays at the press point while the pointer moves on, so a caller can work out the
    // whole distance in any frame.
    EXPECT_EQ(*s.history[f][0].press_origin, (Vec2{20, 20}));
  }
  EXPECT_EQ(*s.history[5][0].pointer, (Vec2{20, 120}));
  // The release frame reports the stop instead of dragged, and a press that became a drag gives no
  // click.
  EXPECT_TRUE(s.history[6][0].drag_stopped);
  EXPECT_FALSE(s.history[6][0].dragged);
  EXPECT_FALSE(s.history[6][0].clicked);
}

TEST(ClickVersusDrag, ReleaseOutsideIsNoClickAndOthersStayQuietDuringAPress) {
  Scene s;
  s.areas = {{"a", {0, 0, 50, 50}, Sense::clicks()}, {"b", {100, 0, 150, 50}, Sense::clicks()}};
  UiHarness h({300, 300}, quick_fonts());
  h.move_to({10, 10});
  h.frame(s.build());
  h.press();
  h.frame(s.build());
  h.move_to({120, 10});
  h.frame(s.build());
  // The pointer is over b here, but a still holds the press, so b gets no hover.
  EXPECT_FALSE(s.last[1].hovered);
  h.release();
  h.frame(s.build());
  EXPECT_EQ(s.frames_with(0, [](const Response& r) { return r.clicked; }), 0);
  EXPECT_EQ(s.frames_with(1, [](const Response& r) { return r.clicked; }), 0);
}

// The gap runs from press to press, and 0.3 s itself still counts as a double-click.
TEST(DoubleClick, SecondPressWithinThreeTenths) {
  struct Case {
    double gap;  // seconds between the two presses
    bool twice;
  } cases[] = {{0.2, true}, {0.3, true}, {0.35, false}};
  for (const Case& c : cases) {
    Scene s;
    s.areas = {{"knob", {0, 0, 100, 100}, Sense::click_and_drag()}};
    UiHarness h({200, 200}, quick_fonts());
    h.set_time_step(0.05);
    h.move_to({50, 50});
    h.frame(s.build());
    const double first = h.time();
    h.press();
    h.frame(s.build());
    h.release();
    h.frame(s.build());
    // The press and release frames have already used 0.05 s each, so only the rest of the gap is
    // added: for 0.2 that is 0.1 s.
    h.advance_time(first + c.gap - h.time());
    h.press();
    h.frame(s.build());
    h.release();
    h.frame(s.build());
    // The double-click is reported on the second release, together with an ordinary click, so a
    // handler for clicked runs then as well.
    EXPECT_EQ(s.last[0].double_clicked, c.twice) << c.gap;
    EXPECT_TRUE(s.last[0].clicked);
    EXPECT_EQ(s.frames_with(0, [](const Response& r) { return r.double_clicked; }), c.twice ? 1 : 0);
  }
}

// Both clicks come in quick succession, but the second press is the first one on b, so it counts
// as a single click.
TEST(DoubleClick, PressesOnTwoAreasAreNoDoubleClick) {
  Scene s;
  s.areas = {{"a", {0, 0, 50, 50}, Sense::clicks()}, {"b", {50, 0, 100, 50}, Sense::clicks()}};
  UiHarness h({200, 200}, quick_fonts());
  h.click_at({10, 10}, s.build());
  h.click_at({60, 10}, s.build());
  EXPECT_TRUE(s.last[1].clicked);
  EXPECT_FALSE(s.last[1].double_clicked);
}

TEST(Input, WheelNotchesAndModifiers) {
  UiHarness h({100, 100}, quick_fonts());
  std::vector<float> deltas;
  bool shift = false;
  auto build = [&](Ui& ui) {
    deltas.push_back(ui.scroll_delta());
    shift = ui.modifiers().shift;
  };
  h.scroll(1);
  h.frame(build);
  h.scroll(-2);
  h.set_shift(true);
  h.frame(build);
  h.frame(build);
  // One notch is 50 points, so -2 gives -100, and holding Shift does not alter it. The third frame
  // reads 0 because a delta lasts for one frame, whereas Shift stays down until it is cleared.
  EXPECT_EQ(deltas, (std::vector<float>{50, -100, 0}));
  EXPECT_TRUE(shift);
}

TEST(Focus, EnterOrSpaceClicksTheFocusedAreaAndEscapeLetsGo) {
  Scene s;
  s.areas = {{"pill", {0, 0, 50, 20}, Sense::clicks()}};
  UiHarness h({200, 200}, quick_fonts());
  h.click_at({10, 10}, s.build());
  EXPECT_TRUE(s.last[0].has_focus);
  // Moves the pointer off the pill, so the clicks below can come only from focus and the keys.
  h.move_to({150, 150});
  for (Key k : {Key::Enter, Key::Space}) {
    s.history.clear();
    h.key_down(k);
    h.frame(s.build());
    h.frame(s.build());  // held: no second click
    h.key_up(k);
    h.frame(s.build());
    EXPECT_EQ(s.frames_with(0, [](const Response& r) { return r.clicked; }), 1);
  }
  // Escape gets a frame of its own, so focus is already gone when Enter goes down. Without that
  // frame both keys would arrive together and the order would not be tested.
  h.key_down(Key::Escape);
  h.frame(s.build());
  h.key_up(Key::Escape);
  h.key_down(Key::Enter);
  h.frame(s.build());
  EXPECT_FALSE(s.last[0].has_focus);
  EXPECT_FALSE(s.last[0].clicked);
}

// The area senses clicks and drags, but these apply to the primary button: the other two set just
// their own flag, on the release frame, and never clicked or drag_started.
TEST(Input, SecondaryAndMiddleClicks) {
  Scene s;
  s.areas = {{"band", {0, 0, 100, 100}, Sense::click_and_drag()}};
  UiHarness h({200, 200}, quick_fonts());
  h.move_to({10, 10});
  h.frame(s.build());
  for (PointerButton b : {PointerButton::Secondary, PointerButton::Middle}) {
    s.history.clear();
    h.press(b);
    h.frame(s.build());
    h.release(b);
    h.frame(s.build());
    EXPECT_EQ(s.last[0].secondary_clicked, b == PointerButton::Secondary);
    EXPECT_EQ(s.last[0].middle_clicked, b == PointerButton::Middle);
    EXPECT_EQ(s.frames_with(0, [](const Response& r) { return r.clicked || r.drag_started; }), 0);
  }
}

// The handle reaches from 50 to 150 in a child that ends at 100. The point (120, 120) is inside
// the handle but outside the clip, so it must not react.
TEST(Clipping, OnlyThePartInsideTheClipReacts) {
  UiHarness h({200, 200}, quick_fonts());
  Response r;
  auto build = [&](Ui& ui) {
    Ui box = ui.child({0, 0, 100, 100}, "box");
    r = box.interact({50, 50, 150, 150}, box.make_id("handle"), Sense::clicks());
  };
  h.move_to({120, 120});
  h.frames(2, build);
  EXPECT_FALSE(r.hovered);
  // The response carries the clipped rectangle, not the one passed in.
  EXPECT_EQ(r.rect, (Rect{50, 50, 100, 100}));
  h.move_to({75, 75});
  h.frame(build);
  EXPECT_TRUE(r.hovered);
}

TEST(Pointer, LeavingTheWindowEndsHover) {
  Scene s;
  s.areas = {{"a", {0, 0, 100, 100}, Sense::clicks()}};
  UiHarness h({200, 200}, quick_fonts());
  h.move_to({10, 10});
  h.frames(2, s.build());
  EXPECT_TRUE(s.last[0].hovered);
  h.leave();
  h.frame(s.build());
  EXPECT_FALSE(s.last[0].hovered);
  // The pointer is optional and empty once it has left the window, so callers must test it before
  // reading a position.
  EXPECT_FALSE(s.last[0].pointer);
}

}  // namespace
}  // namespace brovane
