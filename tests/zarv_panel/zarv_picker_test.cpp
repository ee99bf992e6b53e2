// The wavetable picker: its categories, the grid drawn at each width, the preview pane or
// the header line, choosing a table, hover, scrolling and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "panels/devices/zarv/browser/zarv_browser_layout.hpp"
#include "panels/devices/zarv/browser/zarv_picker.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_picker_test {
namespace {

using testing::ZarvBench;

// The picker alone over the whole bench, for oscillator `osc`.
struct PickerBench : ZarvBench {
  explicit PickerBench(Vec2 size = {1280.0f, 740.0f}, std::size_t oscillator = 1) : ZarvBench(size), osc(oscillator) {
    state.picker_target = static_cast<std::uint8_t>(osc);
    draw = [this](EditorSurface& e, Ui& ui) {
      if (state.picker_target) zarv_wavetable_picker(e, ui, state, panel, *state.picker_target);
    };
    frame();
  }
  double param(std::string_view id) const { return editor.value(index(id)); }
  // The text drawn with its left edge at x and centred at y.
  const DrawOp* text_at(float x, float y) const {
    for (const DrawOp* op : rec().of_kind(DrawKind::Text)) {
      if (std::abs(op->rect.left - x) < 0.75f && std::abs(op->rect.center().y - y) < 1.5f) return op;
    }
    return nullptr;
  }
  // The preview pane's table name.
  std::string pane_name() const {
    const DrawOp* op = text_at(panel.right - 10.0f - 300.0f, panel.top + 28.0f + 188.0f);
    return op ? op->text : "";
  }
  std::size_t osc;
};

TEST(ZarvPicker, CategoriesHoldEveryTableOnceAndTheThreeUserSlots) {
  std::set<std::size_t> seen;
  for (std::size_t k = 0; k < kPickerCategoryCount; ++k) {
    for (const std::size_t i : zarv_picker_tables(k)) {
      EXPECT_TRUE(seen.insert(i).second) << i;
      EXPECT_EQ(zarv_table_category(i), PICKER_CATEGORIES[k]) << i;
    }
    EXPECT_FALSE(zarv_picker_tables(k).empty()) << PICKER_CATEGORIES[k];
  }
  EXPECT_EQ(seen.size(), 163u);  // no built-in table carries a category outside the thirteen
  const auto user = zarv_picker_tables(12);
  EXPECT_EQ(std::vector<std::size_t>(user.begin(), user.end()), (std::vector<std::size_t>{160, 161, 162}));
}

TEST(ZarvPicker, GridColumnsPaneAndHeaderLineByWidth) {
  const struct {
    float content_width;
    std::size_t columns;
    float column_width;
    bool pane;
  } cases[] = {
      {600, 4, 148, false},
      {450, 3, (450 - 8) / 3.0f, false},
      {900, 6, (900 - 8) / 6.0f, false},  // the description goes into the header strip
      {901, 3, (901 - 312 - 8) / 3.0f, true},
      {1950 + 312, 13, (1950 - 8) / 13.0f, true},  // every category in one row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content_width);
    PickerBench b({c.content_width + 20.0f, 900.0f});
    b.editor.set_value("osc2_table", 0);
    b.frame();
    const float x0 = 10.0f, y0 = 28.0f;
    for (std::size_t k = 0; k < kPickerCategoryCount; ++k) {
      const std::size_t row = k / c.columns;
      const float left = x0 + static_cast<float>(k % c.columns) * c.column_width;
      float top = y0;
      for (std::size_t r = 0; r < row; ++r) {
        std::size_t m = 0;
        for (std::size_t j = r * c.columns; j < std::min((r + 1) * c.columns, kPickerCategoryCount); ++j) {
          m = std::max(m, zarv_picker_tables(j).size());
        }
        top += 28.0f + 18.0f * static_cast<float>(m);
      }
      if (top > 900.0f - 8.0f) continue;
      const DrawOp* heading = b.text_at(left + 6.0f, top + 8.0f);
      ASSERT_NE(heading, nullptr) << PICKER_CATEGORIES[k];
      // The heading's first entry under it.
      const std::string_view first = zarv_table_name(b.state, zarv_picker_tables(k)[0]);
      const DrawOp* entry = b.text_at(left + 6.0f, top + 18.0f + 8.5f);
      ASSERT_NE(entry, nullptr) << first;
      EXPECT_TRUE(first.starts_with(std::string_view(entry->text).substr(0, 3)));
    }
    const std::string description(zarv_table_description(0));
    const DrawOp* header = b.text_at(330.0f, 15.0f);
    EXPECT_EQ(header != nullptr, !c.pane);
    EXPECT_EQ(b.pane_name() == zarv_table_name(b.state, 0), c.pane);
    EXPECT_EQ(b.rects_filled(zv::kWell).size(), c.pane ? 1u : 0u);
  }
}

TEST(ZarvPicker, UserSlotsAlwaysListed) {
  PickerBench b({620, 1400});
  EXPECT_NE(b.text("User 1"), nullptr);
  EXPECT_NE(b.text("User 2"), nullptr);
  EXPECT_NE(b.text("User 3"), nullptr);
  b.state.user_tables[1] = zarv::UserTable{"Glass Rise", "", 8, 64, "AAAA"};
  b.frame();
  EXPECT_NE(b.text("User 1"), nullptr);
  EXPECT_NE(b.text("Glass Rise"), nullptr);
  EXPECT_EQ(b.text("User 2"), nullptr);
  EXPECT_NE(b.text("User 3"), nullptr);
}

TEST(ZarvPicker, AClickSetsTheTableAndSwitchesTheOscillatorOnInOneEdit) {
  PickerBench b;
  b.editor.set_value("osc2_on", 0);
  b.editor.set_value("osc2_table", 0);
  b.frame();
  const std::size_t first = zarv_picker_tables(1)[0];  // a sync table
  b.click(b.at_text(zarv_table_name(b.state, first)));
  EXPECT_EQ(b.editor.edit_calls(), 1u);
  EXPECT_EQ(b.param("osc2_table"), static_cast<double>(first));
  EXPECT_EQ(b.param("osc2_on"), 1.0);
  EXPECT_EQ(b.param("osc1_table"), 0.0);  // only the picker's oscillator
  EXPECT_EQ(b.state.picker_target, 1u);   // a single click leaves it open
  // The selected entry is marked in the oscillator's colour.
  EXPECT_EQ(b.rects_filled(at_alpha(zv::kOscColours[1], 45)).size(), 1u);
  // A double click chooses and closes.
  b.h.advance_time(1.0);
  const std::size_t second = zarv_picker_tables(0)[2];
  const Vec2 at = b.at_text(zarv_table_name(b.state, second));
  b.click(at);
  b.press();
  b.release();
  EXPECT_EQ(b.param("osc2_table"), static_cast<double>(second));
  EXPECT_FALSE(b.state.picker_target);
  EXPECT_EQ(b.state.picker_scroll, 0.0f);
}

TEST(ZarvPicker, HoverPreviewsForItsFrameOnly) {
  PickerBench b;
  b.editor.set_value("osc2_table", 3);
  b.frame();
  EXPECT_EQ(b.pane_name(), zarv_table_name(b.state, 3));
  const std::uint64_t built = b.state.layers.built();
  b.frame();
  EXPECT_EQ(b.state.layers.built(), built);  // the pane's preview is reused while it shows one table
  const std::size_t other = zarv_picker_tables(5)[0];
  b.hover(b.at_text(zarv_table_name(b.state, other)));
  b.frame();
  EXPECT_EQ(b.pane_name(), zarv_table_name(b.state, other));
  EXPECT_EQ(b.state.layers.built(), built + 1);
  b.hover({5.0f, 700.0f});  // off the entries
  EXPECT_EQ(b.pane_name(), zarv_table_name(b.state, 3));
  EXPECT_EQ(b.editor.edit_calls(), 0u);
}

TEST(ZarvPicker, ScrollingStopsAtTheEnd) {
  for (const float height : {320.0f, 2000.0f}) {
    SCOPED_TRACE(height);
    PickerBench b({620, height});
    const float H = zarv_picker_content_height(4), V = height - 36.0f;
    b.hover({100, 100});
    b.h.scroll(-200.0f);
    b.frame();
    EXPECT_FLOAT_EQ(b.state.picker_scroll, std::max(H - V, 0.0f));
    b.h.scroll(300.0f);
    b.frame();
    EXPECT_EQ(b.state.picker_scroll, 0.0f);
  }
  // Scrolled to the end, the last row's entries are drawn and the first row's are not.
  PickerBench b({620, 320});
  EXPECT_EQ(b.text("User 1"), nullptr);
  b.hover({100, 100});
  b.h.scroll(-200.0f);
  b.frames(2);
  EXPECT_NE(b.text("User 1"), nullptr);
  EXPECT_EQ(b.text(zarv_table_name(b.state, zarv_picker_tables(0)[0])), nullptr);
}

TEST(ZarvPicker, TheRootShowsItForTheTableBoxClickedUntilTheViewChanges) {
  ZarvBench b;
  b.frame();
  const auto table = static_cast<std::size_t>(b.editor.get_param("osc2_table"));
  const std::vector<const DrawOp*> names = b.texts(zarv_table_name(b.state, table));
  ASSERT_FALSE(names.empty());
  b.click(names.back()->rect.center());  // the last oscillator card drawn with this table
  ASSERT_TRUE(b.state.picker_target);
  b.frame();
  EXPECT_NE(b.text("WAVETABLE FOR OSCILLATOR " + std::to_string(*b.state.picker_target + 1)), nullptr);
  EXPECT_EQ(b.text("OSC 1"), nullptr);  // in place of the SYNTH view
  b.click(b.at_text("MOD"));
  EXPECT_FALSE(b.state.picker_target);
  EXPECT_EQ(b.state.view, ZarvView::Mod);
}

TEST(ZarvPicker, DoneAndEscapeClose) {
  {
    PickerBench b;
    b.state.picker_scroll = 40.0f;
    b.click(b.at_text("Done"));
    EXPECT_FALSE(b.state.picker_target);
    EXPECT_EQ(b.state.picker_scroll, 0.0f);
  }
  for (const Modifiers m : {Modifiers{}, Modifiers{.shift = true}, Modifiers{.command = true}}) {
    PickerBench b;
    b.h.set_modifiers(m);
    b.h.key_down(Key::Escape);
    b.frame();
    const bool plain = !m.shift && !m.command;
    EXPECT_EQ(b.state.picker_target.has_value(), !plain);
  }
}

}  // namespace
}  // namespace brovane::zarv_picker_test
