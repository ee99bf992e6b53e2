// The half-time panel. At 1040 x 618 the main card is (12, 12)..(850, 516), the graph
// (12, 12)..(850, 478) with its plot (46, 41)..(840, 462), 794 x 421 points; the pattern
// cells run from y 486 to 516, 96.75 points apart from x 76; the side column is
// (858, 12)..(1028, 516).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/voice/halftime/halftime.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"
#include "panels/devices/voice/halftime_graph.hpp"
#include "panels/devices/voice/halftime_read_curve.hpp"
#include "panels/devices/voice/halftime_side.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "effect_panel_bench.hpp"

namespace brovane::halftime_panel_test {
namespace {

using testing::begin_of;
using testing::end_of;
using testing::value_of;

// These rectangles must match what the panel lays out at its default size. The offline test draws
// the whole panel and compares it with kPlot and cell_centre(), so a layout change has to be
// carried over here too.
constexpr Rect kCard{12, 12, 850, 516};
constexpr Rect kGraph{12, 12, 850, 478};
constexpr Rect kPlot{46, 41, 840, 462};
constexpr Rect kSide{858, 12, 1028, 516};
constexpr Rgba kAccent = Rgba::hex(0xe3a545);

// A point well inside cell k rather than its exact middle: cell 1 gives (218.75, 500). Callers use
// it for clicks, hovers and contains() checks, so it only has to stay off the gaps between the
// cells.
Vec2 cell_centre(std::size_t k) { return {76.0f + 96.75f * static_cast<float>(k) + 46.0f, 500.0f}; }

// A tap as the effect writes it: two short lanes and the six readouts.
std::shared_ptr<MeterTap> halftime_tap(std::initializer_list<float> readouts) {
  // The values go to slots 0 upwards in the order progress, read position, window, activity,
  // seconds, capped. Slots past the end of a shorter list are not written.
  std::shared_ptr<MeterTap> tap = meter_tap_new(2, 0).tap;
  // The rate in lane values a second. The level strip's length follows from it: 120 x 2 s x
  // progress 0.25 makes 60 lines.
  tap->lane_rate.store(120.0f);
  std::size_t i = 0;
  for (float v : readouts) tap->set_level(i++, v);
  return tap;
}

// The graph, the pattern strip and the side column, drawn as the panel draws them.
struct HalftimeBench : testing::EffectBench {
  // Draws the three parts straight into the fixed rectangles. The lambda reads the editor, live
  // and tap anew on each frame, so a test may change them between frames. It holds this, so a
  // bench must stay where it was built.
  HalftimeBench() : EffectBench("halftime") {
    draw = [this](EditorSurface& e, Ui& ui) {
      HalftimeGraphView v;
      v.mode = halftime_mode(e.get_param("mode"));
      v.slice = halftime_slice_fraction(e.get_param("slice_beats"), e.get_param("length_beats"));
      // Fixed text, whatever length_beats says: tests on this bench that set another length must
      // not expect the label to follow.
      v.length_text = "1 bar";
      v.live = live;
      v.readouts = halftime_readouts(tap.get());
      v.tap = tap.get();
      // Made from the same name and scope as the graph's strip, so that a test can find the
      // strip's buffer in the context's memory after a frame.
      strip_id = ui.make_id("ht_scr", snapshot.scope);
      halftime_graph(ui, kGraph, snapshot, v);
      halftime_pattern_strip(e, ui, kCard, kGraph, snapshot, v);
      halftime_side(e, ui, kSide, snapshot, {v.mode, "1 bar", "1/16", live, v.readouts.acting(), kAccent});
    };
  }
  // The vertical grid lines, told from the horizontal ones by their equal x. Both edges count, so
  // n columns give n + 1 lines.
  std::vector<const DrawOp*> columns() const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : paths(2, 1.0f)) {
      const bool grid = op->stroke.colour == fx_colour::kStrongGrid || op->stroke.colour == fx_colour::kWeakGrid;
      if (grid && op->points[0].x == op->points[1].x) out.push_back(op);
    }
    return out;
  }
  std::vector<const DrawOp*> circles(float radius) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Circle)) {
      if (op->radius == radius) out.push_back(op);
    }
    return out;
  }
  WidgetId strip_id;
};

