// The ladder filter section: where the handle and the curve sit, the readouts, the slope
// control, the graph's drags, the smoothed cutoff with its live marker and the curve
// cache.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/devices/glorn/glorn_filter.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/glorn_panel/glorn_bench.hpp"

namespace brovane::glorn_filter_test {
namespace {

using testing::GlornBench;

// The section in (0, 0, width, 300) (compact) or (0, 0, width, 400) (expanded).
struct FilterBench : GlornBench {
  explicit FilterBench(float width = 500.0f, bool expanded = false) : width(width), expanded(expanded) {
    // rect() is evaluated on each call, so a test can change width between frames and the next
    // frame uses the new size.
    section = [this](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState& st, const GlornLive& live) {
      glorn_filter_section(e, ui, rect(), s, st, live, this->expanded);
    };
  }
  Rect rect() const { return {0, 0, width, expanded ? 400.0f : 300.0f}; }
  // Takes the section's content area, inset by 10 at the sides, 28 above and 8 below, and lets
  // glorn_filter_graph find the plot in it. Tests that aim at the graph thus follow the layout
  // instead of copying its numbers.
  Rect graph() const { return glorn_filter_graph({10, 28, width - 10, rect().bottom - 8}, expanded); }
  // The handle's dot (radius 5.5, amber or white).
  const DrawOp* handle() const {
    for (const DrawOp* op : rec().of_kind(DrawKind::Circle)) {
      // The alpha test skips translucent circles of the same radius. Null means no handle was
      // drawn, so callers check before reading the position.
      if (op->radius == 5.5f && op->fill.a == 255) return op;
    }
    return nullptr;
  }
  std::size_t live_markers() const {
    std::size_t n = 0;
    // The marker is known only by its colour, amber at alpha 153. Counting the strokes also
    // catches a marker drawn twice.
    for (const DrawOp* op : rec().of_kind(DrawKind::Path)) n += op->stroke.colour == at_alpha(glorn_ui::kAmber, 153) ? 1 : 0;
    return n;
  }
  float width;
  bool expanded;
};

TEST(GlornFilterGraph, HandleAndPassBandLevels) {
  // At the cutoff, four one-pole stages lose 3.01 dB each, hence -12.04 without resonance. Full
  // resonance lowers the pass band by 14.80 dB, a gain of about 0.18, and full bass compensation
  // brings it back to nearly 0. A handle_db of -999 means the handle is not checked in that case.
  const struct {
    double resonance, bass;
    double handle_db, pass_db;
  } cases[] = {{0, 0, -12.04, 0.0}, {1, 0, -999, -14.80}, {1, 1, -999, 0.003}};
  for (const auto& c : cases) {
    FilterBench b;
    b.editor.set_value("resonance", c.resonance);
    b.editor.set_value("bass_comp", c.bass);
    b.editor.set_value("slope", 3);
    b.editor.set_value("cutoff", 1000);
    b.frame();
    ASSERT_TRUE(b.state.filter.curve.has_value());
    EXPECT_NEAR((*b.state.filter.curve)[0].db, c.pass_db, 0.01) << c.resonance << " " << c.bass;
    if (c.handle_db > -999) {
      ASSERT_NE(b.handle(), nullptr);
      EXPECT_NEAR(b.handle()->points[0].y, glorn_graph_y(b.graph(), static_cast<float>(c.handle_db)), 0.02);
      EXPECT_NEAR(b.handle()->points[0].x, glorn_graph_x(b.graph(), 1000.0f), 1e-3);
    }
  }
  // 24 dB per octave well above the cutoff.
  FilterBench b;
  // The slope is left at its default here, so this check also depends on that default being 24 dB.
  b.editor.set_value("resonance", 0);
  b.editor.set_value("cutoff", 200);
  b.frame();
  const auto& curve = *b.state.filter.curve;
  const double f1 = curve[96].hz, f2 = curve[120].hz;  // 1.26 and 3.56 kHz
  // The two points lie about 1.5 octaves apart, so the expected drop is about 36 dB. The first is
  // already more than 2.5 octaves above the 200 Hz cutoff, where the bend near the cutoff no
  // longer matters.
  EXPECT_NEAR(curve[96].db - curve[120].db, 24.0 * std::log2(f2 / f1), 0.5);
}

TEST(GlornFilterGraph, ReadoutsOfResonanceAndDrive) {
  // The rows sit on both sides of two thresholds: resonance 0.89 is announced as self-oscillating
  // and 0.88 is not; drive 0.03 gets a readout and 0.02 gets none.
  const struct {
    double resonance, drive;
    std::string_view line;
    bool amber;
    std::string_view drive_text;
  } cases[] = {
      {0.89, 0.03, "res 89%  \u00b7  24 dB  \u00b7  self-oscillating", true, "DRIVE 3"},
      {0.88, 0.02, "res 88%  \u00b7  24 dB", false, ""},
  };
  for (const auto& c : cases) {
    FilterBench b;
    b.editor.set_value("resonance", c.resonance);
    b.editor.set_value("drive", c.drive);
    b.editor.set_value("slope", 3);
    b.editor.set_value("cutoff", 999);
    b.frame();
    const DrawOp* line = b.text(c.line);
    ASSERT_NE(line, nullptr) << c.line;
    EXPECT_EQ(line->fill, c.amber ? glorn_ui::kAmber : glorn_ui::kDim);
    // Searching by prefix also catches a drive readout with the wrong number, which an exact
    // lookup would miss.
    EXPECT_EQ(b.texts_starting("DRIVE ").size(), c.drive_text.empty() ? 0u : 1u);
    if (!c.drive_text.empty()) {
      EXPECT_NE(b.text(c.drive_text), nullptr);
    }
    EXPECT_NE(b.text("999 Hz"), nullptr);
  }
}

TEST(GlornFilterGraph, SlopeButtonBelow570PixelsCyclesTheSlope) {
  const struct {
    float width;  // the graph is 20 narrower
    bool button;
  } cases[] = {{589, true}, {590, false}};
  for (const auto& c : cases) {
    FilterBench b(c.width);
    b.editor.set_value("slope", 3);
    b.frame();
    EXPECT_EQ(b.text("24 dB") != nullptr, c.button) << c.width;
    const Rect g = b.graph();
    const float col = g.width() / 5.0f;
    // One spot serves both layouts: 30 below the graph and 30 into its last fifth. At width 589
    // the graph is 569 wide, so a column is 113.8 and the click lands 485.2 from the graph's left
    // edge.
    b.click({g.left + 4.0f * col + 30.0f, g.bottom + 30.0f});
    // The button steps 24 -> 6; the segments' "24" is already selected.
    EXPECT_EQ(b.written("slope"), c.button ? std::vector<double>{0} : std::vector<double>{}) << c.width;
  }
}

TEST(GlornFilterGraph, DragsAcrossForCutoffAndUpForResonance) {
  // dx and dy are fractions of the graph's size, and negative dy is upwards. A full width covers
  // 20 Hz to 20 kHz on a logarithmic scale. Shift divides the movement by four: 20 * 1000^0.25 =
  // 112.5, written as 112, and a full height adds 0.25 instead of 1.
  const struct {
    bool shift;
    float dx, dy;
    double cutoff, resonance;
  } cases[] = {{false, 1, 0, 20000, 0.2}, {true, 1, 0, 112, 0.2}, {false, 0, -0.5, 20, 0.7}, {true, 0, -1, 20, 0.45}};
  for (const auto& c : cases) {
    FilterBench b;
    b.editor.set_value("cutoff", 20);
    b.editor.set_value("resonance", 0.2);
    b.frame();
    const Rect g = b.graph();
    b.h.set_shift(c.shift);
    // Starting 20 in from the left, a drag of a full width ends outside the graph, so the gesture
    // must go on following the pointer there.
    const Vec2 from{g.left + 20.0f, g.center().y};
    b.drag(from, {from.x + c.dx * g.width(), from.y + c.dy * g.height()}, 12);
    EXPECT_NEAR(b.editor.get_param("cutoff"), c.cutoff, 1e-9) << c.shift << " " << c.dx;
    EXPECT_NEAR(b.editor.get_param("resonance"), c.resonance, 1e-9) << c.shift << " " << c.dy;
    EXPECT_TRUE(b.editor.open_gestures().empty());
  }
}

TEST(GlornFilterGraph, DisplayedCutoffGlidesInOctavesAndMarksTheLiveCutoff) {
  FilterBench b;
  b.editor.set_value("cutoff", 1000);
  b.slots({{4, 4000.0f}, {17, 0.3f}});
  b.frame();
  EXPECT_FLOAT_EQ(b.state.filter.displayed_cutoff, 4000.0f);  // the first frame jumps
  EXPECT_EQ(b.live_markers(), 1u);
  b.slots({{4, 1000.0f}, {17, 0.3f}});
  b.frame();
  // A frame covers 45 % of the remaining distance in octaves. From 4000 to 1000 that is 0.9 of 2
  // octaves, giving about 2144 Hz; a linear glide would give 2650.
  EXPECT_NEAR(b.state.filter.displayed_cutoff, 4000.0 * std::pow(0.25, 0.45), 0.05);
  b.frames(40);
  EXPECT_NEAR(b.state.filter.displayed_cutoff, 1000.0f, 0.5f);
  EXPECT_EQ(b.live_markers(), 0u);  // within 2 % of the parameter

  // Asleep: the parameter is the target and no marker shows, whatever slot 4 says.
  b.slots({{4, 8000.0f}, {14, 1.0f}});
  b.editor.set_value("cutoff", 500);
  b.frames(40);
  EXPECT_NEAR(b.state.filter.displayed_cutoff, 500.0f, 0.5f);
  EXPECT_EQ(b.live_markers(), 0u);

  // Glow follows the envelope while live and decays otherwise; a non-finite envelope counts as 0.
  b.slots({{3, 0.8f}});
  b.frame();
  EXPECT_FLOAT_EQ(b.state.filter.glow, 0.8f);
  b.slots({{3, NAN}});
  b.frame();
  // Glow fades by a tenth per frame when the envelope is lower, so a NaN leaves 0.72 and not 0.
  // These checks build on one another and must keep their order.
  EXPECT_FLOAT_EQ(b.state.filter.glow, 0.8f * 0.9f);
  b.slots({{14, 1.0f}});
  b.frame();
  EXPECT_FLOAT_EQ(b.state.filter.glow, 0.8f * 0.9f * 0.85f);
}

TEST(GlornFilterGraph, CurveIsComputedOnlyWhenItsKeyChanges) {
  FilterBench b;
  b.editor.set_value("cutoff", 1000);
  b.frames(5);
  EXPECT_EQ(b.state.filter.curve_builds, 1u);
  // The steps run on one bench and builds is the running total. Three frames are drawn after a
  // change, so a total that rises by one proves the other two frames reused the curve.
  const struct {
    const char* what;
    std::function<void(FilterBench&)> change;
    std::uint64_t builds;
  } steps[] = {
      {"resonance", [](FilterBench& x) { x.editor.set_value("resonance", 0.5); }, 2},
      {"slope", [](FilterBench& x) { x.editor.set_value("slope", 1); }, 3},
      {"bass_comp", [](FilterBench& x) { x.editor.set_value("bass_comp", 1); }, 4},
      {"size", [](FilterBench& x) { x.width = 520; }, 5},
      {"nothing", [](FilterBench&) {}, 5},
  };
  for (const auto& s : steps) {
    s.change(b);
    b.frames(3);
    EXPECT_EQ(b.state.filter.curve_builds, s.builds) << s.what;
  }
  // The key drops the cutoff's low 8 bits: a step below them keeps the curve.
  const float c = 1000.0f;
  // nextafter changes only the last bit of the float, which the key drops. The factor 1.001 moves
  // the cutoff by about 1 Hz, or some 16000 float steps, far beyond the 256 that 8 bits can hide.
  EXPECT_EQ(glorn_curve_key(c, 0.5f, 1, 1, 480, 194), glorn_curve_key(std::nextafter(c, 2000.0f), 0.5f, 1, 1, 480, 194));
  EXPECT_NE(glorn_curve_key(c, 0.5f, 1, 1, 480, 194), glorn_curve_key(c * 1.001f, 0.5f, 1, 1, 480, 194));
  // Element 4 holds the width. A negative width must become 0 instead of wrapping to a huge
  // unsigned number.
  EXPECT_EQ(glorn_curve_key(c, 0.5f, 1, 1, -3, 194)[4], 0u);
}

TEST(GlornFilterGraph, SlopeIndexFromAnyNumber) {
  // Converting a negative, NaN or oversized double straight to an unsigned integer is undefined,
  // so these inputs need explicit handling. Halves round up, 2.5 to 3, and huge values saturate.
  // The result is not limited to the four slopes, so a caller must check it before indexing.
  EXPECT_EQ(glorn_slope_index(-2), 0u);
  EXPECT_EQ(glorn_slope_index(NAN), 0u);
  EXPECT_EQ(glorn_slope_index(2.5), 3u);
  EXPECT_EQ(glorn_slope_index(1e30), UINT64_MAX);
}

TEST(GlornFilterGraph, ExpandedVariantControls) {
  FilterBench b(700, true);
  b.frame();
  for (std::string_view t : {"SLOPE dB/OCT", "KEY TRACK", "KEEP BASS", "RESONANCE", "VEL", "1k", "10k", "50"}) {
    EXPECT_NE(b.text(t), nullptr) << t;
  }
  EXPECT_EQ(b.text("24 dB"), nullptr);
}

}  // namespace
}  // namespace brovane::glorn_filter_test
