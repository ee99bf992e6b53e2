// The drag rule as a state machine on a fake clock, and the knob mapping's numbers.
#include "panels/widgets/drag_rule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace brovane {
namespace {

// value = start - dy / 100 (dy / 1000 with Shift), limited to 0..1 on a 0.001 grid.
double linear_map(double start, float, float dy, bool shift) {
  const double v = start - dy / (shift ? 1000.0 : 100.0);
  return std::clamp(std::round(v * 1000.0) / 1000.0, 0.0, 1.0);
}

// One control driven frame by frame. `stored` is what the parameter store holds.
struct Rule {
  std::optional<DragState> state;
  double stored = 0.5;
  Vec2 origin{50.0f, 50.0f};
  double (*map)(double, float, float, bool) = linear_map;

  DragOutcome step(DragFrame f) { return drag_step(state, f, stored, map); }
  DragOutcome start(double t) {
    return step({true, true, false, origin, origin, false, t});
  }
  DragOutcome move(double t, float dy, bool shift = false) {
    return step({false, true, false, origin, Vec2{origin.x, origin.y + dy}, shift, t});
  }
  DragOutcome stop(double t) { return step({false, false, true, origin, origin, false, t}); }
  DragOutcome idle(double t) { return step({false, false, false, {}, {}, false, t}); }
};

struct Write {
  double t;
  double value;
};

TEST(DragRule, WritesAtMostEvery33msOnlyOnChangeAndTheFinalValueAtRelease) {
  Rule r;
  std::vector<Write> writes;
  const DragOutcome first = r.start(0.0);
  EXPECT_FALSE(first.emit);  // the first frame never writes
  EXPECT_TRUE(first.dragging);
  // 10 ms frames, one point up per frame until 80 ms, then still, then one more point.
  for (int i = 1; i <= 20; ++i) {
    const double t = 0.01 * i;
    const float dy = -static_cast<float>(std::min(i, 8)) - (i == 20 ? 1.0f : 0.0f);
    const DragOutcome o = r.move(t, dy);
    EXPECT_TRUE(o.dragging);
    EXPECT_TRUE(o.repaint);
    EXPECT_FALSE(o.release);
    if (o.emit) writes.push_back({t, *o.emit});
  }
  const std::vector<Write> want = {{0.04, 0.54}, {0.08, 0.58}, {0.20, 0.59}};
  ASSERT_EQ(writes.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(writes[i].t, want[i].t, 1e-12) << i;
    EXPECT_NEAR(writes[i].value, want[i].value, 1e-12) << i;
  }
  // Released on the value last written: written again, once.
  const DragOutcome end = r.stop(0.21);
  ASSERT_TRUE(end.release);
  EXPECT_NEAR(*end.release, 0.59, 1e-12);
  EXPECT_FALSE(end.emit);
  EXPECT_FALSE(end.dragging);
}

TEST(DragRule, AShortDragWritesOnceAtRelease) {
  Rule r;
  EXPECT_FALSE(r.start(0.0).emit);
  EXPECT_FALSE(r.move(0.01, -10.0f).emit);
  const DragOutcome end = r.stop(0.02);
  ASSERT_TRUE(end.release);
  EXPECT_NEAR(*end.release, 0.6, 1e-12);
  EXPECT_NEAR(end.shown, 0.6, 1e-12);
}

TEST(DragRule, ADragBackToItsStartWritesNothingAtReleaseAndShowsTheStoreAtOnce) {
  Rule r;
  r.start(0.0);
  ASSERT_TRUE(r.move(0.05, -10.0f).emit);
  r.stored = 0.6;  // the store took the emitted value
  ASSERT_TRUE(r.move(0.10, 0.0f).emit);
  r.stored = 0.55;  // a host change arrives meanwhile
  const DragOutcome end = r.stop(0.12);
  EXPECT_FALSE(end.release);
  EXPECT_EQ(end.shown, 0.55);
  EXPECT_FALSE(r.state.has_value());
}

TEST(DragRule, TheDraggedValueIsHeldUntilReadBackOrHalfASecond) {
  struct Case {
    const char* what;
    double stored_after;  // what the store holds after the release write
    double read_back_at;  // first idle time showing the stored value
  } cases[] = {
      {"store holds the value", 0.6, 0.33},
      {"store within 1e-9", 0.6 + 5e-10, 0.33},
      {"store rounded it", 1.0, 0.81},
      {"store refused it", 0.5, 0.81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rule r;
    r.start(0.0);
    r.move(0.1, -10.0f);
    ASSERT_TRUE(r.stop(0.30).release);
    r.stored = c.stored_after;
    for (int k = 1; k <= 20; ++k) {  // idle frames 30 ms apart
      const double t = 0.30 + 0.03 * k;
      const DragOutcome o = r.idle(t);
      EXPECT_FALSE(o.emit || o.release);
      if (t < c.read_back_at - 1e-9) {
        EXPECT_NEAR(o.shown, 0.6, 1e-12) << t;
        EXPECT_TRUE(o.repaint) << t;
      } else {
        EXPECT_EQ(o.shown, c.stored_after) << t;
        EXPECT_FALSE(r.state.has_value()) << t;
      }
    }
  }
}

TEST(DragRule, ShiftRemapsTheWholeDisplacementBothWays) {
  Rule r;
  r.start(0.0);
  EXPECT_NEAR(r.move(0.1, -50.0f, true).shown, 0.55, 1e-12);
  EXPECT_NEAR(r.move(0.2, -50.0f, false).shown, 1.0, 1e-12);  // coarse: 0.5 + 0.5
  EXPECT_NEAR(r.move(0.3, -50.0f, true).shown, 0.55, 1e-12);  // and back
  EXPECT_NEAR(r.move(0.4, -40.0f, true).shown, 0.54, 1e-12);  // from the press, not the last frame
}

TEST(DragRule, FailedMappingsAndLostPointersWriteNothing) {
  {
    Rule nan_rule;
    nan_rule.map = [](double, float, float, bool) { return std::numeric_limits<double>::quiet_NaN(); };
    nan_rule.start(0.0);
    for (int i = 1; i <= 6; ++i) EXPECT_FALSE(nan_rule.move(0.05 * i, -5.0f * i).emit);
    const DragOutcome end = nan_rule.stop(0.4);
    EXPECT_FALSE(end.release);
    EXPECT_EQ(end.shown, 0.5);
    EXPECT_FALSE(nan_rule.state.has_value());
  }
  {
    Rule r;
    r.start(0.0);
    ASSERT_NEAR(r.move(0.05, -20.0f).shown, 0.7, 1e-12);
    const DragOutcome lost = r.step({false, true, false, r.origin, std::nullopt, false, 0.1});
    EXPECT_NEAR(lost.shown, 0.7, 1e-12);  // the value stays as it was
    EXPECT_FALSE(lost.emit);               // and is not new
  }
}

TEST(DragRule, ANewPressReplacesTheReleaseHold) {
  Rule r;
  r.start(0.0);
  r.move(0.1, -30.0f);
  ASSERT_TRUE(r.stop(0.2).release);
  // The store has not read back 0.8 yet; a new press starts from the stored value.
  const DragOutcome again = r.start(0.25);
  EXPECT_TRUE(again.dragging);
  EXPECT_EQ(again.shown, 0.5);
  EXPECT_NEAR(r.move(0.3, -10.0f).shown, 0.6, 1e-12);
}

TEST(DragRule, IdleControlsShowTheStore) {
  Rule r;
  r.stored = 0.25;
  const DragOutcome o = r.idle(1.0);
  EXPECT_EQ(o.shown, 0.25);
  EXPECT_FALSE(o.dragging || o.repaint || o.emit || o.release);
}

TEST(KnobMapping, FullScaleIs190PointsAndShiftIs1000) {
  const ParamSpec linear{"x", "dB", "", -60.0, 0.0, -18.0};
  const ParamSpec log{"f", "Hz", "", 20.0, 20000.0, 1000.0};
  const KnobDragMapping knob{&linear, 190.0f, 1000.0f};
  const KnobDragMapping log_knob{&log, 190.0f, 1000.0f};
  struct Case {
    const char* what;
    const KnobDragMapping* map;
    double start;
    float dy;
    bool shift;
    double want;
  } cases[] = {
      {"95 up from the middle reaches the top", &knob, -30.0, -95.0f, false, 0.0},
      {"with Shift 0.095 of the scale", &knob, -30.0, -95.0f, true, -30.0 + 0.095 * 60.0},
      {"down past the bottom holds the minimum", &knob, -30.0, 400.0f, false, -60.0},
      {"log rows move on the log scale", &log_knob, 632.4555320336759, -95.0f, false, 20000.0},
      {"a quarter of the log scale", &log_knob, 20.0, -47.5f, false, 20.0 * std::pow(1000.0, 0.25)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR((*c.map)(c.start, 0.0f, c.dy, c.shift), c.want, 1e-6) << c.what;
  }
}

TEST(DragLimitsTest, SnapsByKindThenHoldsToTheRow) {
  struct Case {
    DragLimits limits;
    double in;
    double want;
  } cases[] = {
      {{UnitKind::Db, -60.0, 0.0}, -12.34, -12.3},
      {{UnitKind::Db, -60.0, 0.0}, 0.04, 0.0},
      {{UnitKind::Hz, 20.0, 20000.0}, 12345.6, 12300.0},
      {{UnitKind::Hz, 20.0, 20000.0}, 25000.0, 20000.0},
      {{UnitKind::Other, -24.0, 24.0}, 3.456, 3.46},
  };
  for (const Case& c : cases) EXPECT_NEAR(snap_and_limit(c.limits, c.in), c.want, 1e-9) << c.in;
  EXPECT_TRUE(std::isnan(snap_and_limit({UnitKind::Db, -60.0, 0.0}, std::nan(""))));
}

}  // namespace
}  // namespace brovane