float plot_y(float floor, float v) { return halftime_plot_y(kPlot, floor, v); }

TEST(HalftimeReadCurve, ModesSlicesAndScale) {
  using M = HalftimeMode;
  // s is the slice as a fraction of the window, t the time in the window and r the place read,
  // both 0 to 1 over the window. Half-time reads t / 2. Stutter reads t mod s: 0.3 mod 0.125 =
  // 0.05. Reverse runs back from each slice's start: at t 0.3 with s 0.25 it is 0.05 into the
  // slice that starts at 0.25, so it reads 0.2, and in the first slice it falls below 0.
  struct Case {
    M mode;
    float s, t, r;
  } cases[] = {
      {M::Halftime, 0.25f, 0.5f, 0.25f},   {M::Halftime, 0.25f, 1.0f, 0.5f},
      {M::Stutter, 0.125f, 0.3f, 0.05f},   {M::Stutter, 0.25f, 0.25f, 0.0f},
      {M::Reverse, 0.25f, 0.3f, 0.2f},     {M::Reverse, 0.25f, 0.1f, -0.1f},
      {M::TapeStop, 0.25f, 1.0f, 0.4f},    {M::TapeStop, 0.25f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(halftime_read(c.mode, c.s, c.t), c.r, 1e-6f) << static_cast<int>(c.mode) << " t " << c.t;
  }
  EXPECT_FLOAT_EQ(halftime_slice_fraction(0.5, 4.0), 0.125f);
  EXPECT_FLOAT_EQ(halftime_slice_fraction(2.0, 0.25), 1.0f);  // a slice longer than the window
  // 0.0001 / 8 would be 0.0000125; the fraction is held at 0.005 or more, which keeps the number
  // of slices finite.
  EXPECT_FLOAT_EQ(halftime_slice_fraction(0.0001, 8.0), 0.005f);
  EXPECT_FLOAT_EQ(halftime_slice_fraction(NAN, 4.0), 1.0f);
  // Only reverse needs room below 0: its floor is -s, but no lower than -0.5.
  EXPECT_FLOAT_EQ(halftime_read_floor(M::Reverse, 0.75f), -0.5f);
  EXPECT_FLOAT_EQ(halftime_read_floor(M::Reverse, 0.125f), -0.125f);
  EXPECT_FLOAT_EQ(halftime_read_floor(M::Stutter, 0.75f), 0.0f);
  EXPECT_EQ(halftime_grid_columns(M::Stutter, 0.125f), 8u);
  // 1 / 0.005 would be 200 columns; the count stops at 64.
  EXPECT_EQ(halftime_grid_columns(M::Reverse, 0.005f), 64u);
  EXPECT_EQ(halftime_grid_columns(M::Stutter, 1.0f), 1u);
  EXPECT_EQ(halftime_grid_columns(M::TapeStop, 0.125f), 4u);
  // Values outside the modes go to the nearest one. NaN needs its own answer, since converting it
  // to an integer is undefined.
  EXPECT_EQ(halftime_mode(7.0), M::TapeStop);
  EXPECT_EQ(halftime_mode(-2.0), M::Halftime);
  EXPECT_EQ(halftime_mode(NAN), M::Halftime);
}

TEST(HalftimeGraph, StutterDrawsASawPerSlice) {
  HalftimeBench b;
  b.editor.set_value("mode", 1.0);
  b.editor.set_value("length_beats", 4.0);
  b.editor.set_value("slice_beats", 0.5);
  b.frames(1);
  EXPECT_EQ(b.columns().size(), 9u);  // 8 columns
  // The curve's pieces are picked out by their 2.2 stroke width; the 0 leaves the number of points
  // open. Each slice has to be a path of its own, or the jump back to 0 would be drawn as a line.
  const auto pieces = b.paths(0, 2.2f);
  ASSERT_EQ(pieces.size(), 8u);
  for (const DrawOp* piece : pieces) {
    EXPECT_NEAR(piece->points.front().y, plot_y(0.0f, 0.0f), 1e-3f);  // every slice restarts at the start
    // The last point lies just before the slice's end, where the read is a little short of 0.125,
    // hence the tolerance of 2% of the plot's height.
    EXPECT_NEAR(piece->points.back().y, plot_y(0.0f, 0.125f), 0.02f * kPlot.height());
  }
  EXPECT_NEAR(pieces[1]->points.front().x, kPlot.left + kPlot.width() / 8.0f, 0.5f);
}

TEST(HalftimeGraph, ReverseScaleReachesBelowTheStart) {
  struct Case {
    double slice;
    float floor;
  } cases[] = {{3.0, -0.5f}, {0.5, -0.125f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slice);
    HalftimeBench b;
    b.editor.set_value("mode", 2.0);
    b.editor.set_value("length_beats", 4.0);
    b.editor.set_value("slice_beats", c.slice);
    b.frames(1);
    const DrawOp* start = b.rec().texts("start").at(0);
    EXPECT_NEAR(start->rect.center().y, plot_y(c.floor, 0.0f), 0.5f);
    EXPECT_NEAR(plot_y(c.floor, c.floor), kPlot.bottom, 1e-3f);
    // The slice's own reverse read reaches -s; the scale stops at -0.5.
    float lowest = 0.0f;
    for (const DrawOp* piece : b.paths(0, 2.2f)) {
      // Screen y grows downwards, so the lowest read is the largest y.
      for (const Vec2& p : piece->points) lowest = std::max(lowest, p.y);
    }
    // The curve's last point in the first slice is 1/240 of the window before its end, because the
    // end itself already belongs to the next slice. For 0.5 of 4 beats that is -0.125 + 0.0042 =
    // -0.1208.
    EXPECT_NEAR(lowest, plot_y(c.floor, -static_cast<float>(c.slice / 4.0) + 1.0f / 240.0f), 0.5f);
  }
}

TEST(HalftimeGraph, PlayheadFollowsTheReadouts) {
  struct Case {
    const char* what;
    std::vector<float> readouts;  // progress, read, window, activity, seconds, capped
    bool live;
    float x;
    float dot_radius;  // 0: no playhead at all
    float dot_y;
    // The cell expected to be outlined, 0 to 7; 9 stands for none.
    std::size_t playing;
    const char* state;
    std::size_t strip;  // level lines: 120 values a second x seconds x progress, at least one
  } cases[] = {
      {"acting: the read point", {0.25f, 0.1f, 2.0f, 0.5f, 2.0f, 0.0f}, true, 46.0f + 198.5f, 5.0f,
       plot_y(0.0f, 0.1f), 2, "AFFECTING NOW", 60},
      {"passing: the small dot at the progress", {0.5f, 0.1f, 3.0f, 0.0f, 2.0f, 0.0f}, true, 46.0f + 397.0f, 3.5f,
       plot_y(0.0f, 0.5f), 3, "PASSING THROUGH", 120},
      {"readouts not finite count as 0", {NAN, NAN, NAN, NAN, INFINITY, NAN}, true, 46.0f, 3.5f,
       plot_y(0.0f, 0.0f), 0, "PASSING THROUGH", 1},
      {"stopped: no playhead", {0.5f, 0.1f, 3.0f, 0.5f, 2.0f, 0.0f}, false, 0.0f, 0.0f, 0.0f, 9, "STOPPED", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HalftimeBench b;
    b.tap = halftime_tap({});
    // The readouts are in a vector, which cannot be passed as an initializer_list, so they are set
    // slot by slot on a tap made without them.
    for (std::size_t i = 0; i < c.readouts.size(); ++i) b.tap->set_level(i, c.readouts[i]);
    // More values than the longest strip expected here (120), so the count comes from rate,
    // seconds and progress and not from how full the lane is.
    for (int i = 0; i < 400; ++i) b.tap->lane(0).push(0.5f);
    b.live = c.live;
    b.frames(1);
    EXPECT_EQ(b.rec().texts(c.state).size(), 1u);
    // White at 60% opacity, premultiplied (153 / 255 = 0.6). The colour is what tells the playhead
    // from the grid lines, which are also two-point paths of width 1.
    const Rgba head = Rgba::premultiplied(153, 153, 153, 153);
    std::vector<const DrawOp*> heads;
    for (const DrawOp* op : b.paths(2, 1.0f)) {
      if (op->stroke.colour == head) heads.push_back(op);
    }
    std::size_t strip = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      strip += op->stroke.colour == Rgba::premultiplied(50, 50, 60, 114) ? 1 : 0;
    }
    std::size_t outlined = 9;
    for (std::size_t k = 0; k < 8; ++k) {
      for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
        // The 1.5 stroke is the mark of the playing window's cell.
        if (op->stroke.width == 1.5f && op->rect.contains(cell_centre(k))) outlined = k;
      }
    }
    EXPECT_EQ(outlined, c.playing);
    testing::expect_finite(b.rec());
    if (c.dot_radius == 0.0f) {
      EXPECT_TRUE(heads.empty());
      EXPECT_EQ(strip, 0u);
      EXPECT_TRUE(b.circles(5.0f).empty() && b.circles(3.5f).empty());
      continue;
    }
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_NEAR(heads[0]->points[0].x, c.x, 1e-3f);
    EXPECT_EQ(heads[0]->points[0].y, kPlot.top);
    const auto dots = b.circles(c.dot_radius);
    ASSERT_FALSE(dots.empty());
    EXPECT_NEAR(dots[0]->points[0].x, c.x, 1e-3f);
    EXPECT_NEAR(dots[0]->points[0].y, c.dot_y, 1e-3f);
    EXPECT_EQ(strip, c.strip);
  }
}

