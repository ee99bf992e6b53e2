// Zarv's SYNTH view: the bands and card sizes from the rectangle, the oscillator card's
// table box and rows, the effect chips' flow and counts, the amp and macro knobs, the
// table texts, and the clicks that open the picker and change the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/zarv_fx_units.hpp"
#include "panels/devices/zarv/synth/zarv_synth_layout.hpp"
#include "panels/devices/zarv/synth/zarv_synth_view.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_synth_test {
namespace {

// Draws the SYNTH view alone in place of the whole panel. Each draw first copies the editor's
// values into the snapshot, so a set_value shows on the next frame. The live record is not filled
// from a tap or from the modulation slots, so the view sees a default one. The draw function holds
// this, so a bench must stay where it was built.
struct SynthBench : testing::ZarvBench {
  explicit SynthBench(Rect view = {0, 0, 1280, 758}) : ZarvBench({view.right, view.bottom}), view(view) {
    draw = [this](EditorSurface& e, Ui& ui) {
      for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
      // The constructor's own parameter is also called view and dies with the constructor; this->
      // picks the member, which is still there when a frame is drawn.
      zarv_synth_view(e, ui, state, live, this->view, "plugin", snapshot);
    };
  }
  // Writes every unit's switch, on or off, so the result does not depend on the defaults. An empty
  // list turns the whole rack off.
  void only_units_on(std::initializer_list<std::string_view> words) {
    for (std::size_t u = 0; u < zarv::kFxUnitCount; ++u) {
      const bool on = std::find(words.begin(), words.end(), zarv::FX_UNITS[u]) != words.end();
      editor.set_value("fx_" + std::string(zarv::FX_UNITS[u]) + "_on", on ? 1.0 : 0.0);
    }
  }
  Rect view;
  ZarvLive live;
};

// There is no outer margin, only gaps of 10. Two gaps leave 580 of the height, and 19% of that is
// 110.2, raised to 112. Across the top, (1000 - 160 - 30) / 3 gives 270 per oscillator, so the
// third starts at 2 * 280 = 560. Sub and noise share the last column: (262 - 10) / 2 = 126 each.
TEST(ZarvSynthLayout, BandsAndCardsOfAThousandBySixHundred) {
  const ZarvSynthLayout g = zarv_synth_layout({0, 0, 1000, 600});
  EXPECT_FLOAT_EQ(g.inner_height, 580);
  EXPECT_FLOAT_EQ(g.bottom_height, 112);  // 110.2 raised
  EXPECT_FLOAT_EQ(g.top_height, 262);
  EXPECT_FLOAT_EQ(g.column_width, 160);  // 135 raised
  EXPECT_FLOAT_EQ(g.osc_width, 270);
  EXPECT_FLOAT_EQ(g.osc[2].left, 560);
  EXPECT_FLOAT_EQ(g.sub.bottom, 126);
  EXPECT_FLOAT_EQ(g.noise.top, 136);
  EXPECT_FLOAT_EQ(g.filter.right, 0.385f * 980);
  EXPECT_FLOAT_EQ(g.fx.left, g.amp.right + 10);
  EXPECT_FLOAT_EQ(g.macros.top, 488);
  EXPECT_FLOAT_EQ(g.mod.left, 0.42f * 990 + 10);
}

TEST(ZarvSynthLayout, OscillatorCardRowsAndBoxes) {
  const struct {
    float width, height;
    float offset;
    bool tall;
    float caption;
  } cases[] = {
      {330, 400, 64, true, 32},    // exactly 330 keeps 64
      {331, 400, 80, true, 32},
      {331, 200, 80, false, 32},  // short: no second row, the third moves up by 60
      {250, 400, 64, true, 0},    // fields below 70 drop their captions
  };
  for (const auto& c : cases) {
    const Rect card{0, 0, c.width, c.height};
    const Rect I{10, 28, c.width - 10, c.height - 8};
    const ZarvOscLayout o = zarv_osc_layout(card, I);
    EXPECT_FLOAT_EQ(o.offset, c.offset) << c.width;
    EXPECT_EQ(o.tall, c.tall) << c.height;
    EXPECT_FLOAT_EQ(o.caption_width, c.caption) << c.width;
    // The third row sits below the display and the first knob row, and 60 lower again when the
    // second row is shown.
    EXPECT_FLOAT_EQ(o.row3_top, o.display.bottom + 6 + o.knob + 34 + (c.tall ? 60 : 0));
    EXPECT_FLOAT_EQ(o.table_box.right, c.width - c.offset - 16);
  }
}

// A chip goes to a new row when it would pass the right edge, unless it is the first there;
// without that exception the chip of 140 could never be placed in a width of 100. Chips are 20
// high in rows 24 apart, and last_y is the middle of the last row: 72 + 10.
TEST(ZarvSynthLayout, ChipsWrapOnlyWhenNotFirstInTheirRow) {
  const Rect C{0, 0, 100, 200};
  const float widths[] = {60, 50, 140, 30};
  const ZarvChipFlow flow = zarv_fx_chip_flow(C, widths);
  ASSERT_EQ(flow.count, 4u);
  EXPECT_EQ(flow.chips[0], (Rect{0, 0, 60, 20}));
  EXPECT_EQ(flow.chips[1], (Rect{0, 24, 50, 44}));    // 74 + 50 > 100: a new row
  EXPECT_EQ(flow.chips[2], (Rect{0, 48, 140, 68}));   // too wide, but first in its own row
  EXPECT_EQ(flow.chips[3], (Rect{0, 72, 30, 92}));
  EXPECT_FLOAT_EQ(flow.last_y, 82);
}

TEST(ZarvSynthLayout, MixRowsSlotsAndMacroTexts) {
  // Units with no mix parameter give no row, and neither does an index past the last unit.
  EXPECT_FALSE(fx_mix_row(5));  // eq
  const auto tape = std::find(zarv::FX_UNITS.begin(), zarv::FX_UNITS.end(), "tape") - zarv::FX_UNITS.begin();
  EXPECT_FALSE(fx_mix_row(static_cast<std::size_t>(tape)));
  EXPECT_FALSE(fx_mix_row(zarv::kFxUnitCount));
  const auto chorus = fx_mix_row(2);
  ASSERT_TRUE(chorus);
  EXPECT_EQ(chorus->first, *zarv::param_index("fx_chorus_mix"));
  EXPECT_EQ(chorus->second, "chorus");
  EXPECT_EQ(zarv_amp_knob_count(470), 5u);
  EXPECT_EQ(zarv_amp_knob_count(470.5f), 7u);
  const float w[] = {1.5f, 1.5f, 1, 1, 1, 1};
  // The weights add up to 7, so one unit of weight is 100 wide. Slot 0 spans 0 to 150 with its
  // centre at 75, and slot 5 spans 600 to 700.
  EXPECT_FLOAT_EQ(zarv_slot_centre(0, 700, w, 0), 75);
  EXPECT_FLOAT_EQ(zarv_slot_centre(0, 700, w, 5), 650);
  EXPECT_EQ(zarv_macro_text("filter1 cutoff + wave", 1, 66), "filter1 cu");
  EXPECT_EQ(zarv_macro_text("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 1, 66),
            "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");  // characters, not bytes
  EXPECT_EQ(zarv_macro_text("", 2, 66), "MACRO 3");
  EXPECT_EQ(zarv_macro_text("", 2, 5), "");
  EXPECT_EQ(zarv_unsigned_index(-3), 0u);
  // NaN, negative and huge values are handled before the conversion, since casting them straight
  // to an unsigned integer is undefined in C++. Halves round up, and values too large stop at the
  // maximum.
  EXPECT_EQ(zarv_unsigned_index(std::nan("")), 0u);
  EXPECT_EQ(zarv_unsigned_index(2.5), 3u);
  EXPECT_EQ(zarv_unsigned_index(1e300), std::numeric_limits<std::size_t>::max());
}

TEST(ZarvTableNames, GeneratorRecipeAndCustomSlots) {
  ZarvPanelState state;
  zarv::UserTable table;
  table.name = "Grit";
  state.user_tables[0] = table;
  EXPECT_EQ(zarv_table_name(state, 51), "Metal Clusters");
  EXPECT_EQ(zarv_table_name(state, 52), "Soft Saw Stack");
  // User tables start at index 160. Slot 0 holds "Grit", slot 1 is vacant and falls back to its
  // number, and an index far past the end is named as the third slot.
  EXPECT_EQ(zarv_table_name(state, 160), "Grit");
  EXPECT_EQ(zarv_table_name(state, 161), "User 2");
  EXPECT_EQ(zarv_table_name(state, 900), "User 3");
  EXPECT_EQ(zarv_table_category(161), "user");
  EXPECT_EQ(zarv_table_description(161), "a table made with synth_wavetable_make, stored with this instrument");
}

TEST(ZarvSynthView, EffectChipsCountsAndMixKnobs) {
  {
    SynthBench b;
    b.only_units_on({"eq", "tape"});
    b.frame();
    EXPECT_NE(b.text("eq"), nullptr);
    EXPECT_NE(b.text("tape"), nullptr);
    // Neither eq nor tape has a mix parameter, so no effect knob appears beside the filter's.
    EXPECT_EQ(b.texts("MIX").size(), 1u);  // the filter's knob, no caption
    EXPECT_NE(b.text("15 more in the rack, off"), nullptr);
  }
  {
    SynthBench b;
    for (const std::string_view w : zarv::FX_UNITS) b.editor.set_value("fx_" + std::string(w) + "_on", 1.0);
    b.frame();
    const auto order = zarv_fx_chain_order(b.editor);
    EXPECT_EQ(enabled_fx_units(order, b.editor).count, 17u);
    for (const std::string_view w : zarv::FX_UNITS) EXPECT_FALSE(b.texts(w).empty()) << w;
    // With all units on, the second MIX is one caption for the effect knobs as a group, not one
    // for each.
    EXPECT_EQ(b.texts("MIX").size(), 2u);
  }
  {
    SynthBench b;
    b.only_units_on({});
    b.frame();
    EXPECT_NE(b.text("Dry: no effects are on."), nullptr);
    // The dry message takes the place of the count line, so the two never show together here.
    EXPECT_EQ(b.text("17 more in the rack, off"), nullptr);
  }
}

TEST(ZarvSynthView, ClicksOpenThePickerAndTheOtherViews) {
  SynthBench b;
  b.state.picker_scroll = 40;
  b.frame();
  const ZarvSynthLayout g = zarv_synth_layout(b.view);
  // Only table_box is used, which is why the inner rectangle can be left empty. The picker opens
  // for oscillator 1, counted from 0, and its scroll returns to the top.
  const Rect box = zarv_osc_layout(g.osc[1], {}).table_box;
  b.click(box.center());
  ASSERT_TRUE(b.state.picker_target);
  EXPECT_EQ(*b.state.picker_target, 1);
  EXPECT_EQ(b.state.picker_scroll, 0.0f);

  b.click(b.at_text("0 routings  \u203a"));
  EXPECT_EQ(b.state.view, ZarvView::Mod);
  // The bench draws SYNTH whatever state.view says, so the view is put back by hand to let the
  // next click show a real change.
  b.state.view = ZarvView::Synth;
  b.click(b.at_text("Rack  \u203a"));
  EXPECT_EQ(b.state.view, ZarvView::Fx);
  b.state.view = ZarvView::Synth;
  b.only_units_on({"delay"});
  // at_text searches the last drawing, so the delay chip has to be drawn before it can be clicked.
  b.frame();
  b.click(b.at_text("delay"));
  EXPECT_EQ(b.state.view, ZarvView::Fx);
  ASSERT_TRUE(b.state.fx_open_unit);
  EXPECT_EQ(zarv::FX_UNITS[*b.state.fx_open_unit], "delay");
}

TEST(ZarvSynthView, FilterTabsAndSwitchedOffColours) {
  SynthBench b;
  b.editor.set_value("filter2_on", 0.0);
  b.frame();
  // A filter that is switched off can still be selected: the tab chooses what is shown and leaves
  // the switch alone.
  b.click(b.at_text("FILTER 2"));
  EXPECT_EQ(b.state.filter_tab, 1);
  b.frame();
  // The selected tab's underline follows its own lamp.
  bool dim_underline = false;
  const DrawOp* label = b.text("FILTER 2");
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
    // The underline is the two-point line of width 1.5 that starts at the label's left edge; dim
    // is expected because filter 2 is off although its tab is selected.
    if (op->stroke.width == 1.5f && op->stroke.colour == zv::kDim && op->points.size() == 2 &&
        op->points[0].x == label->rect.left) {
      dim_underline = true;
    }
  }
  EXPECT_TRUE(dim_underline);
  b.editor.set_value("osc2_unison", 2);
  b.frame();
  EXPECT_NE(b.text("2 VOICES"), nullptr);
  // A single voice is the plain case, so its caption is left out altogether.
  b.editor.set_value("osc2_unison", 1);
  b.frame();
  EXPECT_EQ(b.text("1 VOICES"), nullptr);
}

}  // namespace
}  // namespace brovane::zarv_synth_test
