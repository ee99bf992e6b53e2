// Zarv's compact view: the single row below 236 high, the card sizes and columns by
// height and width, the macro labels, the filter heading shared with the SYNTH view, and
// a sweep of panel sizes that never paints a non-finite point.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "panels/devices/zarv/synth/zarv_compact_view.hpp"
#include "panels/devices/zarv/synth/zarv_synth_view.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_compact_test {
namespace {

TEST(ZarvCompact, FormsAndSizesByRect) {
  EXPECT_TRUE(zarv_compact_single_row({0, 0, 760, 235}));
  EXPECT_FALSE(zarv_compact_single_row({0, 0, 760, 236}));
  const struct {
    float w, h;
    float knob, macro, bottom;
    std::size_t oscillators;
    bool amp;
  } cases[] = {
      {760, 330, 30, 32, 94, 3, true},
      {760, 331, 34, 40, 102, 3, true},
      {699, 420, 34, 40, 102, 1, false},
      {700, 420, 34, 40, 102, 3, true},
  };
  for (const auto& c : cases) {
    const ZarvCompactCards g = zarv_compact_cards({0, 0, c.w, c.h});
    EXPECT_FLOAT_EQ(g.knob, c.knob) << c.h;
    EXPECT_FLOAT_EQ(g.macro_knob, c.macro) << c.h;
    EXPECT_FLOAT_EQ(g.bottom, c.bottom) << c.h;
    EXPECT_EQ(g.oscillators, c.oscillators) << c.w;
    EXPECT_EQ(g.amp, c.amp) << c.w;
  }
  const ZarvCompactRow row = zarv_compact_row({0, 0, 400, 120});
  EXPECT_FLOAT_EQ(row.size, 28);
  EXPECT_EQ(row.count, 7u);
  EXPECT_TRUE(row.divider);
  EXPECT_EQ(zarv_compact_row({0, 0, 100, 120}).count, 4u);  // never fewer than four
}

struct CompactBench : testing::ZarvBench {
  explicit CompactBench(Vec2 size) : ZarvBench(size) {
    draw = [this, size](EditorSurface& e, Ui& ui) {
      zarv_compact_view(e, ui, state, live, {0, 0, size.x, size.y}, "plugin", snapshot);
    };
  }
  ZarvLive live;
};

TEST(ZarvCompact, SingleRowLabelsAndDivider) {
  CompactBench b({400, 120});
  b.frame();
  EXPECT_NE(b.text("POSITION"), nullptr);
  EXPECT_NE(b.text("M3"), nullptr);
  EXPECT_EQ(b.text("M4"), nullptr);  // the eighth knob does not fit
  const std::array<std::string, 4> labels = compact_macro_labels(b.live, 0, 4);
  EXPECT_EQ(labels[0], "M1");
  EXPECT_EQ(labels[3], "M4");
}

TEST(ZarvCompact, FilterHeadingTogglesTheFilterTheSynthViewShows) {
  CompactBench b({760, 420});
  b.frame();
  b.click(b.at_text("FILTER 1"));
  EXPECT_EQ(b.state.filter_tab, 1);
  b.frame();
  b.click(b.at_text("FILTER 2"));
  EXPECT_EQ(b.state.filter_tab, 0);
  b.frame();
  b.click(b.at_text("FILTER 1"));
  ZarvLive live;
  b.draw = [&](EditorSurface& e, Ui& ui) {
    zarv_synth_view(e, ui, b.state, live, {0, 0, 760, 420}, "plugin", b.snapshot);
  };
  b.frame();
  EXPECT_EQ(b.state.filter_tab, 1);  // the SYNTH view opens on the same filter
}

TEST(ZarvSynthSizes, SweepPaintsOnlyFinitePoints) {
  for (float w = 0; w <= 1600; w += 160) {
    for (float h = 0; h <= 900; h += 90) {
      for (const bool tap : {false, true}) {
        testing::ZarvBench b({w, h});
        if (tap) b.tap(5, 0.2f, 0.6f, 0.9f);
        b.frame();
        for (const DrawOp& op : b.rec().ops()) {
          for (const Vec2 v : op.points) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << w << " x " << h;
          for (const MeshVertex& v : op.vertices) {
            ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y)) << w << " x " << h;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace brovane::zarv_compact_test
