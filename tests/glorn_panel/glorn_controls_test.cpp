// Glorn's panel controls and the oscillator section: wave clicks, knob travel and reset,
// knob sizes by row height, dimmed pictures, lamps, segments and tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "panels/devices/glorn/glorn_controls.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/glorn_panel/glorn_bench.hpp"

namespace brovane::glorn_controls_test {
namespace {

using testing::GlornBench;

// The oscillator section in (0, 0, 460, h): content (10, 28, 450, h - 8).
struct OscBench : GlornBench {
  // The lambda captures this and reads the member height on each call, so a bench must stay at its
  // address once built. Plain height inside it would name the constructor's parameter, hence
  // this->height.
  explicit OscBench(float height = 316.0f) : height(height) {
    section = [this](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState&, const GlornLive& live) {
      glorn_osc_section(e, ui, {0, 0, 460, this->height}, s, live);
    };
  }
  // The centre of oscillator k's wave picture.
  Vec2 wave_box(int k) const {
    // Repeats the section's own arithmetic: 36 is the 28 above the content plus the 8 below it,
    // split into three rows with 6 taken off each. At height 316, v is 93.33 and the picture is
    // 87.33 high; its width is min(149.6, 139.73) = 139.73, which puts the centre of row 0 near
    // (79.9, 71.7).
    const float v = (height - 36.0f) / 3.0f, yt = 28.0f + static_cast<float>(k) * v;
    const float xb = 10.0f + std::min(0.34f * 440.0f, 1.6f * (v - 6.0f));
    return {(10.0f + xb) / 2.0f, yt + (v - 6.0f) / 2.0f};
  }
  float height;
};

TEST(GlornOscSection, WavePictureClicksStepTheWave) {
  // A left click steps forward and a right click back, both wrapping. The cases pin two ranges:
  // oscillator 3 wraps from 5 to 0, oscillator 1 from 6 to 0 and from 0 back to 6, so oscillator 1
  // has one wave more.
  const struct {
    int osc;
    double wave;
    bool right;
    double written;
  } cases[] = {{3, 5, false, 0}, {3, 5, true, 4}, {1, 0, true, 6}, {1, 6, false, 0}, {2, 2, false, 3}};
  for (const auto& c : cases) {
    OscBench b;
    const std::string id = "osc" + std::to_string(c.osc) + "_wave";
    b.editor.set_value(id, c.wave);
    b.frame();
    if (c.right) {
      b.right_click(b.wave_box(c.osc - 1));
    } else {
      b.click(b.wave_box(c.osc - 1));
    }
    // Comparing the whole list also proves that one click makes exactly one write; a second write
    // of the same value would fail here.
    EXPECT_EQ(b.written(id), std::vector<double>{c.written}) << id << " from " << c.wave;
    EXPECT_TRUE(b.editor.open_gestures().empty());
  }
}

TEST(GlornOscSection, KnobSizeFollowsTheRowHeight) {
  // Rows 45 and 120 high: diameters 26 (raised to the minimum) and 40 (lowered to the
  // maximum); the track's width across is twice its radius d/2 - w/2.
  const struct {
    float row;
    float diameter;
  } cases[] = {{45, 26}, {120, 40}};
  for (const auto& c : cases) {
    // Inverts the row arithmetic of wave_box, where a row is (height - 36) / 3 - 6. Row 45 needs a
    // section 189 high and row 120 one of 414.
    OscBench b(3.0f * (c.row + 6.0f) + 36.0f);
    b.frame();
    const DrawOp* track = nullptr;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      // The track is recognised by its 69 points, and the first match is enough because the knobs
      // of a row share one size. A change to the arc's point count has to be made here too.
      if (op->points.size() == 69) {
        track = op;
        break;
      }
    }
    ASSERT_NE(track, nullptr);
    float lo = 1e9f, hi = -1e9f;
    for (const Vec2& pt : track->points) {
      lo = std::min(lo, pt.x);
      hi = std::max(hi, pt.x);
    }
    // Diameter 26 gives a stroke of 2.21 and a span of 23.79; 40 gives 3.4 and 36.6. Neither
    // stroke reaches a clamp limit.
    const float w = std::clamp(0.085f * c.diameter, 2.2f, 4.0f);
    EXPECT_NEAR(hi - lo, c.diameter - w, 0.02) << c.row;  // the arc's points miss the extremes slightly
  }
}

TEST(GlornOscSection, SilentOscillatorIsDimmedAndNeverAnimates) {
  OscBench b;
  // Slots are index and value pairs. 69 and 81 are MIDI notes an octave apart, which the section
  // must name A4 and A5.
  b.slots({{8, 1.0f}, {9, 69.0f}, {10, 81.0f}});  // awake, a key held
  b.frame();
  std::vector<Rgba> lines, glows;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
    // Waves are told from other paths by their 97 points, and the glow under a wave from its line
    // by the stroke width of 4. Lines are collected in drawing order, so lines[0] belongs to
    // oscillator 1 and lines[2] to oscillator 3.
    if (op->points.size() != 97) continue;
    (op->stroke.width == 4.0f ? glows : lines).push_back(op->stroke.colour);
  }
  // Oscillators 1 and 2 sound (mix 0.8) and glow; oscillator 3 (mix 0) does not.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(glows.size(), 2u);
  EXPECT_EQ(lines[0], glorn_ui::kOrange);
  // Dimming moves the oscillator's own colour 0.6 of the way to the background, so the line stays
  // recognisably red.
  EXPECT_EQ(lines[2], move_toward(glorn_ui::kRed, glorn_ui::kBackground, 0.6f));
  EXPECT_NE(b.text("A4"), nullptr);
  EXPECT_NE(b.text("A5"), nullptr);

