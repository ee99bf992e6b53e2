// The stepped knob drag: the step a drag lands on, when it writes, the hold after the
// release, the drag's number, and the host events of a drag bound to a parameter.
#include "panels/widgets/vocal_knob_drag.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "bench.hpp"

namespace brovane {
namespace {

using testing::begin_of;
using testing::Bench;
using testing::end_of;
using testing::expect_events;
using testing::value_of;

constexpr double kFive[] = {1.0, 2.0, 3.0, 4.0, 5.0};
constexpr double kWide = std::numeric_limits<double>::max();

// One knob driven frame by frame; `stored` is what the parameter holds.
struct Knob {
  std::optional<VocalDragState> state;
  VocalDragSteps steps{UnitKind::Other, kFive, -kWide, kWide};
  double stored = 3.0;
  Vec2 origin{50.0f, 50.0f};

  VocalDragOutcome step(DragFrame f) { return vocal_drag_step(state, f, stored, steps); }
  VocalDragOutcome start(double t) { return step({true, true, false, origin, origin, false, t}); }
  VocalDragOutcome move(double t, float dy, bool shift = false) {
    return step({false, true, false, origin, Vec2{origin.x, origin.y + dy}, shift, t});
  }
  VocalDragOutcome stop(double t) { return step({false, false, true, origin, origin, false, t}); }
  VocalDragOutcome idle(double t) { return step({false, false, false, {}, {}, false, t}); }
};

TEST(VocalKnobDrag, TheStepADragLandsOn) {
  const double hz_steps[] = {95.56, 1234.5, 12345.0};
  struct Case {
    const char* what;
    double stored;
    float dy;  // screen y grows downwards
    bool shift;
    double want;
    std::span<const double> values = kFive;
    UnitKind kind = UnitKind::Other;
    double max = kWide;
  } cases[] = {
      {"21 up from the third: round(2 + 21/22) = 3", 3.0, -21.0f, false, 4.0},
      {"with Shift the same drag stays", 3.0, -21.0f, true, 3.0},
      {"half a step rounds away from zero", 3.0, -11.0f, false, 4.0},
      {"just under half a step stays", 3.0, -10.9f, false, 3.0},
      {"far down gives the first", 3.0, 500.0f, false, 1.0},
      {"far up gives the last", 3.0, -500.0f, false, 5.0},
      {"Shift: 60 points a step, halves away from zero", 3.0, 90.0f, true, 2.0},
      {"the press takes the nearest step", 3.6, -22.0f, false, 5.0},
      {"equal distance takes the first", 3.5, 0.5f, false, 3.0},
      {"steps snap by kind: hertz to 10 from 1000", 1234.5, 0.0f, false, 1230.0, hz_steps, UnitKind::Hz},
      {"to 100 from 10000", 1234.5, -22.0f, false, 12300.0, hz_steps, UnitKind::Hz},
      {"to 0.1 below 100", 1234.5, 22.0f, false, 95.6, hz_steps, UnitKind::Hz},
      {"then held to the maximum", 3.0, -500.0f, false, 4.5, kFive, UnitKind::Other, 4.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Knob k;
    k.steps = {c.kind, c.values, -kWide, c.max};
    k.stored = c.stored;
    k.start(0.0);
    EXPECT_NEAR(k.move(0.1, c.dy, c.shift).shown, c.want, 1e-9);
  }
  Knob single;
  const double one[] = {7.0};
  single.steps.values = one;
  single.start(0.0);
  EXPECT_EQ(single.move(0.1, -200.0f).shown, 7.0);
}

TEST(VocalKnobDrag, WritesAtMost33msApartAndNeverAtRelease) {
  Knob k;
  EXPECT_FALSE(k.start(0.0).write);
  // 10 ms frames: one step up at 10 ms, another at 20 ms, still from then on.
  std::vector<std::pair<double, double>> writes;
  for (int i = 1; i <= 10; ++i) {
    const double t = 0.01 * i;
    const VocalDragOutcome o = k.move(t, i == 1 ? -22.0f : -44.0f);
    EXPECT_TRUE(o.dragging);
    if (o.write) writes.emplace_back(t, *o.write);
  }
  ASSERT_EQ(writes.size(), 1u);  // 4 at 10 ms is inside the first 33 ms: never sent
  EXPECT_NEAR(writes[0].first, 0.04, 1e-12);
  EXPECT_EQ(writes[0].second, 5.0);
  // Down one step and released within 33 ms of that write: nothing more is written,
  // and the release frame reports the hold.
  EXPECT_FALSE(k.move(0.05, -22.0f).write);
  const VocalDragOutcome end = k.stop(0.06);
  EXPECT_FALSE(end.write);
  EXPECT_FALSE(end.dragging);
  EXPECT_TRUE(end.holding);
  EXPECT_EQ(end.shown, 4.0);
}

TEST(VocalKnobDrag, AReleasedKnobHoldsItsValueUntilReadBackOrHalfASecond) {
  struct Case {
    const char* what;
    double stored_after;
    double idle_from;  // first idle frame that shows the store
  } cases[] = {
      {"the parameter arrives", 4.0, 0.35},
      {"within 1e-9", 4.0 + 5e-10, 0.35},
      {"never arrives", 3.0, 0.81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Knob k;
    k.start(0.0);
    ASSERT_TRUE(k.move(0.05, -22.0f).write);
    ASSERT_TRUE(k.stop(0.3).holding);
    // Frames before the parameter changes still show the dragged step.
    EXPECT_EQ(k.idle(0.32).shown, 4.0);
    k.stored = c.stored_after;
    for (double t : {0.35, 0.5, 0.79, 0.81, 0.9}) {
      const VocalDragOutcome o = k.idle(t);
      EXPECT_FALSE(o.write || o.dragging || o.holding);
      if (t < c.idle_from) {
        EXPECT_EQ(o.shown, 4.0) << t;
      } else {
        EXPECT_EQ(o.shown, c.stored_after) << t;
        EXPECT_FALSE(k.state.has_value()) << t;
      }
    }
  }
}

TEST(VocalKnobDrag, ADragBackToItsStartEndsIdleWithoutAWrite) {
  Knob k;
  k.start(0.0);
  EXPECT_FALSE(k.move(0.01, -30.0f).write);
  EXPECT_FALSE(k.move(0.02, -5.0f).write);
  const VocalDragOutcome end = k.stop(0.03);
  EXPECT_FALSE(end.write || end.holding || end.dragging);
  EXPECT_EQ(end.shown, 3.0);
  EXPECT_FALSE(k.state.has_value());
}

TEST(VocalKnobDrag, EachDragAndEachIdleFrameTakesANewNumber) {
  Knob k;
  const std::uint64_t idle1 = k.idle(0.0).serial;
  const std::uint64_t drag1 = k.start(0.1).serial;
  EXPECT_GT(drag1, idle1);
  EXPECT_EQ(k.move(0.2, -22.0f).serial, drag1);
  EXPECT_EQ(k.stop(0.3).serial, drag1);
  EXPECT_EQ(k.idle(0.35).serial, drag1);  // holding
  k.stored = 4.0;
  const std::uint64_t idle2 = k.idle(0.4).serial;
  EXPECT_GT(idle2, drag1);
  EXPECT_GT(k.start(0.5).serial, idle2);
}

TEST(VocalKnobDrag, TheHostSeesOneGestureWithTheStepsWritten) {
  constexpr Rect kKnob{40, 40, 80, 80};
  constexpr double kTimes[] = {100.0, 200.0, 350.0, 500.0, 800.0};
  Bench b("delay");
  std::vector<VocalDragOutcome> out;
  b.draw = [&](EditorSurface& e, Ui& ui) {
    const Response r = ui.interact(kKnob, ui.make_id("knob", "time_ms"), Sense::drags());
    out.push_back(vocal_param_drag(e, ui, r, "time_ms", kTimes));
  };
  b.h.set_time_step(0.05);
  b.hover({60, 60});
  b.press();
  b.move({60, 38});   // one step up: 500
  b.move({60, 16});   // two: 800
  b.move({60, 82});   // one below the start: 200
  b.release();
  const std::size_t k = b.index("time_ms");
  expect_events(b.editor.events(), {begin_of(k), value_of(k, 500.0), value_of(k, 800.0), value_of(k, 200.0), end_of(k)});
  EXPECT_EQ(b.editor.get_param("time_ms"), 200.0);
  EXPECT_EQ(out.back().shown, 200.0);
  EXPECT_TRUE(out.back().holding);

  // A press and release in place: one begin, one end, nothing written.
  b.editor.clear_events();
  b.hover({60, 60});
  b.press();
  b.release();
  expect_events(b.editor.events(), {begin_of(k), end_of(k)});
}

}  // namespace
}  // namespace brovane
