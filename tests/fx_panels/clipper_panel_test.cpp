// The clipper panel through the panel table: the clipping curve (from the clipper's own
// knee), what dragging the ceiling line writes, the held input level and its dot, the
// delta tag, the latency note, the curve cache, and the meter over a real run of the
// clipper.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/clipper/clipper_kernels.hpp"
#include "engine/devices/dynamics/clipper/clipper_processor.hpp"
#include "panels/devices/dynamics/clipper_panel.hpp"
#include "tests/fx_panels/classic_bench.hpp"

namespace brovane {
namespace {

using testing::ClassicBench;

constexpr Rgba kWhite = Rgba::hex(0xffffff);

// Computed once for the editor's panel and shared by the tests below, so it holds only for benches
// left at that size; a test that changes the panel needs a layout of its own.
const Rect& plot() {
  static const Rect q = clipper_layout(testing::kEditorPanel).plot;
  return q;
}

// Finds the curve by its point count and 2 point stroke, so other paths such as the ceiling line
// don't match. Null when no such path was painted, which callers must check before reading points.
const DrawOp* curve_of(const ClassicBench& b) {
  for (const DrawOp* op : b.painted().of_kind(DrawKind::Path)) {
    if (op->points.size() == kClipCurvePoints && op->stroke.width == 2.0f) return op;
  }
  return nullptr;
}

// Returns every match rather than the first, so a test can require exactly one dot or none.
std::vector<const DrawOp*> dots(const ClassicBench& b) {
  std::vector<const DrawOp*> out;
  for (const DrawOp* op : b.painted().of_kind(DrawKind::Circle)) {
    if (op->radius == 4.0f && op->fill == kWhite) out.push_back(op);
  }
  return out;
}

// The plot spans amplitudes 0 to 2 over these 408 points, so one unit of amplitude is 204 points.
// The drag test's expected values rest on that scale.
TEST(ClipperPanel, PlotAtTheEditorsSize) {
  EXPECT_EQ(clipper_layout(testing::kEditorPanel).curve_box, (Rect{176, 72, 176 + 0.45f * 688, 512}));
  EXPECT_EQ(plot().height(), 408.0f);
  EXPECT_EQ(plot().top, 96.0f);
}

// Works the knee out again from its formula and compares it with the painted points, with hard
// (shape 0), fully soft (shape 1) and in-between cases.
TEST(ClipperPanel, CurveIsTheClippersKneeNeverAboveTheCeiling) {
  struct Case {
    double shape;
    double ceiling_db;
  } cases[] = {{0.0, -1.0}, {1.0, -1.0}, {0.3, -6.0}, {1.0, -24.0}, {0.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("shape " + std::to_string(c.shape) + " ceiling " + std::to_string(c.ceiling_db));
    ClassicBench b("clipper");
    b.editor.set_value("shape", c.shape);
    b.editor.set_value("ceiling_db", c.ceiling_db);
    b.frames(2);
    const DrawOp* curve = curve_of(b);
    ASSERT_NE(curve, nullptr);
    const float ceil = static_cast<float>(std::pow(10.0, c.ceiling_db / 20.0));
    const Rect& q = plot();
    for (std::size_t i = 0; i < kClipCurvePoints; ++i) {
      // Inputs are linear amplitudes from 0 in steps of 0.0125, not decibels.
      const float x = 2.0f * static_cast<float>(i) / 160.0f;
      float want = std::min(x, ceil);
      // A shape of 0 makes k zero and the division below invalid, so the hard clip is the plain
      // minimum above. Otherwise the curve is straight up to e and bends by tanh towards the
      // ceiling: for -6 dB and shape 0.3, ceil is 0.501, k 0.150 and e 0.351, so an input of 1
      // gives about 0.501.
      if (c.shape > 0.0) {
        const float k = ceil * static_cast<float>(c.shape);
        const float e = ceil - k;
        want = x <= e ? x : e + k * std::tanh((x - e) / k);
      }
      EXPECT_NEAR(curve->points[i].x, clip_plot_x(q, x), 1e-3f) << i;
      EXPECT_NEAR(curve->points[i].y, clip_plot_y(q, want), 2e-3f) << i;
      // Screen y grows downward, so a point at or below the ceiling has the larger y.
      EXPECT_GE(curve->points[i].y, clip_plot_y(q, ceil) - 1e-4f) << i;  // never above c
      // The formula above is compared within a tolerance, but the clipper's own function must
      // match exactly, because the panel is expected to draw from that same function.
      EXPECT_EQ(curve->points[i].y, clip_plot_y(q, clipper_kernels::clip_value(x, ceil, static_cast<float>(c.shape))));
    }
  }
}

TEST(ClipperPanel, CeilingLineDragWritesOneGesture) {
  // The line's height at the default ceiling of -1 dB, amplitude 0.8913. The pointer has to start
  // on it for the drag to take hold.
  const float y = clip_plot_y(plot(), static_cast<float>(std::pow(10.0, -1.0 / 20.0)));
  struct Case {
    const char* what;
    float dy;
    bool shift;
    // Result in dB, in steps of 0.1. For the first case 0.695 is -3.16 dB, which becomes -3.2.
    // With Shift the 40 points count as 10, so 0.8913 - 20/408 = 0.842, or -1.49 dB, which becomes
    // -1.5.
    double want;
  } cases[] = {
      {"40 points down: 0.8913 - 80/408 = 0.695", 40.0f, false, -3.2},
      {"with Shift a quarter", 40.0f, true, -1.5},
      {"far down: the floor 0.063", 300.0f, false, -24.0},
      {"far up: the range's top", -150.0f, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassicBench b("clipper");
    b.hover({330.0f, y});
    b.frames(1);
    EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeVertical);
    // Cleared after the hover, so the gesture check sees only what the drag writes.
    b.editor.clear_events();
    b.h.set_shift(c.shift);
    b.drag({330.0f, y}, {330.0f, y + c.dy}, 4);
    b.frames(2);
    testing::expect_one_gesture(b.editor.events(), b.index("ceiling_db"));
    EXPECT_NEAR(b.editor.get_param("ceiling_db"), c.want, 1e-9);
  }
}

TEST(ClipperPanel, HeldLevelRisesAtOnceAndFallsTwelvePercentAFrame) {
  EXPECT_EQ(clipper_held_level(0.2f, 0.9f), 0.9f);
  EXPECT_FLOAT_EQ(clipper_held_level(1.0f, 0.0f), 0.88f);
  EXPECT_FLOAT_EQ(clipper_held_level(0.88f, 0.0f), 0.7744f);
  // The fall is 12 percent of the gap to the readout, not of the level itself: 1.0 - 0.12 * 0.5 =
  // 0.94.
  EXPECT_FLOAT_EQ(clipper_held_level(1.0f, 0.5f), 0.94f);
  // Readouts and memory that are not finite count as 0: the dot comes back.
  EXPECT_EQ(clipper_held_level(0.5f, NAN), clipper_held_level(0.5f, 0.0f));
  EXPECT_EQ(clipper_held_level(0.5f, INFINITY), clipper_held_level(0.5f, 0.0f));
  EXPECT_EQ(clipper_held_level(NAN, 0.7f), 0.7f);
  EXPECT_EQ(clipper_held_level(INFINITY, 0.0f), 0.0f);

  // Through the panel: up to the readout, then down with a repaint asked each frame.
  ClassicBench b("clipper");
  // Slot 1 is the input peak that the held level follows; slot 0 feeds the reduction meter.
  b.fill_tap({0.0f, 1.0f});
  b.frames(1);
  EXPECT_EQ(b.held(), 1.0f);
  b.set_readout(1, 0.0f);
  std::vector<float> seen;
  for (int i = 0; i < 2; ++i) {
    b.frames(1);
    seen.push_back(b.held());
    EXPECT_TRUE(b.h.output().repaint);
  }
  EXPECT_FLOAT_EQ(seen[0], 0.88f);
  EXPECT_FLOAT_EQ(seen[1], 0.7744f);
  // It comes to rest at 0 and stops asking.
  b.frames(120);
  // Decay alone would leave 0.88^122, about 1.7e-7, after these frames. An exact 0 therefore needs
  // small levels to be cut off, which is also what lets the repaint requests end.
  EXPECT_EQ(b.held(), 0.0f);
  b.frames(1);
  EXPECT_FALSE(b.h.output().repaint);

  // A NaN left in the memory is cleared on the next frame.
  b.state->view.display[kClipperHeldSlot] = NAN;
  b.set_readout(1, 0.5f);
  b.frames(1);
  EXPECT_EQ(b.held(), 0.5f);
}

TEST(ClipperPanel, DotShowsTheHeldLevelOnTheCurve) {
  const Rect& q = plot();
  const float ceil = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
  struct Case {
    const char* what;
    float peak;
    bool live;
    bool dimmed;
    bool dot;
    float x;
  } cases[] = {
      {"at full scale", 1.0f, true, false, true, 1.0f},
      {"above +6 dB: at the right edge", 3.0f, true, false, true, 2.0f},
      {"below 0.003: none", 0.002f, true, false, false, 0.0f},
      {"not live", 1.0f, false, false, false, 0.0f},
      {"grey", 1.0f, true, true, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassicBench b("clipper");
    b.fill_tap({2.0f, c.peak});
    b.live = c.live;
    b.snapshot.dimmed = c.dimmed;
    b.frames(2);
    const auto d = dots(b);
    ASSERT_EQ(d.size(), c.dot ? 1u : 0u);
    if (!c.dot) {
      // The 0.002 case is live and may hold its small level, so only the cases that are not live
      // or grey must hold exactly 0.
      if (!c.live || c.dimmed) {
        EXPECT_EQ(b.held(), 0.0f);  // nothing is held when not live
      }
      continue;
    }
    // Uses the default ceiling and a shape of 0.3. An input of 1.0 comes out at about 0.861, so
    // the dot sits on the bend, below the ceiling line.
    const float o = clipper_kernels::clip_value(c.x, ceil, 0.3f);
    EXPECT_NEAR(d[0]->points[0].x, clip_plot_x(q, c.x), 1e-3f);
    EXPECT_NEAR(d[0]->points[0].y, clip_plot_y(q, o), 1e-3f);
  }
  // Not live after a peak: no dot, the held level decays.
  ClassicBench b("clipper");
  b.fill_tap({2.0f, 1.0f});
  b.frames(1);
  // The tap still reads 1.0 here, yet the panel must treat the readout as 0. The dot goes at once,
  // while the level falls by one step.
  b.live = false;
  b.frames(1);
  EXPECT_TRUE(dots(b).empty());
  EXPECT_FLOAT_EQ(b.held(), 0.88f);
}

TEST(ClipperPanel, DeltaTagAndLatencyNote) {
  for (double delta : {0.0, 1.0}) {
    ClassicBench b("clipper");
    b.editor.set_value("delta", delta);
    b.frames(2);
    EXPECT_EQ(b.count("LISTENING TO WHAT IS CLIPPED"), delta > 0.5 ? 1u : 0u);
  }
  // The latency is 48 samples at each rate and only the milliseconds change: 48 / 44100 s is 1.09
  // ms, shown as 1.1.
  struct Case {
    double rate;
    const char* text;
  } cases[] = {{48000.0, "1.0 ms \u00b7 48 smp"}, {44100.0, "1.1 ms \u00b7 48 smp"}, {96000.0, "0.5 ms \u00b7 48 smp"}};
  for (const Case& c : cases) {
    ClassicBench b("clipper", testing::kEditorPanel, c.rate);
    b.frames(2);
    EXPECT_EQ(b.count(c.text), 1u) << c.rate;
    EXPECT_EQ(b.count("4X OVERSAMPLED"), 1u);
  }
  // The shape knob's text: "30 %" by default, "hard" and "soft" at the ends.
  for (const auto& [shape, text] : {std::pair{0.3, "30 %"}, std::pair{0.0, "hard"}, std::pair{1.0, "soft"}}) {
    ClassicBench b("clipper");
    b.editor.set_value("shape", shape);
    b.frames(2);
    EXPECT_EQ(b.count(text), 1u) << text;
  }
}

TEST(ClipperPanel, CurvePointsAreRebuiltOnlyWhenTheirKeyChanges) {
  ClassicBench b("clipper");
  b.frames(1);
  // The counter lives outside the bench, so other tests may already have raised it. Only
  // differences from this value mean anything.
  const std::uint64_t first = clip_curve_builds();
  b.frames(3);
  EXPECT_EQ(clip_curve_builds(), first);
  b.editor.set_value("ceiling_db", -3.0);
  b.frames(2);
  EXPECT_EQ(clip_curve_builds(), first + 1);
  b.editor.set_value("shape", 0.8);
  b.frames(2);
  EXPECT_EQ(clip_curve_builds(), first + 2);
  b.editor.set_value("input_db", 6.0);  // not part of the curve
  b.frames(2);
  EXPECT_EQ(clip_curve_builds(), first + 2);
  // The draw callback reads the panel rectangle on each frame, so this takes effect at the next
  // one. The narrower panel changes the plot, which is part of the key.
  b.panel = {0, 0, 1000, 618};
  b.frames(2);
  EXPECT_EQ(clip_curve_builds(), first + 3);
}

// A 0 dBFS square through the clipper at a -6 dB ceiling: the meter shows the 6 dB it
// clips off and the dot sits at full scale.
TEST(ClipperPanel, MeterOverARealRun) {
  ClipperProcessor clipper;
  clipper.prepare(48000.0f, 256);
  ParamMap params;
  for (const ParamSpec& row : find_builtin_spec("clipper")->params) params[std::string(row.id)] = row.default_value;
  params["ceiling_db"] = -6.0;
  clipper.set_params(params);
  std::vector<float> l(256), r(256);
  for (int block = 0; block < 60; ++block) {
    // The sample count runs on across blocks, giving a steady square that flips every 2400
    // samples. The buffers are filled again each time because process is handed them writable.
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = ((block * 256 + i) / 2400) % 2 == 0 ? 1.0f : -1.0f;
    clipper.process(l.data(), r.data(), 256, ProcessContext{});
  }
  ClassicBench b("clipper");
  // The ceiling text and curve come from the editor's parameter while the meter and dot come from
  // the processor's tap, so the ceiling has to be set on both sides.
  b.editor.set_value("ceiling_db", -6.0);
  b.tap = clipper.meter_tap();
  b.frames(2);
  EXPECT_EQ(b.meter_readout(), "-6.0 dB");
  EXPECT_EQ(b.count("ceiling -6.0 dB"), 1u);
  const auto d = dots(b);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NEAR(d[0]->points[0].x, clip_plot_x(plot(), 1.0f), 1e-3f);
}

}  // namespace
}  // namespace brovane