  // Slot 14 wins over slot 8: with both at 1 the section must still count as asleep.
  b.slots({{8, 1.0f}, {14, 1.0f}});  // asleep: nothing animates, no notes
  b.frame();
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) EXPECT_NE(op->stroke.width, 4.0f);
  EXPECT_EQ(b.text("A4"), nullptr);
}

// One knob on semi (-12..12, default 0) or shape (0..1, default 0.5) at (100, 100).
struct KnobBench : GlornBench {
  // The parameter is moved into the member before the lambda is made, so the lambda has to read
  // this->id. The label is SEMI whichever parameter the knob edits.
  explicit KnobBench(std::string id) : id(std::move(id)) {
    section = [this](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState&, const GlornLive&) {
      glorn_knob(e, ui, 100, 100, 40, s, this->id, "SEMI", glorn_ui::kOrange);
    };
  }
  std::string id;
};

TEST(GlornKnobControl, TravelIs170PointsAnd900WithShift) {
  // reached is written on a -12..12 scale and converted to the fine knob's -100..100 below. Half
  // of the plain travel, 85 points, gives 0, the middle of both scales.
  const struct {
    bool shift;
    float up;
    double reached;
  } cases[] = {{false, 170, 12}, {true, 900, 12}, {true, 170, -12 + 24 * 170.0 / 900.0}, {false, 85, 0}};
  for (const auto& c : cases) {
    KnobBench b("osc1_fine");
    b.editor.set_value("osc1_fine", -100);
    b.frame();
    // Shift is set before the drag begins, so the whole movement runs at one rate.
    b.h.set_shift(c.shift);
    b.drag({100, 100}, {100, 100 - c.up}, 10);
    const auto w = b.written("osc1_fine");
    ASSERT_FALSE(w.empty());
    // The expected value is the travelled fraction of the range, rounded to 0.01 as the knob
    // writes it. With shift, 170 of 900 points is 0.1889 of the range: -100 + 37.78 = -62.22.
    EXPECT_NEAR(w.back(), std::round((-100 + 200 * std::min(1.0, (c.reached + 12) / 24)) * 100) / 100, 1e-9)
        << c.shift << " " << c.up;
    EXPECT_TRUE(b.editor.open_gestures().empty());
  }
}

TEST(GlornKnobControl, DoubleClickResetsOnlyAwayFromTheDefault) {
  // The default is matched with a small tolerance: 5e-10 away still counts as 0.5 and writes
  // nothing, while 0.1 to either side resets.
  const struct {
    double value;
    bool resets;
  } cases[] = {{0.5, false}, {0.5 + 5e-10, false}, {0.6, true}, {0.4, true}};
  for (const auto& c : cases) {
    KnobBench b("osc1_shape");
    b.editor.set_value("osc1_shape", c.value);
    b.frame();
    b.double_click({100, 100});
    const auto w = b.written("osc1_shape");
    EXPECT_EQ(w.empty(), !c.resets) << c.value;
    if (c.resets) {
      EXPECT_EQ(w.back(), 0.5);
    }
  }
}

