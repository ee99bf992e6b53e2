// The parameter knob through a real toolkit frame: the host events of drags and resets,
// the release hold, the tooltip, and the painter's geometry.
#include "panels/widgets/param_knob.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "bench.hpp"
#include "engine/builtin_spec.hpp"

namespace brovane {
namespace {

using testing::begin_of;
using testing::Bench;
using testing::end_of;
using testing::expect_events;
using testing::value_of;

constexpr Rgba kAccent = Rgba::hex(0xe3a545);
// The knobs drawn through the bench are 56 points across, so around this centre the dial covers x
// 72 to 128 and y 92 to 148. Positions such as (300, 280) are therefore well off it.
constexpr Vec2 kCentre{100.0f, 120.0f};

// The draw callback captures this, so a copied bench would still draw through the original. param
// only views its text, so the id must outlive the bench, as the string literals used here do.
struct KnobBench : Bench {
  explicit KnobBench(std::string_view id = "threshold_db") : Bench("compressor"), param(id) {
    draw = [this](EditorSurface& e, Ui& ui) {
      shown.push_back(param_knob(e, ui, kCentre.x, kCentre.y, 56.0f, param, "THRESHOLD", kAccent));
    };
  }
  std::string_view param;
  // Holds what param_knob returned in each drawn frame. During a drag and the hold after it, this
  // can differ from the value in the store.
  std::vector<double> shown;
};

// The numbers follow from 190 points of coarse travel for the whole scale: 57 points after the
// third move are 0.3 of 60 dB, so -30 becomes -12.0, and 95 points reach 0.0. With Shift one point
// is 0.001 of the scale, so 57 points add 3.42 dB and -26.58 snaps to -26.6.
TEST(ParamKnob, DragEventsFollowTheRule) {
  // 95 points up from the middle of -60..0 in five moves of 19 points, one per frame
  // (16.7 ms): the drag starts on the first move, writes on every second frame, and
  // writes the final value once more at release.
  struct Case {
    const char* what;
    bool shift;
    // Four fine moves plus one coarse move, simply added up, would end near -19.4. The expected
    // 0.0 needs the whole movement since the press to be rescaled as soon as Shift changes.
    bool shift_off_before_last;
    // The last entry is the release write, so it is also the value the store must hold at the end.
    std::vector<double> values;
  } cases[] = {
      {"coarse: reaches the top", false, false, {-12.0, 0.0, 0.0}},
      {"fine: 0.095 of the scale", true, false, {-26.6, -24.3, -24.3}},
      {"Shift let go before the last move: coarse at once", true, true, {-26.6, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KnobBench b;
    b.editor.set_value("threshold_db", -30.0);
    b.h.set_shift(c.shift);
    b.hover(kCentre);
    b.press();
    for (int i = 1; i <= 5; ++i) {
      if (i == 5 && c.shift_off_before_last) b.h.set_shift(false);
      // Each position is an offset from the centre, not from the previous move, so the fifth one
      // lies 95 points up.
      b.move({kCentre.x, kCentre.y - 19.0f * static_cast<float>(i)});
    }
    b.release();
    const std::size_t k = b.index("threshold_db");
    std::vector<UiEventRecord> want{begin_of(k)};
    for (double v : c.values) want.push_back(value_of(k, v));
    want.push_back(end_of(k));
    expect_events(b.editor.events(), want);
    EXPECT_TRUE(b.editor.open_gestures().empty());
    EXPECT_NEAR(b.editor.get_param("threshold_db"), c.values.back(), 1e-9);
  }
}

// The release write depends on the value at the start of the drag, not on the last one written.
// The previous test repeats its 0.0 at release, while a drag that is back at -30 does not repeat
// -30.0. A move of 40 points is 40/190 of 60 dB, or 12.63, so -17.37 snaps to -17.4.
TEST(ParamKnob, ShortAndReturningDragsStillMakeOneGesture) {
  struct Case {
    const char* what;
    // At 0.01 the release comes before the first periodic write is due, so only the release can
    // write. At 1/60 a write falls on the third and the fifth move.
    double step;               // seconds per frame
    std::vector<float> moves;  // pointer y offsets while held
    std::vector<double> values;
  } cases[] = {
      // 10 ms frames: the drag starts at +10 ms and ends at +20 ms.
      {"a 20 ms drag writes once, at release", 0.01, {-40.0f}, {-17.4}},
      {"back at the start: begin and end only", 1.0 / 60.0, {-40.0f, 0.0f}, {}},
      {"back at the start after a write: no write at release", 1.0 / 60.0, {-40.0f, -40.0f, -40.0f, 0.0f, 0.0f},
       {-17.4, -30.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KnobBench b;
    b.editor.set_value("threshold_db", -30.0);
    b.h.set_time_step(c.step);
    b.hover(kCentre);
    b.press();
    for (float dy : c.moves) b.move({kCentre.x, kCentre.y + dy});
    b.release();
    const std::size_t k = b.index("threshold_db");
    std::vector<UiEventRecord> want{begin_of(k)};
    for (double v : c.values) want.push_back(value_of(k, v));
    want.push_back(end_of(k));
    expect_events(b.editor.events(), want);
  }
}

// The knob's value is 60/190 of a 0..1 scale, 0.316, snapped to 0.32. The store keeps 0, so the
// two never agree and only the time limit can end the hold.
TEST(ParamKnob, ShowsTheDraggedValueUntilTheStoreHoldsItOrHalfASecond) {
  // key_listen is a switch: the store rounds the knob's 0.32 down to 0.
  KnobBench b("key_listen");
  b.h.set_time_step(0.05);
  b.hover(kCentre);
  b.press();
  b.move({kCentre.x, kCentre.y - 60.0f});
  b.release();
  ASSERT_EQ(b.editor.get_param("key_listen"), 0.0);
  // time() already stands at the next frame here, so one step is taken off to get the time of the
  // release frame.
  const double released_at = b.h.time() - 0.05;
  EXPECT_NEAR(b.shown.back(), 0.32, 1e-9);
  b.h.move_to({300, 280});
  while (b.h.time() < released_at + 0.7) {
    // Read before the frame runs, since frame() moves the clock on and the knob is drawn at the
    // earlier time.
    const double t = b.h.time();
    b.frame();
    // The frame at 0.5 s itself is checked by neither branch, because summed steps of 0.05 may
    // land on either side of the limit.
    if (t - released_at <= 0.5 - 1e-9) {
      EXPECT_NEAR(b.shown.back(), 0.32, 1e-9) << t - released_at;
      // The pointer is still during the hold, so without a repaint request nothing would bring the
      // frame that ends it.
      EXPECT_TRUE(b.h.output().repaint);
    } else if (t - released_at > 0.5 + 1e-9) {
      EXPECT_EQ(b.shown.back(), 0.0) << t - released_at;
    }
  }
}

// A start within 5e-10 of the default counts as already there, and then not even an empty begin
// and end pair is sent. In the first case the three events also show that the first click alone
// sends nothing.
TEST(ParamKnob, DoubleClickResetsInOneGestureUnlessAlreadyThere) {
  struct Case {
    double start;
    bool writes;
  } cases[] = {{-30.0, true}, {-18.0, false}, {-18.0 + 5e-10, false}};
  for (const Case& c : cases) {
    KnobBench b;
    b.editor.set_value("threshold_db", c.start);
    b.h.set_time_step(0.05);
    b.click(kCentre);
    b.press();
    b.release();
    const std::size_t k = b.index("threshold_db");
    if (c.writes) {
      expect_events(b.editor.events(), {begin_of(k), value_of(k, -18.0), end_of(k)});
    } else {
      EXPECT_TRUE(b.editor.events().empty()) << c.start;
    }
  }
}

// With no parameter to read, param_knob returns 0.0 in each frame, including those in which the
// pointer drags across its place.
TEST(ParamKnob, AnUnknownIdDrawsAndSensesNothing) {
  KnobBench b("no_such_param");
  b.drag(kCentre, {kCentre.x, kCentre.y - 80.0f}, 4);
  EXPECT_TRUE(b.h.painted().ops().empty());
  EXPECT_TRUE(b.editor.events().empty());
  EXPECT_FALSE(b.h.output().tooltip.has_value());
  for (double v : b.shown) EXPECT_EQ(v, 0.0);
}

TEST(ParamKnob, TooltipLabelAndValueText) {
  KnobBench b;
  b.hover(kCentre);
  b.frame();  // hover is known from the second frame on
  ASSERT_TRUE(b.h.output().tooltip.has_value());
  EXPECT_EQ(*b.h.output().tooltip,
            "level above which gain reduction starts\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset");
  // The label centre lies 9 points and the value centre 22 points below the dial's lower edge,
  // which is 28 points under the centre: y 157 and 170.
  const auto label = b.h.painted().texts("THRESHOLD");
  const auto value = b.h.painted().texts("-18.0 dB");
  ASSERT_EQ(label.size(), 1u);
  ASSERT_EQ(value.size(), 1u);
  EXPECT_NEAR(label[0]->rect.center().y, kCentre.y + 28.0f + 9.0f, 0.01);
  EXPECT_NEAR(value[0]->rect.center().y, kCentre.y + 28.0f + 22.0f, 0.01);
  EXPECT_EQ(value[0]->family, FontFamily::Monospace);
  EXPECT_EQ(value[0]->fill, Rgba::hex(0xffffff));  // hovered
  b.hover({350, 280});
  b.frame();
  EXPECT_FALSE(b.h.output().tooltip.has_value());
  EXPECT_EQ(b.h.painted().texts("-18.0 dB")[0]->fill, Rgba::hex(0xd9dce1));
}

// An empty formatter falls back to the unit's own text. A unit without special handling, such as
// "bool", gets two decimals and its name, and "beats" shows 0 as a word.
TEST(KnobValueText, ByUnitTextOrFormatter) {
  struct Case {
    const char* unit;
    double v;
    const char* want;
  } cases[] = {
      {"", 0.5, "50 %"},         {"Q", 0.707, "0.71"},    {"Hz", 50.0, "50.0 Hz"}, {"dB", 0.0, "0.0 dB"},
      {"ms", 12.34, "12.3 ms"},  {":1", 4.0, "4.0:1"},    {"beats", 0.25, "0.25 bt"},
      {"beats", 0.0, "free"},    {"bool", 1.0, "1.00 bool"},
  };
  for (const Case& c : cases) {
    const ParamSpec row{"p", c.unit, "", -100.0, 100.0, 0.0};
    EXPECT_EQ(knob_value_text(row, c.v, {}), c.want) << c.unit;
  }
  const ParamSpec row{"p", "dB", "", -100.0, 100.0, 0.0};
  // The formatter's result replaces the whole text, so no " dB" is added to it.
  EXPECT_EQ(knob_value_text(row, 3.0, [](double v) { return v > 2 ? std::string("loud") : std::string("soft"); }),
            "loud");
}

// In all three rows arc_radius is d/2 - arc_width/2 - 0.5, for example 28 - 1.75 - 0.5 = 25.75,
// and body_radius is arc_radius - arc_width/2 - 2.5. Widths do not simply scale: from 20 to 56 the
// diameter grows 2.8 times, the arc width only 1.75 times.
TEST(KnobGeometryTest, DiametersOfTheTable) {
  struct Case {
    float d, arc_width, arc_radius, body_radius, pointer_width;
  } cases[] = {{56, 3.5f, 25.75f, 21.5f, 2.2f}, {20, 2.0f, 8.5f, 5.0f, 1.5f}, {36, 2.7f, 16.15f, 12.3f, 1.8f}};
  for (const Case& c : cases) {
    const KnobGeometry g = knob_geometry(c.d);
    EXPECT_NEAR(g.arc_width, c.arc_width, 1e-5) << c.d;
    EXPECT_NEAR(g.arc_radius, c.arc_radius, 1e-5) << c.d;
    EXPECT_NEAR(g.body_radius, c.body_radius, 1e-5) << c.d;
    EXPECT_NEAR(g.pointer_width, c.pointer_width, 1e-5) << c.d;
  }
}

// Screen y grows downward, so angles increase clockwise: -pi/2 is the top and 0.75 pi the lower
// left.
float angle_of(Vec2 p, Vec2 c) { return std::atan2(p.y - c.y, p.x - c.x); }

TEST(PaintKnob, ValueArcOrZeroTick) {
  constexpr float pi = std::numbers::pi_v<float>;
  constexpr float cx = 50, cy = 50, d = 56;
  struct Case {
    const char* what;
    float pos, zero;
    bool tick;
    // Arcs run from the lower position to the higher one, so below zero the value end comes first.
    // For a tick, to is not read.
    float from, to;  // arc ends (screen angles, atan2 range) or the tick's angle
    std::size_t points;
  } cases[] = {
      {"unipolar at its minimum: tick at the lower left", 0.0f, 0.0f, true, 0.75f * pi, 0.0f, 2},
      {"unipolar at its maximum: the whole track", 1.0f, 0.0f, false, 0.75f * pi, 0.25f * pi, 54},
      {"bipolar at 0: tick at the top", 0.5f, 0.5f, true, -0.5f * pi, 0.0f, 2},
      {"bipolar +6 of 24: top to the right", 0.625f, 0.5f, false, -0.5f * pi, -0.5f * pi + 0.1875f * pi, 8},
      {"bipolar -6 of 24: left of the top to the top", 0.375f, 0.5f, false, -0.5f * pi - 0.1875f * pi, -0.5f * pi, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintRecorder rec;
    PaintTarget target{nullptr, &rec, nullptr};
    Painter p(&target, {0, 0, 100, 100});
    paint_knob(p, cx, cy, d, c.pos, c.zero, Rgba::hex(0x4fb3c8), false);
    const auto& ops = rec.ops();
    ASSERT_EQ(ops.size(), 8u);
    EXPECT_EQ(ops[0].points.size(), 54u);  // back arc, 53 segments
    EXPECT_EQ(ops[0].stroke.width, 3.5f);
    EXPECT_EQ(ops[1].stroke.width, 2.5f);  // track
    // The tick and the value arc take the same place in the drawing order, so the indices of the
    // later operations hold in all cases.
    const DrawOp& mark = ops[2];
    ASSERT_EQ(mark.kind, DrawKind::Path);
    ASSERT_EQ(mark.points.size(), c.points);
    const Vec2 centre{cx, cy};
    if (c.tick) {
      EXPECT_EQ(mark.stroke.width, 1.5f);
      EXPECT_EQ(mark.stroke.colour, Rgba::hex(0x448b9b));  // accent 30 % toward #2a2e33
      EXPECT_NEAR(angle_of(mark.points[0], centre), c.from, 1e-4);
      // The tick crosses the arc's full width, from radius 24.0 to 27.5.
      EXPECT_NEAR((mark.points[0] - centre).length(), 25.75f - 1.75f, 1e-3);
      EXPECT_NEAR((mark.points[1] - centre).length(), 25.75f + 1.75f, 1e-3);
    } else {
      EXPECT_EQ(mark.stroke.colour, Rgba::hex(0x4fb3c8));
      EXPECT_NEAR(angle_of(mark.points.front(), centre), c.from, 1e-4);
      EXPECT_NEAR(angle_of(mark.points.back(), centre), c.to, 1e-4);
    }
    EXPECT_EQ(ops[3].fill, Rgba::premultiplied(0, 0, 0, 120));  // shadow
    EXPECT_EQ(ops[3].points[0], (Vec2{cx, cy + 1}));
    EXPECT_EQ(ops[4].radius, 21.5f);
    EXPECT_EQ(ops[6].radius, 18.5f);  // cap
    const DrawOp& pointer = ops[7];
    EXPECT_NEAR((pointer.points[0] - centre).length(), 0.34f * 21.5f, 1e-3);
    EXPECT_NEAR((pointer.points[1] - centre).length(), 21.5f, 1e-3);
  }
}

// The position differs from zero, so operation 2 is the value arc and not the tick. It is
// lightened from the accent: red 79 + 0.18 * 176 rounds to 111, which is 0x6f.
TEST(PaintKnob, ActiveColours) {
  PaintRecorder rec;
  PaintTarget target{nullptr, &rec, nullptr};
  Painter p(&target, {0, 0, 100, 100});
  paint_knob(p, 50, 50, 40, 0.7f, 0.0f, Rgba::hex(0x4fb3c8), true);
  const auto& ops = rec.ops();
  ASSERT_EQ(ops.size(), 8u);
  EXPECT_EQ(ops[2].stroke.colour, Rgba::hex(0x6fc1d2));  // 18 % toward white
  EXPECT_EQ(ops[4].fill, Rgba::hex(0x41464e));
  EXPECT_EQ(ops[6].fill, Rgba::hex(0x30343a));
  EXPECT_EQ(ops[7].stroke.colour, Rgba::hex(0xffffff));
}

}  // namespace
}  // namespace brovane
