// The de-esser panel: where the split line sits and what dragging it writes, the
// caption that flips to the line's left, the detector scale against the threshold, the
// reduction bar's full scale and the two spectra from the tap's lanes. Panel 1040 x 618:
// the spectrum area is (12, 12)..(986, 512), 974 wide; the detector scale runs from y 34
// to 496; the reduction bar's track from y 28 to 494.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "effect_panel_bench.hpp"
#include "panels/devices/dynamics/deesser_panel.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {
namespace {

using testing::begin_of;
using testing::EffectBench;
using testing::end_of;

constexpr Rect kSpectrum{12, 12, 986, 512};
constexpr float kScaleTop = 34.0f, kScaleBottom = 496.0f;

// A linear congruential generator with a fixed seed, so each call returns the same sequence and
// the curves do not change from run to run. The top 24 bits of the state fit a float exactly;
// dividing by 2^23 and subtracting 1 maps them to -1 up to just under 1, before the amplitude
// scales them. Amplitude 0 gives silence.
std::vector<float> noise(std::size_t n, float amplitude) {
  std::vector<float> out(n);
  std::uint32_t s = 12345;
  for (float& v : out) {
    s = s * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  }
  return out;
}

TEST(DeesserPanel, SplitLineOnTheLogAxis) {
  const Rect area{0, 0, 400, 100};
  // The expected positions fit a logarithmic axis from 200 Hz to 22 kHz: ln(6000 / 200) / ln(22000
  // / 200) = 3.401 / 4.700 = 0.7236, and 0.7236 x 400 = 289.4. In the panel's own area the same
  // fraction gives 12 + 0.7236 x 974 = 716.8, the x the drag test grabs.
  EXPECT_NEAR(deesser_split_x(area, 6000.0), 289.4f, 0.05f);
  EXPECT_NEAR(deesser_split_x(area, 2000.0), 195.9f, 0.05f);
  EXPECT_NEAR(deesser_split_x(area, 12000.0), 348.4f, 0.05f);
  EXPECT_NEAR(deesser_split_x(kSpectrum, 6000.0), 716.8f, 0.05f);
  // The bin count is half the width, held between 64 and 560: 500 gives 250, while 1121 and 3000
  // both stop at 560. A width that is not a number must land on the lower limit rather than reach
  // an integer conversion.
  for (const auto& [w, n] : std::vector<std::pair<float, std::size_t>>{
           {0.0f, 64}, {127.0f, 64}, {500.0f, 250}, {1121.0f, 560}, {3000.0f, 560}, {NAN, 64}}) {
    EXPECT_EQ(deesser_bins(w), n) << w;
  }
}

TEST(DeesserPanel, DraggingTheSplitWritesOneGestureOfFreq) {
  // Both passes expect the same final frequency, so holding shift must not turn this drag into a
  // finer one.
  for (bool shift : {false, true}) {
    SCOPED_TRACE(shift);
    EffectBench b("deesser");
    b.h.move_to({716.8f, 300.0f});
    b.frames(2);
    EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeHorizontal);
    // At rest the line is the accent at 1.5 px; hovered it is white at 2.
    EXPECT_EQ(b.paths(2, 2.0f).size(), 1u);
    // Drop whatever was logged before the drag, so that the first event checked below is the
    // gesture's begin.
    b.editor.clear_events();
    b.h.set_shift(shift);
    b.drag({716.8f, 300.0f}, {616.8f, 300.0f}, 4);
    b.frames(2);
    const std::size_t k = b.index("freq");
    const auto& ev = b.editor.events();
    // A begin, at least one value and an end. This must be an assertion, because front() and
    // back() on an empty list are undefined.
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.front(), begin_of(k));
    EXPECT_EQ(ev.back(), end_of(k));
    for (std::size_t i = 1; i + 1 < ev.size(); ++i) EXPECT_EQ(ev[i].param_index, k);
    // The pointer ends at x 616.8, which is (616.8 - 12) / 974 = 0.621 of the axis, or about 3704
    // Hz. The tolerance of 1e-9 therefore also requires the written value to be rounded to 3700.
    EXPECT_NEAR(b.editor.get_param("freq"), 3700.0, 1e-9);
  }
  EffectBench away("deesser");
  away.h.move_to({300.0f, 300.0f});
  away.frames(2);
  EXPECT_EQ(away.h.output().cursor, CursorShape::Default);
}

TEST(DeesserPanel, CaptionFlipsLeftNearTheEdge) {
  struct Case {
    double freq;
    const char* text;
    bool right_of_line;
  } cases[] = {{6000.0, "SIBILANCE ABOVE 6.00 kHz", true}, {12000.0, "SIBILANCE ABOVE 12.0 kHz", false}};
  for (const Case& c : cases) {
    EffectBench b("deesser");
    b.editor.set_value("freq", c.freq);
    b.frames(1);
    const DrawOp* t = b.text(c.text);
    ASSERT_NE(t, nullptr);
    // At 12 kHz the line is at about 860, leaving some 126 points to the area's right edge at 986,
    // so the caption moves to the left. The gap differs by side: 18 points on the right, 8 on the
    // left.
    const float xf = deesser_split_x(kSpectrum, c.freq);
    if (c.right_of_line) {
      EXPECT_NEAR(t->rect.left, xf + 18.0f, 0.5f);
    } else {
      EXPECT_NEAR(t->rect.right, xf - 8.0f, 0.5f);
    }
  }
}