TEST(GlornKnobControl, ShowsTheValueWhileHoveredAndTheLabelOtherwise) {
  KnobBench b("osc1_semi");
  b.editor.set_value("osc1_semi", 7);
  b.frame();
  EXPECT_NE(b.text("SEMI"), nullptr);
  b.hover({100, 100});
  // Hovering alone draws nothing new; the swap from label to value shows in the next recorded
  // frame.
  b.frame();
  EXPECT_EQ(b.text("SEMI"), nullptr);
  ASSERT_NE(b.text("+7 st"), nullptr);
  EXPECT_EQ(b.text("+7 st")->fill, glorn_ui::kWhite);
  ASSERT_TRUE(b.h.output().tooltip.has_value());
  EXPECT_TRUE(b.h.output().tooltip->ends_with("\nDrag \u00b7 Shift fine \u00b7 double-click resets"));
}

TEST(GlornSegments, AmberColoursAndClicks) {
  const GlornSegmentColours amber = glorn_segment_colours(glorn_ui::kAmber);
  EXPECT_EQ(amber.fill, Rgba::hex(0x67512e));
  EXPECT_EQ(amber.outline, Rgba::hex(0xbb9049));
  EXPECT_EQ(amber.text, Rgba::hex(0xfadba4));

  // Footage choice of oscillator 1: five segments over (100, 0, 300, 20).
  constexpr std::string_view labels[] = {"32'", "16'", "8'", "4'", "2'"};
  // Clicking the selected segment writes nothing. A value of 9 matches no segment, so none is
  // highlighted, yet a click still writes the index of the segment hit.
  const struct {
    double value;
    bool any_selected;
    int clicked;
    std::vector<double> written;
  } cases[] = {{2, true, 2, {}}, {2, true, 4, {4}}, {9, false, 2, {2}}};
  for (const auto& c : cases) {
    GlornBench b;
    b.section = [&](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState&, const GlornLive&) {
      glorn_segmented(e, ui, {100, 0, 300, 20}, s, "osc1_octave", labels, glorn_ui::kAmber);
    };
    b.editor.set_value("osc1_octave", c.value);
    b.frame();
    bool selected = false;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) selected |= op->fill == amber.fill;
    EXPECT_EQ(selected, c.any_selected) << c.value;
    // Segments are (300 - 100) / 5 = 40 wide and the extra 20 aims at the middle: segment 2 is
    // clicked at x = 200.
    b.click({100.0f + 40.0f * static_cast<float>(c.clicked) + 20.0f, 10});
    EXPECT_EQ(b.written("osc1_octave"), c.written) << c.value << " " << c.clicked;
  }

  // Gathers the result of every pass, so the counts below show how often a click is reported and
  // not just that it was.
  std::vector<std::optional<std::size_t>> tabs;
  GlornBench b;
  b.section = [&](EditorSurface&, Ui& ui, const PanelSnapshot&, GlornPanelState&, const GlornLive&) {
    constexpr std::string_view words[] = {"ARP", "SEQ"};
    // The selected tab is fixed at 0 and never follows the clicks. The click at x = 25 therefore
    // hits the tab already open and must report nothing, while the one at 75 must report tab 1 in
    // a single pass.
    tabs.push_back(glorn_tabs(ui, {0, 0, 100, 20}, "qb_tabs", words, 0));
  };
  b.frame();
  b.click({25, 10});
  b.click({75, 10});
  EXPECT_EQ(std::count(tabs.begin(), tabs.end(), std::optional<std::size_t>{1}), 1);
  EXPECT_EQ(std::count(tabs.begin(), tabs.end(), std::optional<std::size_t>{0}), 0);
}

TEST(GlornLamps, HalfIsOffAndAClickSwitches) {
  // The lamp is lit strictly above 0.5, and a click writes the opposite end: 0.51 counts as on and
  // goes to 0, 0.5 counts as off and goes to 1.
  const struct {
    double value;
    bool lit;
    double written;
  } cases[] = {{0.5, false, 1}, {0.51, true, 0}, {0.0, false, 1}};
  for (const auto& c : cases) {
    GlornBench b;
    b.section = [&](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState&, const GlornLive&) {
      glorn_lamp_switch(e, ui, {0, 0, 80, 20}, s, "resonance", "RES", glorn_ui::kAmber);
    };
    b.editor.set_value("resonance", c.value);
    b.frame();
    bool lit = false;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) lit |= op->fill == glorn_ui::kAmber;
    EXPECT_EQ(lit, c.lit) << c.value;
    // Lamp and label must agree, so the text brightens by the same threshold as the circle.
    EXPECT_EQ(b.text("RES")->fill, c.lit ? glorn_ui::kText : glorn_ui::kDim);
    b.click({40, 10});
    EXPECT_EQ(b.written("resonance"), std::vector<double>{c.written}) << c.value;
    EXPECT_TRUE(b.h.output().tooltip.has_value());
  }
}

}  // namespace
}  // namespace brovane::glorn_controls_test