TEST(HalftimeGraph, StripCountSaturates) {
  EXPECT_EQ(halftime_strip_count(120.0f, 2.0f, 0.5f), 120u);
  // 120 x 0.05 x 0.5 = 3.
  EXPECT_EQ(halftime_strip_count(120.0f, 0.0f, 0.5f), 3u);  // the window counts as 0.05 s at least
  // The product overflows a float to infinity and still has to end at the cap.
  EXPECT_EQ(halftime_strip_count(1e30f, 1e30f, 1.0f), 1023u);
  EXPECT_EQ(halftime_strip_count(NAN, 2.0f, 0.5f), 1u);
  EXPECT_EQ(halftime_strip_count(120.0f, INFINITY, 0.0f), 1u);  // 0 x infinity
  EXPECT_EQ(halftime_strip_count(-120.0f, 2.0f, 0.5f), 1u);

  // The strip's buffer is kept from frame to frame and never grows past its first size.
  HalftimeBench b;
  // Progress 0.1 of 8 s needs only 96 values, while the later frames need 480, 960 and 192. A
  // buffer sized to its first use would have to move when it reaches 480, and the data pointer
  // would change.
  b.tap = halftime_tap({0.1f, 0.0f, 0.0f, 0.0f, 8.0f, 0.0f});
  for (int i = 0; i < 1024; ++i) b.tap->lane(0).push(0.5f);
  b.frames(1);
  const auto* first = b.h.context().memory().get<HalftimeStripBuffer>(b.strip_id);
  ASSERT_NE(first, nullptr);
  const float* data = first->values.data();
  for (float p : {0.5f, 1.0f, 0.2f}) {
    b.tap->set_level(kHalftimeWindowPosSlot, p);
    b.frames(1);
    EXPECT_EQ(b.h.context().memory().get<HalftimeStripBuffer>(b.strip_id)->values.data(), data);
  }
}

