// The multiband panel through the dispatcher and the fake editor: knob rows by width,
// the frequency axis and the crossover drag, the threshold scale and its drag, the band
// readouts, reduction and level bars, the spectra from the two signal lanes, and the
// panel without a tap or with too few lanes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dynamics_panel_bench.hpp"
#include "engine/devices/dynamics/multiband/multiband.hpp"
#include "panels/devices/dynamics/dynamics_scenes.hpp"
#include "panels/devices/dynamics/multiband_panel.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane::multiband_panel_test {
namespace {

using testing::DynBench;
using testing::one_gesture;
using testing::strokes;

constexpr Rgba kWhite = Rgba::hex(0xffffff);
constexpr Rgba kGr = Rgba::hex(0xe06a4a);
constexpr Rgba kGrey = Rgba::hex(0x6e757f);
constexpr Rect kGraph{12, 12, 1028, 512};  // at 1040 x 618

// Texts on the graph's header row (the band names and reductions).
std::vector<const DrawOp*> header_texts(const DynBench& b, std::string_view text) {
  std::vector<const DrawOp*> out;
  for (const DrawOp* op : b.painted().texts(text)) {
    if (std::fabs(op->rect.center().y - (kGraph.top + 10.0f)) < 1.0f) out.push_back(op);
  }
  return out;
}

TEST(MultibandPanel, KnobRowsByWidth) {
  const MultibandLayout wide = multiband_layout({0, 0, 780, 618}, 150, 3000);
  const MultibandLayout narrow = multiband_layout({0, 0, 779, 618}, 150, 3000);
  EXPECT_TRUE(wide.wide);
  EXPECT_FALSE(narrow.wide);
  for (const Rect& s : wide.strips) EXPECT_EQ(s.top, wide.strips[0].top);
  EXPECT_LT(wide.strips[0].right, wide.strips[1].left + 0.01f);
  EXPECT_EQ(narrow.strips[2].top, narrow.strips[0].bottom);
  EXPECT_EQ(narrow.strips[2].left, narrow.strips[0].left);
  // Drawn: nine band knobs and two shared ones either way.
  for (float w : {780.0f, 779.0f}) {
    DynBench b("multiband", {0, 0, w, 618});
    b.frames(2);
    EXPECT_EQ(b.count("THRESH"), 3u) << w;
    EXPECT_EQ(b.count("RELEASE"), 1u) << w;
  }
}

TEST(MultibandPanel, FrequencyAxisAndCrossoverDrag) {
  EXPECT_NEAR(multiband_x(kGraph, 150.0), 322.9f, 0.05f);
  EXPECT_NEAR(multiband_x(kGraph, 3000.0), 739.1f, 0.05f);
  for (double f : {16.0, 10.0, 0.0, -5.0}) EXPECT_EQ(multiband_x(kGraph, f), kGraph.left) << f;
  for (double f : {24000.0, 30000.0}) EXPECT_EQ(multiband_x(kGraph, f), kGraph.right) << f;
  // The high line stands at 1.5 x low where the high crossover is below that, as the
  // compressor splits; the rows cannot reach it, so it is checked on the geometry.
  EXPECT_EQ(multiband_high_crossover(500.0f, 600.0f), 750.0f);
  EXPECT_EQ(multiband_high_crossover(150.0f, 3000.0f), 3000.0f);
  EXPECT_EQ(multiband_layout(testing::kEditorPanel, 500, 600).high_x, multiband_x(kGraph, 750.0));

  DynBench b("multiband");
  const Vec2 at{multiband_x(kGraph, 150.0), 300.0f};
  b.hover(at);
  b.frame();
  EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeHorizontal);
  EXPECT_EQ(b.count("150 Hz"), 1u);
  b.editor.clear_events();
  b.drag(at, {at.x + 50.0f, at.y}, 4);
  b.frames(2);
  EXPECT_EQ(one_gesture(b, "low_freq"), 215.0);
  EXPECT_EQ(b.editor.get_param("high_freq"), 3000.0);
  EXPECT_EQ(b.count("215 Hz"), 1u);
}

TEST(MultibandPanel, ThresholdScaleAndDrag) {
  const ThresholdScale scale = multiband_threshold_scale(kGraph);
  EXPECT_FLOAT_EQ(scale.span / 60.0f, 454.0f / 60.0f);
  EXPECT_NEAR(scale.y(-20.0f), 193.33f, 0.01f);
  EXPECT_EQ(scale.y(-80.0f), scale.y(-60.0f));
  EXPECT_EQ(scale.y(10.0f), scale.y(0.0f));
  // No threshold handles where the scale has no span.
  EXPECT_FALSE(multiband_threshold_scale({0, 0, 100, 46}).usable());
  DynBench flat("multiband", {0, 0, 1040, 160});  // a graph 42 pt high
  flat.frames(2);
  EXPECT_EQ(flat.count("-20.0 dB"), 3u);  // the band knobs' values only

  DynBench b("multiband");
  const Vec2 at{531.0f, 193.33f};  // the mid band's line
  b.hover(at);
  b.frame();
  EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeVertical);
  EXPECT_EQ(strokes(b.painted(), 2.0f, kWhite).size(), 1u);
  b.editor.clear_events();
  b.drag(at, {at.x, at.y - 10.0f * scale.span / 60.0f}, 4);
  b.frames(2);
  EXPECT_NEAR(one_gesture(b, "mid_threshold_db"), -10.0, 1e-9);
  EXPECT_EQ(b.editor.get_param("low_threshold_db"), -20.0);
}