TEST(DeesserPanel, DetectorScaleAgainstTheThreshold) {
  const Rgba dim = with_alpha(kDeesserAccent, 0.45f);
  struct Case {
    const char* what;
    float level;
    float height;  // < 0: no bar
    // The scale covers -72 to 0 dB over 462 points, so -30 dB is 42 / 72 of it, or 269.5 points.
    // Levels above 0 are clamped to the full height, and the bright colour needs a level strictly
    // above the default threshold of -30 dB.
    bool bright;
  } cases[] = {
      {"-80 dB: no bar", -80.0f, -1.0f, false},
      {"0 dB fills the scale", 0.0f, kScaleBottom - kScaleTop, true},
      {"+6 dB too", 6.0f, kScaleBottom - kScaleTop, true},
      {"equal to the threshold: dim", -30.0f, (42.0f / 72.0f) * (kScaleBottom - kScaleTop), false},
      {"above it: bright", -20.0f, (52.0f / 72.0f) * (kScaleBottom - kScaleTop), true},
      {"NaN: no bar", NAN, -1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("deesser");
    b.new_tap(4, {0.0f, c.level});
    b.frames(1);
    std::vector<const DrawOp*> bars;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
      // Colour alone could match other accent rectangles, so the bar is also recognised by its
      // width of 6 points.
      if ((op->fill == kDeesserAccent || op->fill == dim) && op->rect.width() == 6.0f) bars.push_back(op);
    }
    if (c.height < 0.0f) {
      EXPECT_TRUE(bars.empty());
      continue;
    }
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->fill, c.bright ? kDeesserAccent : dim);
    EXPECT_EQ(bars[0]->rect.bottom, kScaleBottom);
    EXPECT_NEAR(bars[0]->rect.height(), c.height, 1e-3f);
  }
  // The threshold marker and its text.
  EffectBench b("deesser");
  b.new_tap(4, {0.0f, -80.0f});
  b.frames(1);
  EXPECT_EQ(b.rec().texts("-30.0 dB").size(), 2u);  // the marker's and the knob's
}

TEST(DeesserPanel, ReductionBarFullScale) {
  // The bar fills reduction / max(amount, 6) of its 464 pt span.
  struct Case {
    double amount;
    float reduction;
    // An amount of 3 is raised to the minimum full scale of 6, so 3 dB fills half: 3 / 6 x 464 =
    // 232. A negative reduction draws no bar at all, not one of zero height.
    float height;
  } cases[] = {{3.0, 3.0f, 232.0f}, {24.0, 24.0f, 464.0f}, {24.0, 6.0f, 116.0f}, {8.0, -2.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EffectBench b("deesser");
    b.editor.set_value("amount_db", c.amount);
    b.new_tap(4, {c.reduction, -80.0f});
    b.frames(1);
    const auto bars = b.rects_filled(Rgba::hex(0xe06a4a));
    if (c.height == 0.0f) {
      EXPECT_TRUE(bars.empty());
    } else {
      ASSERT_EQ(bars.size(), 1u);
      EXPECT_NEAR(bars[0]->rect.height(), c.height, 1e-3f);
    }
  }
}

TEST(DeesserPanel, SpectraFromTheTapLanes) {
  const Rgba in_line = with_alpha(Rgba::hex(0x6f7886), 0.5f);
  const Rgba out_line = with_alpha(Rgba::hex(0x4fb3c8), 0.9f);
  struct Case {
    const char* what;
    std::size_t lanes;
    float amplitude;
    std::size_t curves;
  } cases[] = {
      {"both lanes", 4, 0.3f, 2},
      {"silence draws none", 4, 0.0f, 0},
      {"no output lane: the input only", 3, 0.3f, 1},
      {"no sample lanes: none", 2, 0.3f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("deesser");
    b.new_tap(c.lanes, {0.0f, -80.0f});
    // Lanes 0 and 1 stay unfilled here; the spectra read lane 2 for the input and lane 3 for the
    // output. That is why three lanes give one curve and two lanes none.
    for (std::size_t lane = 2; lane < c.lanes; ++lane) b.fill_lane(lane, noise(8192, c.amplitude));
    b.frames(3);
    // A spectrum curve is picked out by its point count and stroke width: 487 is half of the
    // area's 974 points, as deesser_bins gives. The input comes before the output, which the
    // colour checks by index rely on.
    const auto curves = b.paths(487, 1.2f);
    ASSERT_EQ(curves.size(), c.curves);
    if (c.curves > 0) {
      EXPECT_EQ(curves[0]->stroke.colour, in_line);
      EXPECT_TRUE(b.h.output().repaint);
    }
    if (c.curves > 1) {
      EXPECT_EQ(curves[1]->stroke.colour, out_line);
    }
  }
}

}  // namespace
}  // namespace brovane