TEST(HalftimeGraph, CappedWindowNote) {
  // Both runs report a 10 s window, so the note has to follow the capped readout and not the
  // length.
  for (float capped : {0.0f, 1.0f}) {
    HalftimeBench b;
    b.tap = halftime_tap({0.5f, 0.0f, 0.0f, 0.0f, 10.0f, capped});
    b.frames(1);
    EXPECT_EQ(b.rec().texts("WINDOW CAPPED AT 10 S").size(), capped > 0.5f ? 1u : 0u);
  }
}

TEST(HalftimePattern, CellsShowAndSwitchTheBits) {
  HalftimeBench b;
  // 5 is binary 101: bits 0 and 2 are set, so cells 0 and 2 are lit.
  b.editor.set_value("pattern", 5.0);
  b.tap = halftime_tap({0.5f, 0.0f, 7.0f, 0.0f, 2.0f, 0.0f});
  b.frames(1);
  const Rgba lit = mix_colour(Rgba::hex(0x2a2e33), kAccent, 0.38f);
  std::vector<std::size_t> lit_cells;
  for (std::size_t k = 0; k < 8; ++k) {
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
      if (op->fill == lit && op->rect.contains(cell_centre(k))) lit_cells.push_back(k);
    }
  }
  EXPECT_EQ(lit_cells, (std::vector<std::size_t>{0, 2}));
  b.editor.clear_events();
  b.click(cell_centre(1));
  const std::size_t k = b.index("pattern");
  // The click flips bit 1 alone: 5 + 2 = 7, written as one begin, value, end gesture.
  testing::expect_events(b.editor.events(), {begin_of(k), value_of(k, 7.0), end_of(k)});
  b.hover(cell_centre(3));
  b.frame();
  ASSERT_TRUE(b.h.output().tooltip.has_value());
  // The tooltip counts windows from 1, so cell 3 is window 4.
  EXPECT_EQ(*b.h.output().tooltip, "Window 4 of every 8 (1 bar each): click to switch the effect on or off there");
}