TEST(MultibandPanel, BandReadoutsAndBars) {
  EXPECT_EQ(multiband_reduction_text(0.0f), "0.0 dB");
  EXPECT_EQ(multiband_reduction_text(0.049f), "0.0 dB");
  EXPECT_EQ(multiband_reduction_text(0.05f), "-0.1 dB");
  EXPECT_EQ(multiband_reduction_text(std::nanf("")), "0.0 dB");
  struct Case {
    const char* what;
    float gr;
    const char* text;
    Rgba colour;
    float bar;  // height, 0 for none
  } cases[] = {
      {"0.05 dB: the number in grey", 0.05f, "-0.1 dB", kGrey, 0.05f / 24.0f * 250.0f},
      {"just over 0.05 dB in red", 0.06f, "-0.1 dB", kGr, 0.06f / 24.0f * 250.0f},
      {"0.04 dB: no bar under half a point", 0.04f, "0.0 dB", kGrey, 0.0f},
      {"12 dB: a quarter of the graph", 12.0f, "-12.0 dB", kGr, 125.0f},
      {"24 dB: half the graph", 24.0f, "-24.0 dB", kGr, 250.0f},
      {"more is held at half", 40.0f, "-40.0 dB", kGr, 250.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DynBench b("multiband");
    b.make_tap(6, 2, {0.0f}, {c.gr, 0.0f, 0.0f, -120.0f, -120.0f, -120.0f});
    b.frames(2);
    std::vector<const DrawOp*> t;  // the low band's
    for (const DrawOp* op : header_texts(b, c.text)) {
      if (std::fabs(op->rect.right - (multiband_x(kGraph, 150.0) - 8.0f)) < 0.5f) t.push_back(op);
    }
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->fill, c.colour);
    EXPECT_NEAR(t[0]->rect.right, multiband_x(kGraph, 150.0) - 8.0f, 0.5f);
    const auto bars = testing::filled_rects(b.painted(), at_alpha(kGr, 140));
    ASSERT_EQ(bars.size(), c.bar > 0.0f ? 1u : 0u);
    if (c.bar > 0.0f) {
      EXPECT_NEAR(bars[0]->rect.height(), c.bar, 1e-3f);
    }
  }
}

TEST(MultibandPanel, LevelBarsOnlyWhenLiveAndBrightAboveThreshold) {
  const Rgba low = kMultibandColours[0];
  struct Case {
    const char* what;
    float level;
    bool live;
    int bright, dim;
  } cases[] = {
      {"above its threshold", -10.0f, true, 1, 0},
      {"below it", -30.0f, true, 0, 1},
      {"at -60 or below: none", -60.0f, true, 0, 0},
      {"not live: none", -10.0f, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DynBench b("multiband");
    b.live = c.live;
    b.make_tap(6, 2, {0.0f}, {0.0f, 0.0f, 0.0f, c.level, -120.0f, -120.0f});
    b.frames(2);
    const auto bright = testing::filled_rects(b.painted(), at_alpha(low, 242));
    const auto dim = testing::filled_rects(b.painted(), at_alpha(low, 102));
    EXPECT_EQ(static_cast<int>(bright.size()), c.bright);
    EXPECT_EQ(static_cast<int>(dim.size()), c.dim);
    for (const auto* r : bright) EXPECT_NEAR(r->rect.top, multiband_threshold_scale(kGraph).y(c.level), 1e-3f);
  }
}

TEST(MultibandPanel, SpectraFromTheTwoSignalLanes) {
  EXPECT_EQ(multiband_spectrum_points(kGraph), 508u);
  EXPECT_EQ(multiband_spectrum_points({0, 0, 20, 10}), 64u);
  EXPECT_EQ(multiband_spectrum_points({0, 0, 5000, 10}), 640u);
  EXPECT_EQ(multiband_spectrum_points({0, 0, 0, 0}), 64u);

  auto spectrum_lines = [](const DynBench& b) {
    std::size_t n = 0;
    for (const DrawOp* op : b.painted().of_kind(DrawKind::Path)) n += op->stroke.width == 1.2f && op->points.size() == 508;
    return n;
  };
  DynBench b("multiband");
  b.tap = synthetic_dynamics_tap(b.editor);
  b.h.set_time_step(1.0 / 60.0);
  b.frames(30);
  EXPECT_EQ(spectrum_lines(b), 2u);
  EXPECT_TRUE(b.h.output().repaint);
  // The lanes stop: the spectra fall and keep asking for frames while they are above
  // the floor.
  b.h.set_time_step(0.1);
  b.frames(3);
  EXPECT_TRUE(b.h.output().repaint);

  // A tap without the signal lanes has no spectra and is never read past its end.
  DynBench few("multiband");
  few.make_tap(6, 0, {0.5f}, {3.0f, 0.0f, 0.0f, -10.0f, -10.0f, -10.0f});
  few.frames(2);
  EXPECT_EQ(spectrum_lines(few), 0u);
  EXPECT_EQ(header_texts(few, "-3.0 dB").size(), 1u);

  // No tap: no spectra, every band 0.0 dB, no level bars.
  DynBench none("multiband");
  none.frames(2);
  EXPECT_EQ(spectrum_lines(none), 0u);
  EXPECT_EQ(header_texts(none, "0.0 dB").size(), 3u);
  EXPECT_FALSE(none.h.output().repaint);
  for (Rgba c : kMultibandColours) EXPECT_TRUE(testing::filled_rects(none.painted(), at_alpha(c, 242)).empty());
}

}  // namespace
}  // namespace brovane::multiband_panel_test
