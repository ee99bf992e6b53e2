/*
 * Drives one drag_number through UiHarness frames and checks the number it writes, first by
 * dragging and then by typing. Field holds the bound value and the latest result, and its build
 * closure draws the control again in each frame, so input given to the harness shows its effect
 * once a frame has run. The counters add up over a test's frames, while last holds just the newest
 * result.
 */
#include "panels/ui/drag_number.hpp"

#include <gtest/gtest.h>

#include "panels/kit/value_text.hpp"
#include "panels/ui/harness.hpp"

namespace brovane {
namespace {

struct Field {
  double value = 100.0;
  DragNumberResult last;
  int changes = 0;
  int ended = 0;
  UiHarness::Build build() {
    return [this](Ui& ui) {
      last = drag_number(
          ui, {10, 10, 90, 30}, ui.make_id("fld", "plugin", "freq"), value, 20.0, 20000.0, 2.0,
          [](double v) { return format_value_by_kind(UnitKind::Hz, v); },
          [](std::string_view t) { return parse_value_by_kind(UnitKind::Hz, t); });
      changes += last.changed ? 1 : 0;
      ended += last.edit_ended ? 1 : 0;
    };
  }
};

TEST(DragNumber, DraggingUpIncreasesShiftIsFinerAndTheRangeHolds) {
  Field f;
  UiHarness h({200, 200}, FontOptions{.system_fonts = false, .sizes = {10.5f}});
  h.drag({50, 20}, {50, -30}, 5, f.build());  // 50 points up; the first 6+ start the drag
  // Five moves of 10 points: the first crosses the drag threshold and is not counted, leaving 40
  // points at 2.0 each, so 100 becomes 180.
  EXPECT_NEAR(f.value, 100.0 + 2.0 * 40.0, 1e-9);
  EXPECT_TRUE(f.last.drag_stopped);
  h.set_shift(true);
  h.drag({50, 20}, {50, 70}, 5, f.build());  // 50 points down with Shift: 40 count
  EXPECT_NEAR(f.value, 180.0 - 0.2 * 40.0, 1e-9);
  h.set_shift(false);
  // Steps of 42.5 points leave 127.5 counted, which at 2.0 each would take 172 down by 255, far
  // past the minimum.
  h.drag({50, 20}, {50, 190}, 4, f.build());
  EXPECT_EQ(f.value, 20.0);  // held at the minimum
}

TEST(DragNumber, DoubleClickOpensTypingEnterCommitsThroughTheParser) {
  Field f;
  UiHarness h({200, 200}, FontOptions{.system_fonts = false, .sizes = {10.5f}});
  h.set_time_step(0.05);
  h.click_at({50, 20}, f.build());
  h.press();
  h.frame(f.build());
  h.release();
  h.frame(f.build());
  h.frame(f.build());
  ASSERT_TRUE(f.last.editing);
  EXPECT_TRUE(h.output().wants_keyboard);
  h.type("2.5k");
  h.frame(f.build());
  EXPECT_EQ(f.value, 100.0);  // nothing is written while typing
  h.key_down(Key::Enter);
  h.frame(f.build());
  h.key_up(Key::Enter);
  h.frame(f.build());
  EXPECT_EQ(f.value, 2500.0);
  EXPECT_EQ(f.ended, 1);
  EXPECT_FALSE(f.last.editing);
  EXPECT_FALSE(h.output().wants_keyboard);

  // Enter while focused opens it again; text the parser rejects keeps the value, and
  // Escape leaves without a change.
  for (const char* typed : {"abc", "440"}) {
    // 440 is a plain number within the range, so the unchanged 2500 shows that Escape dropped it.
    const bool escape = std::string_view(typed) == "440";
    h.key_down(Key::Enter);
    h.frame(f.build());
    h.key_up(Key::Enter);
    h.frame(f.build());
    ASSERT_TRUE(f.last.editing) << typed;
    h.type(typed);
    h.frame(f.build());
    const Key close = escape ? Key::Escape : Key::Enter;
    h.key_down(close);
    h.frame(f.build());
    h.key_up(close);
    h.frame(f.build());
    EXPECT_EQ(f.value, 2500.0) << typed;
    EXPECT_FALSE(f.last.editing);
  }
  // The 2.5k commit is the one change; rejected text and Escape add none.
  EXPECT_EQ(f.changes, 1);
}

}  // namespace
}  // namespace brovane
