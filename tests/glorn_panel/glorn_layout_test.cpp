// The full layout's rectangles, and the CONTROL, MIXER, OUTPUT and MODULATION sections'
// edge cases.
#include <gtest/gtest.h>

#include "panels/devices/glorn/glorn_layout.hpp"
#include "tests/glorn_panel/glorn_bench.hpp"

namespace brovane::glorn_layout_test {
namespace {

using testing::GlornBench;

TEST(GlornFullLayout, ColumnsAndRows) {
  // Only the horizontal extent is listed per column, since the five columns share one height.
  struct Span {
    float left, right;
  };
  const struct {
    Rect body;
    bool wide;
    float top_height;
    Span control, osc, mixer, filter, output;
    float envelopes, modulation;  // widths; 0: not shown
  } cases[] = {
      // The body of a 1280 x 778 editor.
      {{10, 52, 1270, 768}, false, 400.96f, {10, 138}, {146, 461}, {469, 619}, {627, 1112}, {1120, 1270}, 403.2f, 340.2f},
      {{10, 52, 1270, 768}, true, 315.04f, {10, 138}, {146, 461}, {469, 619}, {627, 1112}, {1120, 1270}, 378, 0},
      {{10, 52, 1270, 652}, true, 300, {10, 138}, {146, 461}, {469, 619}, {627, 1112}, {1120, 1270}, 378, 0},
      // 600 wide: the columns run past the right edge.
      {{0, 0, 600, 500}, false, 330, {0, 128}, {136, 436}, {444, 594}, {602, 842}, {850, 1000}, 330, 300},
  };
  for (const auto& c : cases) {
    const GlornFullLayout l = glorn_full_layout(c.body, c.wide);
    const std::pair<const Rect*, Span> columns[] = {
        {&l.control, c.control}, {&l.oscillators, c.osc}, {&l.mixer, c.mixer}, {&l.filter, c.filter}, {&l.output, c.output}};
    for (const auto& [r, s] : columns) {
      EXPECT_FLOAT_EQ(r->left, s.left) << c.body.width();
      EXPECT_FLOAT_EQ(r->right, s.right) << c.body.width();
      EXPECT_FLOAT_EQ(r->height(), c.top_height) << c.body.width() << " " << c.wide;
    }
    EXPECT_FLOAT_EQ(l.envelopes.top, c.body.top + c.top_height + 8.0f);
    EXPECT_FLOAT_EQ(l.envelopes.width(), c.envelopes);
    // A width of 0 in the table stands for an absent section, and the pattern then starts right
    // after the envelopes.
    EXPECT_EQ(l.modulation.has_value(), c.modulation > 0.0f);
    if (l.modulation) {
      EXPECT_FLOAT_EQ(l.modulation->width(), c.modulation);
      EXPECT_FLOAT_EQ(l.pattern.left, l.modulation->right + 8.0f);
    } else {
      EXPECT_FLOAT_EQ(l.pattern.left, l.envelopes.right + 8.0f);
    }
    EXPECT_FLOAT_EQ(l.pattern.right, c.body.right);
    EXPECT_FLOAT_EQ(l.pattern.bottom, c.body.bottom);
  }
}

TEST(GlornFullLayout, WideFocusDropsModulation) {
  GlornBench b;
  b.section = [](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState& st, const GlornLive& live) {
    glorn_control_section(e, ui, {10, 52, 1270, 768}, s, st, live);
  };
  b.frame();
  for (std::string_view t : {"CONTROL", "OSCILLATORS", "MIXER", "LADDER FILTER", "OUTPUT", "ENVELOPES", "MODULATION", "PATTERN"}) {
    EXPECT_NE(b.text(t), nullptr) << t;
  }
  // The flag is changed on the same bench between two frames, so the layout has to be chosen
  // afresh per frame.
  b.state.wide_focus = true;
  b.frame();
  EXPECT_EQ(b.text("MODULATION"), nullptr);
  EXPECT_NE(b.text("PATTERN"), nullptr);
}

TEST(GlornModulation, RateKnobOnlyWithoutSyncAndIdleRowsInCaption) {
  const struct {
    // Only the first LFO's sync is set. At 3 its RATE knob goes and the second LFO's stays, hence
    // one label instead of two.
    double sync;
    std::size_t rates;
  } cases[] = {{0, 2}, {3, 1}};
  for (const auto& c : cases) {
    GlornBench b;
    b.section = [](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState&, const GlornLive& live) {
      glorn_mod_section(e, ui, {0, 0, 340, 320}, s, live);
    };
    b.editor.set_value("lfo1_sync", c.sync);
    b.editor.set_value("mod1_src", 1);
    b.editor.set_value("mod1_dst", 3);
    // Rows 1 and 2 differ only in amount, so the arrow's colour can come from nothing else: a row
    // with source and destination set still counts as idle at 0.
    b.editor.set_value("mod1_amount", 0);
    b.editor.set_value("mod2_src", 1);
    b.editor.set_value("mod2_dst", 3);
    b.editor.set_value("mod2_amount", 0.5);
    b.frame();
    EXPECT_EQ(b.rec().texts("RATE").size(), c.rates) << c.sync;
    const auto arrows = b.rec().texts("\u2192");
    ASSERT_EQ(arrows.size(), 6u);
    EXPECT_EQ(arrows[0]->fill, glorn_ui::kCaption);  // amount exactly 0
    EXPECT_EQ(arrows[1]->fill, Rgba::hex(0xe06f8f));
  }
}

// The comparison is strict: at 270 both sides are equal and the knobs stay hidden, at 271 they
// appear.
TEST(GlornOutput, SpringKnobsNeedRoomAbove200) {
  // Inner height = section height - 36; the knobs need b1 - 70 > b0 + 200.
  for (const float inner : {270.0f, 271.0f}) {
    GlornBench b;
    b.section = [inner](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState&, const GlornLive& live) {
      glorn_output_section(e, ui, {0, 0, 150, inner + 36.0f}, s, live);
    };
    b.frame();
    EXPECT_EQ(b.text("LENGTH") != nullptr, inner > 270.0f) << inner;
  }
}

TEST(GlornMixer, RowDragsAndResets) {
  GlornBench b;
  b.section = [](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState&, const GlornLive&) {
    glorn_mixer_section(e, ui, {0, 0, 150, 320}, s);
  };
  b.editor.set_value("mix_osc3", 0);
  b.frame();
  // Inner (10, 28, 140, 312): rows of (284 - 44) / 6 = 40; OSC 3 is row 2.
  const float c = 28.0f + 2.5f * 40.0f;
  // The row is 130 wide inside, so 65 points from the left edge is half the range. Starting from 0
  // makes the result exactly the travelled fraction.
  b.drag({10.0f, c + 4.0f}, {75.0f, c + 4.0f}, 8);
  EXPECT_NEAR(b.editor.get_param("mix_osc3"), 0.5, 1e-9);
  b.double_click({60.0f, c + 4.0f});
  EXPECT_EQ(b.editor.get_param("mix_osc3"), 0.0);  // its default
  // The 140 points exceed the row's 130 and end beyond the section, so this checks that the value
  // stops at 1.
  b.drag({60.0f, c + 4.0f}, {200.0f, c + 4.0f}, 8);
  EXPECT_EQ(b.editor.get_param("mix_osc3"), 1.0);
}

TEST(GlornControl, ModWheelDragsUpAndResets) {
  GlornBench b;
  b.section = [](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState&, const GlornLive&) {
    glorn_control_column(e, ui, {0, 0, 128, 400}, s);
  };
  b.frame();
  // Inner (10, 28, 118, 392): the wheel from y 161, h = clamp(392 - 62 - 161, 60, 220) = 169.
  b.drag({29.0f, 300.0f}, {29.0f, 300.0f - 169.0f}, 10);
  EXPECT_EQ(b.editor.get_param("modwheel"), 1.0);
  // y 250 lies within the wheel, which spans 161 to 330. The reset follows the drag so that there
  // is a value of 1 to clear.
  b.double_click({29.0f, 250.0f});
  EXPECT_EQ(b.editor.get_param("modwheel"), 0.0);
}

}  // namespace
}  // namespace brovane::glorn_layout_test