TEST(HalftimeSide, ModeButtonsWriteOnlyAChange) {
  HalftimeBench b;
  b.editor.set_value("mode", 2.0);
  b.frames(1);
  const float hb = halftime_mode_button_height(kSide.height());
  EXPECT_FLOAT_EQ(hb, 44.0f);
  // Buttons start 22 points below the column's top with gaps of 6. With a height of 44, button 2
  // is centred at y 156 and button 3 at 206.
  auto button = [&](std::size_t k) { return Vec2{kSide.center().x, kSide.top + 22.0f + k * (hb + 6.0f) + hb / 2}; };
  EXPECT_EQ(b.rec().texts("SLICE").size(), 1u);
  EXPECT_EQ(b.rec().texts("1/16").size(), 1u);
  b.editor.clear_events();
  b.click(button(2));  // lit
  EXPECT_TRUE(b.editor.events().empty());
  b.click(button(3));
  const std::size_t k = b.index("mode");
  testing::expect_events(b.editor.events(), {begin_of(k), value_of(k, 3.0), end_of(k)});
  b.frames(1);
  EXPECT_EQ(b.rec().texts("TO A STOP").size(), 1u);
  // 20 is the least height, for a column too short for the buttons and for a NaN height alike.
  EXPECT_EQ(halftime_mode_button_height(60.0f), 20.0f);
  EXPECT_EQ(halftime_mode_button_height(NAN), 20.0f);
}

}  // namespace
}  // namespace brovane::halftime_panel_test

