// The stereo imager panel: where sample pairs land on the vectorscope, the scope scale's
// rise and release, the readouts, the width gauge and the bass-mono bar. Panel 1040 x 618:
// the scope box is (12, 12)..(512, 512) with its centre at (262, 262) and radius 234; the
// readout box starts at x 520; the gauge sits at (774, 482) with radius 240.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_panel_bench.hpp"
#include "panels/devices/modulation/imager_panel.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {
namespace {

using testing::EffectBench;

constexpr Vec2 kCentre{262, 262};
constexpr Vec2 kGauge{774, 482};
constexpr float kGaugeRadius = 240.0f;

// Lane 0 carries left and lane 1 right, every sample the same, so all the dots of a full lane fall
// on one point. With n below kScopePairs the lanes are short and the panel pads them. The readouts
// are correlation, then side level in dB; the defaults suit tests that look only at the scope.
void stereo_tap(EffectBench& b, float left, float right, std::size_t n = kScopePairs,
                std::initializer_list<float> readouts = {0.0f, -120.0f}) {
  b.new_tap(2, readouts);
  b.fill_lane(0, std::vector<float>(n, left));
  b.fill_lane(1, std::vector<float>(n, right));
}

// Finds the dot mesh by its size, four vertices for each pair, in the frame last recorded. A null
// result is how the tests tell that no dots were drawn.
const DrawOp* dots(const EffectBench& b) {
  const auto meshes = b.rec().of_kind(DrawKind::Mesh);
  for (const DrawOp* m : meshes) {
    if (m->vertices.size() == 4 * kScopePairs) return m;
  }
  return nullptr;
}

// Corners 0 and 2 of a dot's quad lie opposite each other, so their midpoint is the dot's position
// whatever its size.
Vec2 dot_centre(const DrawOp& mesh, std::size_t i) {
  const Vec2 a = mesh.vertices[4 * i].pos, c = mesh.vertices[4 * i + 2].pos;
  return {(a.x + c.x) / 2.0f, (a.y + c.y) / 2.0f};
}

TEST(ImagerPanel, SamplePairsOnTheScope) {
  struct Case {
    const char* what;
    float left;
    float right;
    Vec2 at;
  } cases[] = {
      {"mono: straight up the mid axis", 0.5f, 0.5f, {262.0f, 41.4f}},
      {"left only: on the diagonal toward L", 0.5f, 0.0f, {151.7f, 151.7f}},
      {"right only: toward R", 0.0f, 0.5f, {372.3f, 151.7f}},
      {"opposite phase: on the side axis", 0.5f, -0.5f, {41.4f, 262.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("imager");
    stereo_tap(b, c.left, c.right);
    b.frames(1);
    const DrawOp* mesh = dots(b);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->indices.size(), 6 * kScopePairs);
    EXPECT_EQ(b.rec().of_kind(DrawKind::Mesh).size(), 1u);  // one mesh for every dot
    for (std::size_t i : {0u, 700u, 1535u}) {
      const Vec2 p = dot_centre(*mesh, i);
      EXPECT_NEAR(p.x, c.at.x, 0.05f);
      EXPECT_NEAR(p.y, c.at.y, 0.05f);
    }
    // Oldest faintest: alpha 0.15 of the accent to nearly 0.75.
    EXPECT_EQ(mesh->vertices.front().colour, with_alpha(kImagerAccent, 0.15f));
    // The last dot is 1535 of 1536, so its opacity is about 0.7496 and 0.75 itself is not reached.
    EXPECT_EQ(mesh->vertices.back().colour, with_alpha(kImagerAccent, 1535.0f / 1536.0f * 0.6f + 0.15f));
  }
  // A short lane is padded with zeros at the front: the oldest dots sit at the centre.
  EffectBench b("imager");
  // The 100 real pairs take dots 1436 to 1535; those before them are padding.
  stereo_tap(b, 0.5f, 0.5f, 100);
  b.frames(1);
  ASSERT_NE(dots(b), nullptr);
  EXPECT_NEAR(dot_centre(*dots(b), 0).y, kCentre.y, 1e-3f);
  EXPECT_NEAR(dot_centre(*dots(b), 1535).y, 41.4f, 0.05f);
}

TEST(ImagerPanel, ScopeScaleRisesAtOnceAndRelaxes) {
  EXPECT_EQ(scope_scale_step(0.2f, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(scope_scale_step(0.5f, 0.125f), 0.5f - 0.375f * 0.05f);
  // A scale that is not finite is replaced by the new peak. Easing from NaN would give NaN again
  // on every later frame.
  EXPECT_EQ(scope_scale_step(std::nanf(""), 0.3f), 0.3f);
  EXPECT_EQ(scope_scale_step(INFINITY, 0.3f), 0.3f);

  EffectBench b("imager");
  stereo_tap(b, 0.5f, 0.5f);
  b.frames(1);
  EXPECT_EQ(b.display(kScopeScaleSlot), 0.5f);
  EXPECT_TRUE(b.h.output().repaint);
  // A quarter of the scale: 5 % of the gap a frame, and a repaint each time.
  stereo_tap(b, 0.125f, 0.125f);
  float m = 0.5f;
  for (int f = 0; f < 3; ++f) {
    b.frames(1);
    // Same easing as scope_scale_step, from 0.5 toward 0.125: 0.48125, then 0.46344, then 0.44652.
    m = m + (0.125f - m) * 0.05f;
    EXPECT_FLOAT_EQ(b.display(kScopeScaleSlot), m);
    EXPECT_TRUE(b.h.output().repaint);
  }
  // Frames without dots leave it.
  b.live = false;
  // Were a missing tap taken as a peak of zero, these two frames would ease the scale on to about
  // 0.403.
  b.frames(2);
  EXPECT_FLOAT_EQ(b.display(kScopeScaleSlot), m);
  EXPECT_EQ(dots(b), nullptr);
}

// Three spoiled pairs among good ones: the scale must come from the finite samples alone, and
// recover from a stored NaN too. Since dots() matches on the full vertex count, finding the mesh
// also shows that spoiled pairs keep their four vertices, so the index of every other dot still
// equals its pair.
TEST(ImagerPanel, NonFiniteSamplesNeitherScaleNorPlaceDots) {
  EffectBench b("imager");
  b.new_tap(2, {0.0f, -120.0f});
  std::vector<float> left(kScopePairs, 0.5f), right(kScopePairs, 0.5f);
  left[10] = INFINITY;
  right[20] = -INFINITY;
  left[30] = std::nanf("");
  b.fill_lane(0, left);
  b.fill_lane(1, right);
  b.state->view.display[kScopeScaleSlot] = std::nanf("");  // a scale spoiled before
  b.frames(2);
  EXPECT_EQ(b.display(kScopeScaleSlot), 0.5f);
  testing::expect_finite(b.rec());
  ASSERT_NE(dots(b), nullptr);
  EXPECT_NEAR(dot_centre(*dots(b), 100).y, 41.4f, 0.05f);
}

TEST(ImagerPanel, TapsWithoutTheSampleLanesDrawNoDots) {
  EffectBench b("imager");
  // One lane instead of two: there is no right channel to pair with, but the readouts arrive with
  // the tap all the same.
  b.new_tap(1, {0.5f, -6.0f});
  b.fill_lane(0, std::vector<float>(kScopePairs, 0.5f));
  b.frames(1);
  EXPECT_EQ(dots(b), nullptr);
  EXPECT_NE(b.text("+0.50"), nullptr);  // the readouts still show
}

TEST(ImagerPanel, Readouts) {
  struct Case {
    const char* what;
    bool tap;
    float corr;
    float side;
    double width;
    const char* number;
    Rgba number_colour;
    const char* width_text;
  } cases[] = {
      {"no tap", false, 0.0f, 0.0f, 1.0, "\u2014", Rgba::hex(0xd9dce1), "100 %"},
      {"zero correlation is not red", true, 0.0f, -95.0f, 1.0, "+0.00", Rgba::hex(0xd9dce1), "100 %"},
      {"negative correlation", true, -0.2f, -6.0f, 1.0, "-0.20", Rgba::hex(0xe05545), "side -6.0 dB vs mid"},
      {"the width setting when nearly mono", true, 0.87f, -95.0f, 1.5, "+0.87", Rgba::hex(0xd9dce1), "150 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("imager");
    b.editor.set_value("width", c.width);
    if (c.tap) stereo_tap(b, 0.1f, 0.1f, kScopePairs, {c.corr, c.side});
    b.frames(1);
    const DrawOp* number = b.text(c.number);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->fill, c.number_colour);
    int width_texts = 0;  // the readout, right-aligned at x1 - 14 (not the knob's value)
    for (const DrawOp* t : b.rec().texts(c.width_text)) width_texts += std::fabs(t->rect.right - 1014.0f) < 0.5f ? 1 : 0;
    EXPECT_EQ(width_texts, 1);
  }
}

TEST(ImagerPanel, WidthGauge) {
  const Rgba sector = with_alpha(kImagerAccent, 0.22f);
  const float g = 0.70710677f * kGaugeRadius;
  struct Case {
    double width;
    bool line;
    Vec2 last;
  } cases[] = {
      {0.0, true, {}},
      {1.0, false, {kGauge.x + g, kGauge.y - g}},  // up to the guides
      {2.0, false, {kGauge.x + kGaugeRadius, kGauge.y}},  // the half circle
      {5.0, false, {kGauge.x + kGaugeRadius, kGauge.y}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EffectBench b("imager");
    b.editor.set_value("width", c.width);
    b.frames(1);
    const DrawOp* fan = nullptr;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      if (op->closed && op->fill == sector) fan = op;
    }
    const auto lines = b.paths(2, 2.0f);
    if (c.line) {
      EXPECT_EQ(fan, nullptr);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NEAR(lines[0]->points[1].y, kGauge.y - kGaugeRadius, 1e-3f);
    } else {
      ASSERT_NE(fan, nullptr);
      ASSERT_EQ(fan->points.size(), 42u);
      // The outline finishes at the right-hand end of the arc, so its last point gives the opening
      // angle.
      EXPECT_NEAR(fan->points.back().x, c.last.x, 1e-2f);
      EXPECT_NEAR(fan->points.back().y, c.last.y, 1e-2f);
    }
  }
}

// The bar grows with the logarithm of frequency from 20 Hz, and the full track spans a factor of
// 1000. 400 Hz is 20 times the start: 480 x ln 20 / ln 1000 = 208.2 px. At exactly 20 Hz the
// setting already counts as on, so a bar of zero width is still recorded, unlike at 19.9.
TEST(ImagerPanel, BassMono) {
  constexpr float kTrackLeft = 534.0f, kTrackWidth = 480.0f;
  struct Case {
    double hz;
    const char* text;
    float bar_width;  // < 0: no bar
  } cases[] = {
      {0.0, "BASS MONO OFF", -1.0f},
      {19.9, "BASS MONO OFF", -1.0f},
      {20.0, "MONO BELOW 20.0 Hz", 0.0f},
      {400.0, "MONO BELOW 400 Hz", kTrackWidth * std::log(20.0f) / std::log(1000.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    EffectBench b("imager");
    b.editor.set_value("mono_below", c.hz);
    b.frames(1);
    EXPECT_NE(b.text(c.text), nullptr);
    const auto bars = b.rects_filled(Rgba::hex(0xe3a545));
    if (c.bar_width < 0.0f) {
      EXPECT_TRUE(bars.empty());
    } else {
      ASSERT_EQ(bars.size(), 1u);
      EXPECT_EQ(bars[0]->rect.left, kTrackLeft);
      EXPECT_NEAR(bars[0]->rect.width(), c.bar_width, 1e-2f);
    }
    // The knob reads "off" below 20 Hz.
    EXPECT_EQ(b.rec().texts("off").size(), c.hz < 20.0 ? 1u : 0u);
  }
}

}  // namespace
}  // namespace brovane
