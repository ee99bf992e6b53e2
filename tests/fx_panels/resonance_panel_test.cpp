// The resonance suppressor's panel. At 1040 x 618 the graph card is (12, 12)..(850, 516)
// and its plot (12, 33)..(850, 516), 838 x 483 points; the side column is
// (858, 12)..(1028, 516), the bottom strip (12, 524)..(1028, 606) with 40-point knobs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/voice/resonance/resonance.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/voice/cut_curve_points.hpp"
#include "panels/devices/voice/resonance_controls.hpp"
#include "panels/devices/voice/resonance_cut_display.hpp"
#include "panels/devices/voice/resonance_graph.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "effect_panel_bench.hpp"

namespace brovane::resonance_panel_test {
namespace {

using testing::begin_of;
using testing::end_of;

constexpr Rect kGraph{12, 12, 850, 516};
// The plot keeps the card's left, right and bottom edges and starts 21 points below its top, so a
// cut of 0 dB lies at y 33 and larger cuts hang down from there.
constexpr Rect kPlot{12, 33, 850, 516};
// About 27.05 points per dB, so a 6 dB cut is drawn some 162.3 points below the plot's top. The
// 7.5 is 1.25 times the 6 dB depth; deeper settings stretch the range by the same factor.
constexpr float kPerDb = 483.0f * 0.42f / 7.5f;  // the cut scale at a depth of 6 dB and below

// A tap as the suppressor writes it: three long lanes, the top band at 24 kHz.
std::shared_ptr<MeterTap> suppressor_tap(bool active) {
  std::shared_ptr<MeterTap> tap = meter_tap_new(0, 3).tap;
  tap->set_level(kResonanceNyquistSlot, 24000.0f);
  // At 0 the graph treats the suppressor as not reporting, even though the lanes still hold their
  // last frames.
  tap->set_level(kResonanceRunningSlot, active ? 1.0f : 0.0f);
  return tap;
}

// Every band gets the same cut, so all points of the curve can be checked against a single y. A
// count below 128 leaves a partial frame at the end of the lane.
void push_frame(MeterTap& tap, float cut_db, std::size_t count = 128) {
  for (std::size_t i = 0; i < count; ++i) tap.lane(kResonanceBandLane).push(cut_db);
}

// The graph alone, drawn as the panel draws it at 1040 x 618.
struct GraphBench : testing::EffectBench {
  GraphBench() : EffectBench("resonance") {
    // The lambda reads the tap on each draw, so a test may assign or replace it after
    // construction. It also captures this, so the bench has to stay where it was built. cut_now
    // holds the value returned by the latest frame.
    draw = [this](EditorSurface& e, Ui& ui) { cut_now = resonance_graph(e, ui, kGraph, snapshot, state->view, tap.get()); };
  }
  // Recognises the curve by its 128 points and 1.6-point stroke. Two matches give null just as
  // none does, so a curve drawn twice fails the tests too. The tests fetch it again after each
  // frames() call.
  const DrawOp* cut_curve() const {
    const auto found = paths(128, 1.6f);
    return found.size() == 1 ? found[0] : nullptr;
  }
  // The depth line is told from the other paths by being dashed; the first dashed path is taken.
  const DrawOp* depth_line() const {
    for (const DrawOp* op : rec().of_kind(DrawKind::Path)) {
      if (op->dashed) return op;
    }
    return nullptr;
  }
  float cut_now = 0.0f;
};

TEST(CutCurvePoints, BandsOnTheLogAxis) {
  // The axis runs from x 0 to 300 over 20 Hz to 20 kHz, with 2 points per dB down from y 10. The 3
  // dB in band 0 therefore lands at 10 + 2 x 3 = 16.
  const CutCurveMap map{24000.0, 0.0f, 300.0f, 20.0, 20000.0, 2.0f, 10.0f};
  std::vector<float> values(128, 0.0f);
  values[0] = 3.0f;
  values[64] = NAN;
  values[127] = INFINITY;
  std::vector<Vec2> pts(128);
  ASSERT_EQ(cut_curve_points(values, map, pts), 128u);
  EXPECT_FLOAT_EQ(pts[0].x, 0.0f);  // band 0 at 20 Hz
  EXPECT_FLOAT_EQ(pts[0].y, 16.0f);
  EXPECT_NEAR(cut_band_hz(127, 128, 24000.0), 24000.0, 1e-6);
  // Points are not clamped to the axis: 24 kHz is 1200 times 20 Hz where the axis spans a factor
  // of 1000, which puts the last band at about x 307.9.
  EXPECT_NEAR(pts[127].x, 300.0f * std::log(1200.0) / std::log(1000.0), 1e-3f);  // past the axis end
  EXPECT_FLOAT_EQ(pts[64].y, 10.0f);  // not finite: 0
  EXPECT_FLOAT_EQ(pts[127].y, 10.0f);
  // A top frequency that is not a frequency puts every band at 20 Hz; an axis without a
  // span puts them at its left end.
  for (const CutCurveMap& m : {CutCurveMap{NAN, 5.0f, 300.0f, 20.0, 20000.0, 1.0f, 0.0f},
                               CutCurveMap{-1.0, 5.0f, 300.0f, 20.0, 20000.0, 1.0f, 0.0f},
                               CutCurveMap{24000.0, 5.0f, 300.0f, 20.0, 20.0, 1.0f, 0.0f}}) {
    ASSERT_EQ(cut_curve_points(values, m, pts), 128u);
    for (const Vec2& p : pts) EXPECT_FLOAT_EQ(p.x, 5.0f);
  }
  // The output span limits the result: 128 values into room for 3 points write and report 3.
  std::vector<Vec2> few(3);
  EXPECT_EQ(cut_curve_points(values, map, few), 3u);
}

TEST(ResonanceCutDisplay, BandsRiseFallAndSink) {
  struct Case {
    const char* what;
    float shown, target, dt, want;
  } cases[] = {
      {"rises 40 dt of the gap", 0.0f, 10.0f, 0.01f, 4.0f},
      {"a 25 ms frame reaches it", 2.0f, 10.0f, 0.025f, 10.0f},
      {"longer frames do not overshoot", 2.0f, 10.0f, 0.1f, 10.0f},
      {"falls 30 dB a second", 10.0f, 0.0f, 0.1f, 7.0f},
      {"never below the new cut", 10.0f, 9.5f, 0.1f, 9.5f},
      {"a cut that is not finite counts as 0", 1.0f, NAN, 0.1f, 0.0f},
  };
  for (const Case& c : cases) {
    // Rising adds min(1, 40 dt) of the gap: 0 + 10 x 0.4 = 4, and at 25 ms the factor is already
    // 1. Falling subtracts 30 dt and stops at the target: 10 - 3 = 7, but 9.5 when that is the new
    // cut.
    EXPECT_NEAR(resonance_follow_band(c.shown, c.target, c.dt), c.want, 1e-5f) << c.what;
  }
  // The argument is the number of values pushed so far and the result is 128 minus its remainder
  // by 128. Taken as an index into the last 256 values, 306 pushes leave 50 of an unfinished frame
  // at the end, so the complete frame occupies 78 to 205.
  EXPECT_EQ(resonance_frame_start(0), 128u);
  EXPECT_EQ(resonance_frame_start(256), 128u);
  EXPECT_EQ(resonance_frame_start(306), 78u);
}

TEST(ResonanceGraph, NewestCompleteFrameIsShown) {
  GraphBench b;
  b.tap = suppressor_tap(true);
  // Differs from the 6 dB in the lane on purpose: the returned cut has to come from this slot, not
  // from the bands.
  b.tap->set_level(kResonanceCutSlot, 5.5f);
  push_frame(*b.tap, 3.0f);
  push_frame(*b.tap, 6.0f);
  push_frame(*b.tap, 9.0f, 50);  // a frame still being written
  b.h.set_time_step(0.025);
  // Two frames are needed. The first still steps by 1/60 s and covers two thirds of the gap,
  // reaching 4 dB; the second steps by 25 ms and closes the rest to 6 dB.
  b.frames(2);
  const DrawOp* curve = b.cut_curve();
  ASSERT_NE(curve, nullptr);
  for (const Vec2& p : curve->points) ASSERT_NEAR(p.y, kPlot.top + 6.0f * kPerDb, 1e-3f);
  EXPECT_NEAR(curve->points.front().x, kPlot.left, 1e-3f);
  EXPECT_FLOAT_EQ(b.cut_now, 5.5f);
  EXPECT_EQ(curve->stroke.colour, kResonanceCut);

  // The suppressor stops reporting: the bands sink at 30 dB a second and the cut now is 0.
  // (A time step set now holds from the frame after next.)
  b.tap->set_level(kResonanceRunningSlot, 0.0f);
  b.h.set_time_step(0.1);
  // This frame still uses the 25 ms step, so the bands sink by 0.75 dB to 5.25. The next one uses
  // 0.1 s and sinks 3 dB to 2.25, and the third would pass 0 and stops there.
  b.frames(1);
  curve = b.cut_curve();
  ASSERT_NE(curve, nullptr);
  EXPECT_NEAR(curve->points[40].y, kPlot.top + 5.25f * kPerDb, 1e-3f);
  EXPECT_FLOAT_EQ(b.cut_now, 0.0f);
  b.frames(1);
  ASSERT_NE(b.cut_curve(), nullptr);
  EXPECT_NEAR(b.cut_curve()->points[40].y, kPlot.top + 2.25f * kPerDb, 1e-3f);
  b.frames(1);
  EXPECT_EQ(b.cut_curve(), nullptr);  // 0 dB: no curve
  EXPECT_NE(b.depth_line(), nullptr);  // the depth line stays
}

TEST(ResonanceGraph, SteadyFramesKeepTheirCutStorage) {
  GraphBench b;
  b.tap = suppressor_tap(true);
  WidgetId id;
  b.draw = [&](EditorSurface& e, Ui& ui) {
    // The id must be made inside the draw call, from the same name and scope as the graph uses, or
    // the lookup below finds no display.
    id = ui.make_id("res_scr", b.snapshot.scope);
    resonance_graph(e, ui, kGraph, b.snapshot, b.state->view, b.tap.get());
  };
  push_frame(*b.tap, 2.0f);
  b.frames(1);
  // The display exists in the context's memory only once the graph has been drawn, hence the frame
  // before this lookup.
  const ResonanceCutDisplay* first = b.h.context().memory().get<ResonanceCutDisplay>(id);
  ASSERT_NE(first, nullptr);
  const float* window = first->window.data();
  for (int i = 0; i < 3; ++i) {
    // A fresh frame with a new cut each time makes the graph take in new data. An unchanged object
    // and data pointer then show that the window was refilled in place rather than reallocated.
    push_frame(*b.tap, 3.0f + static_cast<float>(i));
    b.frames(1);
    ASSERT_EQ(b.h.context().memory().get<ResonanceCutDisplay>(id), first);
    EXPECT_EQ(first->window.data(), window);
  }
}

TEST(ResonanceGraph, CutScaleAndTopFrequency) {
  struct Case {
    const char* what;
    double depth;
    float top_slot;  // the top band's frequency as the tap holds it
    float per_db;
    double top_hz;
  } cases[] = {
      {"depth 6", 6.0, 24000.0f, kPerDb, 24000.0},
      {"below 6 keeps 7.5 dB over 42 %", 3.0, 24000.0f, kPerDb, 24000.0},
      {"depth 12", 12.0, 24000.0f, 483.0f * 0.42f / 15.0f, 24000.0},
      {"top under 1 kHz", 6.0, 300.0f, kPerDb, 1000.0},
      {"top not finite counts as absent", 6.0, NAN, kPerDb, 1000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphBench b;
    b.editor.set_value("depth_db", c.depth);
    b.tap = suppressor_tap(true);
    b.tap->set_level(kResonanceNyquistSlot, c.top_slot);
    push_frame(*b.tap, 2.0f);
    // With 0.05 s the factor 40 dt is 2 and is capped at 1, so the second frame lands exactly on
    // the 2 dB cut.
    b.h.set_time_step(0.05);
    b.frames(2);  // the first frame's step is 1/60 s: 40 x dt short of the cut
    const DrawOp* curve = b.cut_curve();
    ASSERT_NE(curve, nullptr);
    EXPECT_NEAR(curve->points[0].y, kPlot.top + 2.0f * c.per_db, 1e-3f);
    EXPECT_NEAR(curve->points[127].x, resonance_plot_x(kPlot, c.top_hz), 1e-3f);
    const DrawOp* depth = b.depth_line();
    ASSERT_NE(depth, nullptr);
    // At depth 12 the line sits at the same y as at depth 6, since the scale halves; at depth 3 it
    // moves up to about y 114.
    EXPECT_NEAR(depth->points[0].y, kPlot.top + static_cast<float>(c.depth) * c.per_db, 1e-3f);
    testing::expect_finite(b.rec());
  }
}

TEST(ResonanceGraph, NothingOfTheTapWithoutOne) {
  GraphBench b;
  b.frames(2);
  EXPECT_EQ(b.cut_curve(), nullptr);
  // The depth line goes away along with the curve when there is no tap, unlike the case of a tap
  // that has stopped running. The focus handles and their labels do not depend on the tap.
  EXPECT_EQ(b.depth_line(), nullptr);
  EXPECT_TRUE(b.paths(419, 1.0f).empty());
  EXPECT_EQ(b.rec().texts("LOW 200 HZ").size(), 1u);
  EXPECT_FLOAT_EQ(b.cut_now, 0.0f);
}

TEST(ResonanceGraph, SpectraOfInputAndOutput) {
  struct Case {
    const char* what;
    float amplitude;
    std::size_t curves;
  } cases[] = {{"a tone in both lanes", 0.3f, 2}, {"silence draws none", 0.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphBench b;
    b.tap = suppressor_tap(true);
    for (std::size_t lane : {kResonanceInputLane, kResonanceOutputLane}) {
      // Both lanes get the same tone, so the two spectra are told apart by stroke width, 1.0 for
      // the input and 1.4 for the output, and by colour.
      for (std::size_t n = 0; n < 8192; ++n) b.tap->lane(lane).push(testing::sine(997.0, n, c.amplitude));
    }
    b.frames(3);
    const auto in = b.paths(419, 1.0f);  // floor(838 / 2) points
    const auto out = b.paths(419, 1.4f);
    EXPECT_EQ(in.size() + out.size(), c.curves);
    if (c.curves == 2) {
      EXPECT_EQ(in[0]->stroke.colour, at_alpha(kResonanceIn, 153));
      EXPECT_EQ(out[0]->stroke.colour, at_alpha(kResonanceOut, 242));
    }
  }
  // One point per 2 points of width, held within 64 to 560: 20 would give 10 and 5000 would give
  // 2500. A width that is not finite gets the minimum.
  EXPECT_EQ(resonance_spectrum_points(20.0f), 64u);
  EXPECT_EQ(resonance_spectrum_points(5000.0f), 560u);
  EXPECT_EQ(resonance_spectrum_points(NAN), 64u);
}

TEST(ResonanceGraph, FocusHandlesSitAndDrag) {
  // On the log axis 200 Hz is one of three decades above 20 Hz, so it lies a third of the way
  // across: 12 + 838 / 3 = 291.3.
  EXPECT_NEAR(resonance_plot_x(kPlot, 200.0), 291.3f, 0.05f);
  EXPECT_NEAR(resonance_plot_x(kPlot, 16000.0), 822.9f, 0.05f);
  for (bool shift : {false, true}) {
    SCOPED_TRACE(shift);
    GraphBench b;
    b.frames(1);
    const DrawOp* low = b.rec().texts("LOW 200 HZ").at(0);
    // LOW's label starts 5 points right of its line and HIGH's ends 5 points left of its own, so
    // both lie inside the kept range.
    EXPECT_NEAR(low->rect.left, 291.33f + 5.0f, 0.5f);
    const DrawOp* high = b.rec().texts("HIGH 16.0 KHZ").at(0);
    EXPECT_NEAR(high->rect.right, 822.9f - 5.0f, 0.5f);
    b.hover({291.33f, 300.0f});
    b.frame();
    EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeHorizontal);
    EXPECT_EQ(b.paths(2, 2.0f).size(), 1u);  // the hovered line: white, 2 points wide
    b.editor.clear_events();
    b.h.set_shift(shift);  // no fine mode
    // 279.3 points is a third of the plot's width, one decade, so 200 Hz becomes 2000 Hz. The same
    // distance with shift held must give the same value.
    b.drag({291.33f, 300.0f}, {291.33f + 279.3f, 300.0f}, 4);
    b.frames(2);
    const std::size_t k = b.index("low_hz");
    const auto& ev = b.editor.events();
    // At least a begin, one value and an end; the count of values in between depends on the drag's
    // steps and is left open.
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.front(), begin_of(k));
    EXPECT_EQ(ev.back(), end_of(k));
    for (const auto& e : ev) EXPECT_EQ(e.param_index, k);
    EXPECT_NEAR(b.editor.get_param("low_hz"), 2000.0, 2.0);
    EXPECT_EQ(b.editor.get_param("high_hz"), 16000.0);
  }
}

TEST(ResonanceGraph, CrossedFocusKeepsEachHandlesOwnValue) {
  GraphBench b;
  b.editor.set_value("low_hz", 5000.0);
  b.editor.set_value("high_hz", 500.0);
  b.frames(1);
  // The edges of the range are the smaller and the larger of the two values, about x 402.5 and
  // 681.8, whichever parameter holds them.
  const float x500 = resonance_plot_x(kPlot, 500.0), x5000 = resonance_plot_x(kPlot, 5000.0);
  // Shaded outside 500..5000 Hz.
  const Rgba shade = Rgba::premultiplied(0, 0, 0, 90);
  std::vector<Rect> shaded;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
    if (op->fill == shade) shaded.push_back(op->rect);
  }
  ASSERT_EQ(shaded.size(), 2u);
  EXPECT_NEAR(shaded[0].right, x500, 1e-3f);
  EXPECT_NEAR(shaded[1].left, x5000, 1e-3f);
  // LOW sits at the lower edge with its own label; dragging it moves low_hz.
  EXPECT_NEAR(b.rec().texts("LOW 5.00 KHZ").at(0)->rect.left, x500 + 5.0f, 0.5f);
  EXPECT_NEAR(b.rec().texts("HIGH 500 HZ").at(0)->rect.right, x5000 - 5.0f, 0.5f);
  b.editor.clear_events();
  b.drag({x500, 300.0f}, {x500 + 20.0f, 300.0f}, 2);
  b.frames(1);
  ASSERT_FALSE(b.editor.events().empty());
  for (const auto& e : b.editor.events()) EXPECT_EQ(e.param_index, b.index("low_hz"));
  // The drag works as an offset from the parameter's own value: 20 points multiply it by about
  // 1.18, from 5000 to about 5900 Hz. Reading the pointer's position as a frequency would give
  // about 590 Hz and fail here.
  EXPECT_GT(b.editor.get_param("low_hz"), 5000.0);
}

TEST(ResonanceControls, Texts) {
  struct Rate {
    double rate;
    const char* text;
  } rates[] = {{96000.0, "LATENCY 21 MS \u00b7 COMPENSATED"},
               {44100.0, "LATENCY 23 MS \u00b7 COMPENSATED"},
               {60000.0, "LATENCY 17 MS \u00b7 COMPENSATED"},
               {NAN, "LATENCY 21 MS \u00b7 COMPENSATED"}};
  // 96 kHz and 44.1 kHz round to 21 and 23 ms, so the latency in samples is not the same at both
  // rates. A rate that is not finite shows the 21 ms of 48 kHz.
  for (const Rate& r : rates) EXPECT_EQ(resonance_latency_text(r.rate), r.text) << r.rate;
  struct Cut {
    float db;
    const char* text;
  } cuts[] = {{0.0f, "0.0 dB"}, {0.04f, "0.0 dB"}, {3.26f, "-3.3 dB"}, {NAN, "0.0 dB"}};
  // The minus sign depends on the rounded figure: 0.04 shows as plain "0.0 dB", not "-0.0 dB".
  for (const Cut& c : cuts) EXPECT_EQ(resonance_cut_text(c.db), c.text) << c.db;
}

}  // namespace
}  // namespace brovane::resonance_panel_test

