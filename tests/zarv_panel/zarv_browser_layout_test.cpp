// The browser's columns and keyboard step, and the wavetable picker's grid and scroll.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/devices/zarv/browser/zarv_browser_layout.hpp"

namespace brovane::zarv_browser_layout_test {
namespace {

TEST(ZarvBrowserColumns, DetailPaneAndHeaderButtonsByWidth) {
  const struct {
    float width;
    bool compact, detail, audition, done;
  } cases[] = {
      {1080, false, false, true, true},    // no detail pane at exactly 1080
      {1081, false, true, true, false},    // main 1081 - 206 - 340 = 535
      {726, false, false, false, false},   // main 520
      {727, false, false, true, false},    // main 521
      {826, false, false, true, false},    // main 620
      {827, false, false, true, true},     // main 621
      {600, true, false, true, false},     // compact: the whole width, no side columns
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const ZarvBrowserColumns g = zarv_browser_columns({0, 0, c.width, 700}, c.compact);
    EXPECT_EQ(g.sidebar.has_value(), !c.compact);
    EXPECT_EQ(g.detail.has_value(), c.detail);
    EXPECT_EQ(g.audition, c.audition);
    EXPECT_EQ(g.done, c.done);
  }
}

TEST(ZarvBrowserStep, SelectionAndScroll) {
  const struct {
    std::optional<std::size_t> selection;
    float scroll;
    int step;
    std::size_t rows;
    std::optional<std::size_t> selected;
    float scrolled;
  } cases[] = {
      {std::nullopt, 0, 1, 20, 0, 0},        // Arrow Down with none selected: row 0
      {0, 0, -1, 20, 0, 0},                  // Arrow Up at row 0 keeps it
      {15, 300, 10, 20, 19, 880 - 400},      // Page Down near the end: the last row, shown
      {5, 400, -1, 20, 4, 176},              // above the view: scrolled up to it
      {std::nullopt, 0, 1, 0, std::nullopt, 0},  // no rows: nothing
      {3, 50, 0, 20, 3, 50},                 // no step
  };
  for (const auto& c : cases) {
    std::optional<std::size_t> sel = c.selection;
    float scroll = c.scroll;
    zarv_list_step(sel, scroll, c.step, c.rows, 44.0f, 400.0f);
    EXPECT_EQ(sel, c.selected);
    EXPECT_FLOAT_EQ(scroll, c.scrolled);
  }
  EXPECT_FLOAT_EQ(zarv_open_scroll(2), 0.0f);
  EXPECT_FLOAT_EQ(zarv_open_scroll(10), 320.0f);
}

TEST(ZarvPickerGrid, ColumnsAndPreviewPaneByWidth) {
  const struct {
    float width;
    bool preview;
    std::size_t columns;
    float column_width;
  } cases[] = {
      {600, false, 4, 148},  {450, false, 3, 147.333333f}, {300, false, 3, 97.333333f},
      {900, false, 6, 148.666667f}, {901, true, 3, 193.666667f}, {2262, true, 13, 149.384615f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const ZarvPickerGrid g = zarv_picker_grid(10.0f, 10.0f + c.width);
    EXPECT_EQ(g.preview, c.preview);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_NEAR(g.column_width, c.column_width, 1e-3);
    EXPECT_FLOAT_EQ(g.right, 10.0f + c.width - (c.preview ? 312.0f : 0.0f));
  }
  EXPECT_FLOAT_EQ(zarv_clamped_scroll(900, 1000, 300), 700);
  EXPECT_FLOAT_EQ(zarv_clamped_scroll(50, 200, 300), 0);
  EXPECT_FLOAT_EQ(zarv_clamped_scroll(-5, 1000, 300), 0);
  EXPECT_FLOAT_EQ(zarv_clamped_scroll(std::nanf(""), 1000, 300), 0);
}

}  // namespace
}  // namespace brovane::zarv_browser_layout_test
