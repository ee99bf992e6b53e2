// Area drag bindings: the host events of one drag, the mappings' numbers, the kind a
// binding snaps by, and ids the instance does not hold.
#include "panels/widgets/param_drag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bench.hpp"

namespace brovane {
namespace {

using testing::begin_of;
using testing::Bench;
using testing::end_of;
using testing::expect_events;
using testing::value_of;

constexpr Rect kHandle{40, 40, 80, 80};
// The middle of the handle, so the press lands on it. Later moves may leave the handle while the
// drag goes on.
constexpr Vec2 kGrab{60, 60};

// A drag-only area (it starts on the press) bound to one parameter.
template <typename Map>
struct AreaBench : Bench {
  // The draw callback captures this, so a bench must not be copied or moved. map is stored by
  // value, while param only views the id's text.
  AreaBench(std::string_view device, std::string_view id, Map m) : Bench(device), param(id), map(m) {
    draw = [this](EditorSurface& e, Ui& ui) {
      const Response r = ui.interact(kHandle, ui.make_id("grab", "plugin", param), Sense::drags());
      shown.push_back(param_drag(e, ui, r, param, map));
    };
  }
  std::string_view param;
  Map map;
  // The value param_drag returned in each frame, which is where a marker would be drawn, whether
  // or not the store took it.
  std::vector<double> shown;
};

// The compressor's transfer-graph threshold handle at 4 points per decibel.
constexpr PerPointDrag kThresholdHandle{DragAxis::X, 1.0, 4.0, 0.25};

// The drag begins with the press, so the periodic writes fall on the second and the fourth move.
// After 20 points the coarse value is -15.0. With Shift it is -18.75, which snaps to -18.8.
TEST(ParamDrag, ThresholdHandleOfTheTransferGraph) {
  // 40 points right from -20 dB in four moves: values toward -10 dB, -10 shown; with
  // Shift the same movement gives -17.5 dB.
  struct Case {
    bool shift;
    std::vector<double> values;
    double shown;
  } cases[] = {{false, {-15.0, -10.0, -10.0}, -10.0}, {true, {-18.8, -17.5, -17.5}, -17.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift ? "Shift" : "coarse");
    AreaBench b("compressor", "threshold_db", kThresholdHandle);
    b.editor.set_value("threshold_db", -20.0);
    b.h.set_shift(c.shift);
    b.hover(kGrab);
    b.press();  // the drag starts here: no write in its first frame
    for (int i = 1; i <= 4; ++i) b.move({kGrab.x + 10.0f * static_cast<float>(i), kGrab.y});
    b.release();
    const std::size_t k = b.index("threshold_db");
    std::vector<UiEventRecord> want{begin_of(k)};
    for (double v : c.values) want.push_back(value_of(k, v));
    want.push_back(end_of(k));
    expect_events(b.editor.events(), want);
    EXPECT_NEAR(b.shown.back(), c.shown, 1e-9);
  }
}

// The third case lasts longer than the write interval, which shows that time alone causes no
// write: the value must also differ from the start.
TEST(ParamDrag, GesturesOfQuickAndReturningDrags) {
  struct Case {
    const char* what;
    double step;
    std::vector<float> moves;  // dx while held
    std::vector<double> values;
  } cases[] = {
      {"press and release inside 33 ms: begin, the release value, end", 0.01, {20.0f}, {-15.0}},
      {"back at the start: begin and end", 0.01, {20.0f, 0.0f}, {}},
      {"held still: begin and end", 0.05, {0.0f, 0.0f}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AreaBench b("compressor", "threshold_db", kThresholdHandle);
    b.editor.set_value("threshold_db", -20.0);
    b.h.set_time_step(c.step);
    b.hover(kGrab);
    b.press();
    for (float dx : c.moves) b.move({kGrab.x + dx, kGrab.y});
    b.release();
    const std::size_t k = b.index("threshold_db");
    std::vector<UiEventRecord> want{begin_of(k)};
    for (double v : c.values) want.push_back(value_of(k, v));
    want.push_back(end_of(k));
    expect_events(b.editor.events(), want);
  }
}

TEST(ParamDrag, AnIdMissingFromTheInstanceNeverWrites) {
  AreaBench b("compressor", "no_such_param", PerPointDrag{DragAxis::Y, -1.0, 1.0, 1.0});
  // A copy of all stored values, so a write to some other parameter would show up as well as one
  // to the missing id.
  std::vector<double> before;
  for (std::size_t i = 0; i < b.editor.params().size(); ++i) before.push_back(b.editor.value(i));
  b.drag(kGrab, {kGrab.x, kGrab.y - 50.0f}, 5);
  b.frames(3);
  EXPECT_TRUE(b.editor.events().empty());
  EXPECT_TRUE(b.editor.open_gestures().empty());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(b.editor.value(i), before[i]) << i;
  // The drag itself ran without limits: the marker showed the dragged value after release.
  EXPECT_NEAR(b.shown[b.shown.size() - 4], 50.0, 1e-9);
}

// 13 points up at 4 points per semitone are 3.25, which a step of 0.01 keeps. A step of 0.1 could
// not hold that value.
TEST(ParamDrag, SemitoneRowsSnapAsOther) {
  // Units other than "", "Hz", "dB", "ms" and ":1" snap to 0.01 in a binding.
  AreaBench b("drums", "tune_st", PerPointDrag{DragAxis::Y, -1.0, 4.0, 1.0});
  b.drag(kGrab, {kGrab.x, kGrab.y - 13.0f}, 1);
  EXPECT_EQ(b.editor.get_param("tune_st"), 3.25);
  EXPECT_EQ(drag_context("drums", "tune_st").kind, UnitKind::Other);
  EXPECT_EQ(drag_context("compressor", "attack_ms").kind, UnitKind::Ms);
  // An unknown id gets the widest finite range, so limiting a value to it changes nothing.
  const DragContext none = drag_context("compressor", "nothing");
  EXPECT_EQ(none.kind, UnitKind::Other);
  EXPECT_EQ(none.min, -std::numeric_limits<double>::max());
  EXPECT_EQ(none.max, std::numeric_limits<double>::max());
}

// The ratio handle moves R / ratio, not the ratio: 20 / 4 = 5, less one height is 4, and 20 / 4 =
// 5 is the new ratio. The moved number is held between 1 and 20, so the ratio stays within 20 to
// 1. On the log axis 300 points span three decades, so 100 points multiply by 10.
TEST(DragMappings, Formulas) {
  // The mappings are called directly on a default context, so no store, event or snapping takes
  // part in these numbers.
  const DragContext ctx;
  struct Case {
    const char* what;
    // Computed while the table is built. The ceiling line works on amplitude: 0 dB is 1.0, and 50
    // of 100 points down leave 0.5. The knee handle's Shift factor is 1.0, so Shift changes
    // nothing there.
    double got;
    double want;
  } cases[] = {
      {"threshold handle 40 right at 4/dB", kThresholdHandle(ctx, -20.0, 40.0f, 0.0f, false), -10.0},
      {"threshold handle with Shift", kThresholdHandle(ctx, -20.0, 40.0f, 0.0f, true), -17.5},
      {"threshold handle ignores dy", kThresholdHandle(ctx, -20.0, 0.0f, -80.0f, false), -20.0},
      {"knee handle: s0 - 2 dx / P", PerPointDrag{DragAxis::X, -2.0, 4.0, 1.0}(ctx, 6.0, 4.0f, 0.0f, true), 4.0},
      {"band threshold up 20 at 2/dB", PerPointDrag{DragAxis::Y, -1.0, 2.0, 0.25}(ctx, -20.0, 0.0f, -20.0f, false), -10.0},
      {"value axis 0..-60 over 120", ValueAxisDrag{0.0, -60.0, 120.0, 0.25}(ctx, -30.0, 0.0f, -30.0f, false), -15.0},
      {"value axis with Shift", ValueAxisDrag{0.0, -60.0, 120.0, 0.25}(ctx, -30.0, 0.0f, -30.0f, true), -26.25},
      {"log axis: 200 Hz moved a third of 20..20k", LogFreqAxisDrag{0.0, 300.0, 20.0, 20000.0}(ctx, 200.0, 100.0f, 0.0f, false),
       2000.0},
      {"log axis: values under 1 Hz start at 1 Hz", LogFreqAxisDrag{0.0, 300.0, 1.0, 1000.0}(ctx, 0.0, 100.0f, 0.0f, false),
       10.0},
      {"ratio handle down one height", RatioHandleDrag{20.0, 100.0}(ctx, 4.0, 0.0f, 100.0f, false), 5.0},
      {"ratio handle held at R / 20", RatioHandleDrag{20.0, 100.0}(ctx, 4.0, 0.0f, 1000.0f, false), 20.0},
      {"ratio handle held at R", RatioHandleDrag{20.0, 100.0}(ctx, 4.0, 0.0f, -2000.0f, false), 1.0},
      {"ceiling line halves the amplitude", AmplitudeLineDrag{100.0, 1.0}(ctx, 0.0, 0.0f, 50.0f, false),
       20.0 * std::log10(0.5)},
      {"ceiling line floor 0.063", AmplitudeLineDrag{100.0, 1.0}(ctx, 0.0, 0.0f, 300.0f, false), 20.0 * std::log10(0.063)},
      {"resonance e^(-0.012 dy)", ExponentialDrag{}(ctx, 1.0, 0.0f, -100.0f, false), std::exp(1.2)},
      {"zero height leaves the value", ValueAxisDrag{0.0, -60.0, 0.0, 0.25}(ctx, -30.0, 0.0f, -30.0f, false), -30.0},
      {"zero axis width leaves the value", LogFreqAxisDrag{5.0, 5.0, 20.0, 20000.0}(ctx, 300.0, 10.0f, 0.0f, false), 300.0},
  };
  // The last two rows have a zero height or width to divide by. They must return the start value,
  // since an infinity or NaN would fail this comparison.
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-9) << c.what;
}

}  // namespace
}  // namespace brovane