namespace brovane::resonance_panel_test {
namespace {

using testing::EffectBench;

// Every colour an op paints with.
std::vector<Rgba> colours_of(const PaintRecorder& rec) {
  // Gathers fill, stroke and mesh vertex colours without asking which of them the op uses. That
  // suits a check that a colour is absent; finding one here does not prove it was visible.
  std::vector<Rgba> out;
  for (const DrawOp& op : rec.ops()) {
    out.push_back(op.fill);
    out.push_back(op.stroke.colour);
    for (const MeshVertex& v : op.vertices) out.push_back(v.colour);
  }
  return out;
}

// Replaces the bench's tap with a running one that has the same cut in the slot and in all bands,
// plus a tone in both spectrum lanes. It must be called before the frames that are to show it; NAN
// is allowed as the cut.
void fill_cut_tap(EffectBench& b, float band_cut) {
  b.tap = suppressor_tap(true);
  b.tap->set_level(kResonanceCutSlot, band_cut);
  push_frame(*b.tap, band_cut);
  for (std::size_t lane : {kResonanceInputLane, kResonanceOutputLane}) {
    for (std::size_t n = 0; n < 4096; ++n) b.tap->lane(lane).push(testing::sine(997.0, n, 0.3f));
  }
}

TEST(ResonancePanel, HeaderSideAndBottomTexts) {
  struct Case {
    const char* what;
    Rect panel;
    double delta;
    double rate;
    const char* title;
    const char* latency;
  } cases[] = {
      {"wide", testing::kDefaultPanel, 0.0, 48000.0, "SPECTRUM \u00b7 WHAT IS CUT", "LATENCY 21 MS \u00b7 COMPENSATED"},
      {"delta", testing::kDefaultPanel, 1.0, 96000.0, "SPECTRUM \u00b7 LISTENING TO WHAT IS REMOVED",
       "LATENCY 21 MS \u00b7 COMPENSATED"},
      {"delta, narrow: the short title", {0, 0, 330, 300}, 1.0, 44100.0, "DELTA", "LATENCY 23 MS \u00b7 COMPENSATED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("resonance", c.panel);
    b.editor.set_value("delta", c.delta);
    b.sample_rate = c.rate;
    fill_cut_tap(b, 3.26f);
    b.frames(2);
    const std::string title = c.title;
    // The short title has the same text as the delta switch, which is why the count differs for
    // it.
    EXPECT_EQ(b.rec().texts(title).size(), title == "DELTA" ? 2u : 1u);  // and the switch's label
    EXPECT_EQ(b.rec().texts(c.latency).size(), 1u);
  }
  EffectBench b("resonance");
  fill_cut_tap(b, 3.26f);
  b.frames(2);
  const DrawOp* cut = b.text("-3.3 dB");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->fill, kResonanceCut);
  EXPECT_NEAR(cut->rect.right, 1028.0f - 12.0f, 0.5f);
  EXPECT_NE(b.text("DEPTH"), nullptr);
  EXPECT_EQ(b.rec().texts("6.0 dB").size(), 1u);  // the hero knob's value
  // The cut meter: 3.26 of the 6 dB depth.
  std::vector<const DrawOp*> bars;
  // The cut colour is used for other rectangles as well; the height of 8 points picks out the
  // meter's bar.
  for (const DrawOp* op : b.rects_filled(kResonanceCut)) {
    if (op->rect.height() == 8.0f) bars.push_back(op);
  }
  ASSERT_EQ(bars.size(), 1u);
  // The track is the 170-point side column less 12 points on each side, 146 in all, so 3.26 of 6
  // dB fills about 79.3 points.
  EXPECT_NEAR(bars[0]->rect.width(), 3.26f / 6.0f * (170.0f - 24.0f), 1e-3f);
  EXPECT_EQ(bars[0]->rect.top, 516.0f - 30.0f);
}

TEST(ResonancePanel, CutCaptionClearsTheValue) {
  for (const Rect& r : {testing::kDefaultPanel, Rect{0, 0, 700, 420}}) {
    SCOPED_TRACE(r.right);
    EffectBench b("resonance", r);
    fill_cut_tap(b, 12.5f);
    b.frames(1);
    const DrawOp* value = b.text("-12.5 dB");
    ASSERT_NE(value, nullptr);
    const auto caption = b.rec().texts("CUTTING NOW");
    // A narrower panel may leave the caption out, so its presence is required only at the default
    // size. Where it is drawn, it has to end 8 points before the value, with half a point of
    // slack.
    if (r.right > 1000.0f) EXPECT_EQ(caption.size(), 1u);
    for (const DrawOp* op : caption) EXPECT_LE(op->rect.right + 8.0f, value->rect.left + 0.5f);
  }
}

TEST(ResonancePanel, StereoSegmentWritesOneChange) {
  EffectBench b("resonance");
  b.frames(1);
  // Segments of 55 points from x 22, centred on the control row at y 524 + 8 + 20 + 1.
  b.click({22.0f + 55.0f * 2.5f, 553.0f});
  const std::size_t k = b.index("stereo");
  testing::expect_events(b.editor.events(), {begin_of(k), testing::value_of(k, 2.0), end_of(k)});
}

TEST(ResonancePanel, GreyFlagDimsCutAndAccent) {
  EffectBench b("resonance");
  b.snapshot.dimmed = true;
  fill_cut_tap(b, 4.0f);
  b.frames(2);
  // Makes sure the curve was drawn at all; otherwise the search for forbidden colours below would
  // pass on an empty graph.
  ASSERT_NE(b.paths(128, 1.6f).size(), 0u);
  for (Rgba c : colours_of(b.rec())) {
    ASSERT_FALSE(c == kResonanceCut || c == kResonanceAccent || c == at_alpha(kResonanceCut, 153) ||
                 c == at_alpha(kResonanceCut, 140));
  }
  // The greyed panel still shows the reading, and only its colour changes.
  EXPECT_EQ(b.text("-4.0 dB")->fill, Rgba::hex(0x6e757f));
}

TEST(ResonancePanel, EverySizeWithAndWithoutATap) {
  const Rect sizes[] = {{0, 0, 0, 0}, {0, 0, 40, 30}, {0, 0, 300, 120}, {0, 0, 779, 420}, {0, 0, 1600, 900}};
  for (const Rect& r : sizes) {
    // 0 runs without a tap, 1 with a 5 dB cut, 2 with NAN in the bands and in the cut and top
    // frequency slots; the spectrum lanes keep their finite tone.
    for (int tap = 0; tap < 3; ++tap) {
      SCOPED_TRACE(::testing::Message() << r.right << " x " << r.bottom << " tap " << tap);
      EffectBench b("resonance", r);
      if (tap > 0) fill_cut_tap(b, tap == 1 ? 5.0f : NAN);
      if (tap == 2) {
        for (std::size_t i : {kResonanceCutSlot, kResonanceNyquistSlot}) b.tap->set_level(i, NAN);
      }
      b.hover({r.right * 0.3f, r.bottom * 0.5f});
      b.frames(2);
      testing::expect_finite(b.rec());
      // A panel without area must record no drawing at all, not just finite coordinates.
      if (r.right == 0.0f) EXPECT_TRUE(b.rec().ops().empty());
    }
  }
}

}  // namespace
}  // namespace brovane::resonance_panel_test