namespace brovane::halftime_panel_test {
namespace {

using testing::EffectBench;

TEST(HalftimePanel, SliceKnobOnlyForSlicedModes) {
  struct Case {
    double mode;
    bool knob;
  } cases[] = {{0.0, false}, {1.0, true}, {2.0, true}, {3.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EffectBench b("halftime");
    b.editor.set_value("mode", c.mode);
    b.frames(1);
    // The em dash takes the place of the slice knob's value in the modes that do not cut the
    // window into slices.
    EXPECT_EQ(b.rec().texts("\u2014").size(), c.knob ? 0u : 1u);
    EXPECT_EQ(b.rec().texts("1/16").size(), c.knob ? 2u : 0u);  // the knob's value and the side's SLICE
    EXPECT_EQ(b.rec().texts("1 bar").size(), 3u);  // the plot's end, the side's WINDOW, the knob
    EXPECT_EQ(b.rec().texts("ON THE BEAT \u00b7 NO LATENCY").size(), 1u);
  }
}

TEST(HalftimePanel, SideRowsOnlyWhereTheyClearTheStateLine) {
  for (const Rect& r : {testing::kDefaultPanel, Rect{0, 0, 700, 420}}) {
    SCOPED_TRACE(r.right);
    EffectBench b("halftime", r);
    b.frames(1);
    // No tap is set, and the state line then reads as not acting.
    const DrawOp* state = b.text("PASSING THROUGH");
    ASSERT_NE(state, nullptr);
    const auto speed = b.rec().texts("HALF");
    EXPECT_EQ(speed.size(), r.right > 1000.0f ? 1u : 0u);
    for (const DrawOp* op : speed) EXPECT_LT(op->rect.bottom, state->rect.top);
  }
}

TEST(HalftimePanel, StoppedAndGrey) {
  EffectBench b("halftime");
  b.live = false;
  b.snapshot.dimmed = true;
  b.tap = halftime_tap({0.5f, 0.2f, 1.0f, 0.5f, 2.0f, 1.0f});
  // All eight bits are set, and the tap reports an acting, capped window, so as much as possible
  // that could use the accent colour is asked for before checking that none of it appears.
  b.editor.set_value("pattern", 255.0);
  b.frames(2);
  EXPECT_EQ(b.rec().texts("STOPPED").size(), 1u);
  for (const DrawOp& op : b.rec().ops()) {
    ASSERT_FALSE(op.fill == kAccent || op.stroke.colour == kAccent) << static_cast<int>(op.kind);
  }
}

TEST(HalftimePanel, EverySizeWithAndWithoutATap) {
  const Rect sizes[] = {{0, 0, 0, 0}, {0, 0, 40, 30}, {0, 0, 300, 120}, {0, 0, 779, 420}, {0, 0, 1600, 900}};
  for (const Rect& r : sizes) {
    // 0 is no tap, 1 ordinary readouts, 2 readouts and lane values that are not finite.
    for (int tap = 0; tap < 3; ++tap) {
      SCOPED_TRACE(::testing::Message() << r.right << " x " << r.bottom << " tap " << tap);
      EffectBench b("halftime", r);
      if (tap == 1) b.tap = halftime_tap({0.7f, 0.3f, 5.0f, 0.5f, 2.0f, 1.0f});
      if (tap == 2) b.tap = halftime_tap({NAN, INFINITY, NAN, NAN, NAN, NAN});
      if (b.tap) {
        for (int i = 0; i < 300; ++i) b.tap->lane(0).push(tap == 2 ? NAN : 0.3f);
      }
      // Reverse is the mode whose scale depends on the slice and reaches below 0, so it puts the
      // most arithmetic through the tiny sizes.
      b.editor.set_value("mode", 2.0);
      b.hover({r.right * 0.3f, r.bottom * 0.5f});
      b.frames(2);
      testing::expect_finite(b.rec());
      if (r.right == 0.0f) EXPECT_TRUE(b.rec().ops().empty());
    }
  }
}

}  // namespace
}  // namespace brovane::halftime_panel_test

namespace brovane::halftime_panel_test {
namespace {

// The effect run offline on a running transport at 120 BPM: after each length the
// panel's playhead sits at the progress the processor reports, its read point at the
// read position, and the playing window's cell is the one it reports.
TEST(HalftimeOffline, PlayheadFollowsTheProcessor) {
  std::unique_ptr<Processor> proc = create_builtin_processor("halftime");
  ASSERT_NE(proc, nullptr);
  proc->prepare(48000.0f, 512);
  ParamMap params;
  // Each parameter gets its default first, so only the length differs from a fresh device; the
  // override has to come after this loop.
  for (const ParamSpec& row : find_builtin_spec("halftime")->params) params[std::string(row.id)] = row.default_value;
  params["length_beats"] = 1.0;  // half a second a window
  proc->set_params(params);
  std::vector<float> l(512), r(512);
  // Carries on across all three runs, so that the transport position and the sine's phase never
  // jump.
  std::uint64_t frame = 0;
  float last_progress = -1.0f;
  // A window is 24000 frames. The runs end at 10240, 18944 and 34304 frames: twice in window 0,
  // then in window 1, each time at another progress.
  for (std::size_t blocks : {20u, 17u, 30u}) {
    for (std::size_t b = 0; b < blocks; ++b, frame += 512) {
      for (std::size_t i = 0; i < 512; ++i) l[i] = r[i] = testing::sine(220.0, frame + i, 0.5f);
      ProcessContext ctx;
      ctx.playing = true;
      ctx.position = frame;
      proc->process(l.data(), r.data(), 512, ctx);
    }
    testing::EffectBench bench("halftime");
    // The bench's editor and the processor hold separate values, so the length is set on both.
    bench.editor.set_value("length_beats", 1.0);
    // The processor's own tap, not a copy. Nothing is processed while the frame is drawn, so the
    // levels read below are those the panel drew.
    bench.tap = proc->meter_tap();
    bench.frames(1);
    const MeterTap& tap = *bench.tap;
    const float p = tap.level(kHalftimeWindowPosSlot);
    EXPECT_NE(p, last_progress);
    last_progress = p;
    const Rgba head = Rgba::premultiplied(153, 153, 153, 153);
    std::vector<const DrawOp*> heads;
    for (const DrawOp* op : bench.paths(2, 1.0f)) {
      if (op->stroke.colour == head) heads.push_back(op);
    }
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_NEAR(heads[0]->points[0].x, kPlot.left + p * kPlot.width(), 1e-3f);
    // The 5-point dot at the read position is drawn only while the effect acts, so the wet level
    // has to be clearly up before looking for it.
    ASSERT_GT(tap.level(kHalftimeWetSlot), 0.02f);
    const float read = std::clamp(tap.level(kHalftimeHeadSlot), 0.0f, 1.0f);
    std::vector<const DrawOp*> dots;
    for (const DrawOp* op : bench.rec().of_kind(DrawKind::Circle)) {
      if (op->radius == 5.0f) dots.push_back(op);
    }
    ASSERT_FALSE(dots.empty());
    // The mode is left at its default, whose scale starts at 0, hence the floor of 0.
    EXPECT_NEAR(dots[0]->points[0].y, halftime_plot_y(kPlot, 0.0f, read), 1e-3f);
    const auto window = static_cast<std::size_t>(tap.level(kHalftimeStepSlot));
    bool outlined = false;
    for (const DrawOp* op : bench.rec().of_kind(DrawKind::Rect)) {
      outlined = outlined || (op->stroke.width == 1.5f && op->rect.contains(cell_centre(window)));
    }
    EXPECT_TRUE(outlined) << "window " << window;
  }
}

}  // namespace
}  // namespace brovane::halftime_panel_test
