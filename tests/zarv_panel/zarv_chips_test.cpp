// Zarv's source chips: the evenly filled grid, the rows a short rect cuts off, the level
// bar, the in-use border and label, and a drag that writes the source and the chip's
// centre, which the root clears on a release over nothing without sending anything.
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/zarv_chips.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_chips_test {
namespace {

std::array<std::uint8_t, 22> all_sources() {
  std::array<std::uint8_t, 22> s{};
  std::iota(s.begin(), s.end(), std::uint8_t{1});
  return s;
}

TEST(ZarvChips, GridFillsRowsEvenly) {
  const ZarvChipGrid g = zarv_chip_grid(775, 22);
  EXPECT_EQ(g.rows, 3u);
  EXPECT_EQ(g.columns, 8u);
  EXPECT_FLOAT_EQ(g.chip_width, 92.5f);
  const Rect strip{10, 20, 785, 200};
  const Rect last = zarv_chip_rect(g, strip, 21);
  EXPECT_FLOAT_EQ(last.left, 10 + 5 * 97.5f);  // the sixth chip of the last row
  EXPECT_FLOAT_EQ(last.top, 20 + 2 * 29);
  const struct {
    float width;
    std::size_t count, columns, rows;
  } cases[] = {{0, 3, 1, 3}, {400, 16, 4, 4}, {1600, 22, 11, 2}};  // 400: 5 fit, 4 x 4 fill evenly
  for (const auto& c : cases) {
    const ZarvChipGrid h = zarv_chip_grid(c.width, c.count);
    EXPECT_EQ(h.columns, c.columns) << c.width;
    EXPECT_EQ(h.rows, c.rows) << c.width;
  }
}

struct ChipBench : testing::ZarvBench {
  explicit ChipBench(Rect strip) : ZarvBench({900, 300}) {
    draw = [this, strip](EditorSurface&, Ui& ui) {
      const auto sources = all_sources();
      zarv_source_chip(ui, state, live, strip, sources);
    };
  }
  ZarvLive live;
};

TEST(ZarvChips, ShortRectShowsTheFirstRowOnly) {
  ChipBench b({10, 20, 785, 20 + 24 + 27});  // the second row would end 1 point too low
  b.frame();
  EXPECT_NE(b.text("AMP ENV"), nullptr);
  EXPECT_NE(b.text("LFO 4"), nullptr);      // chip 8 of the first row
  EXPECT_EQ(b.text("VELOCITY"), nullptr);   // the second row's first
}

TEST(ZarvChips, LevelBarAndInUseLook) {
  const Rect strip{10, 20, 785, 200};
  ChipBench b(strip);
  const Rgba lfo = zv::kModBlue;
  const Rect chip = zarv_chip_rect(zarv_chip_grid(775, 22), strip, 4);  // lfo1
  const auto bar_of = [&]() -> const DrawOp* {
    for (const DrawOp* op : b.rects_filled(lfo)) {
      if (op->rect.left == chip.left + 6) return op;
    }
    return nullptr;
  };
  const struct {
    float level;
    float height;  // 0: no bar
  } cases[] = {{0.03f, 0}, {-0.5f, 7}, {2.0f, 14}};
  for (const auto& c : cases) {
    b.live.sources[5] = c.level;
    b.frame();
    const DrawOp* bar = bar_of();
    if (c.height == 0) {
      EXPECT_EQ(bar, nullptr) << c.level;
    } else {
      ASSERT_NE(bar, nullptr) << c.level;
      EXPECT_FLOAT_EQ(bar->rect.height(), c.height);
    }
    // No modulation row: the plain border and the grey label, whatever the level.
    EXPECT_EQ(b.text("LFO 1")->fill, zv::kSecondary);
  }
  b.live.row_store[0] = {0, 5, *zarv::param_index("pitch"), 0.5, 0};
  b.live.row_count = 1;
  b.frame();
  EXPECT_EQ(b.text("LFO 1")->fill, move_toward(lfo, zv::kText, 0.4f));
  bool border = false;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
    border |= op->rect == chip && op->stroke.colour == at_alpha(lfo, 140);
  }
  EXPECT_TRUE(border);
  // Without the live flag only the macros show a level.
  b.live.live = false;
  b.live.sources[15] = 1.0f;
  b.frame();
  EXPECT_EQ(bar_of(), nullptr);
  EXPECT_EQ(b.rects_filled(zv::kCream).size(), 1u);
}

TEST(ZarvChips, DragWritesTheSourceAndReleaseOverNothingSendsNothing) {
  // The whole panel under the chips, and the root's release rule.
  testing::ZarvBench b;
  const Rect strip{10, 300, 785, 400};
  ZarvLive live;
  const auto panel_draw = b.draw;
  b.draw = [&](EditorSurface& e, Ui& ui) {
    panel_draw(e, ui);
    const auto sources = all_sources();
    zarv_source_chip(ui, b.state, live, strip, sources);
  };
  const Rect chip = zarv_chip_rect(zarv_chip_grid(775, 22), strip, 5);  // lfo2
  b.hover(chip.center());
  b.press();
  b.move({chip.center().x + 20, chip.center().y + 150});
  b.move({chip.center().x + 40, chip.center().y + 200});
  EXPECT_TRUE(b.state.source_drag);
  EXPECT_EQ(b.state.drag_source, 6);
  EXPECT_EQ(b.state.drag_origin, chip.center());
  b.release();
  EXPECT_FALSE(b.state.source_drag);
  EXPECT_TRUE(b.editor.commands().empty());
}

}  // namespace
}  // namespace brovane::zarv_chips_test
