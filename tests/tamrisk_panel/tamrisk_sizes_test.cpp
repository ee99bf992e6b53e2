// The chord tool's panel over the harness sweep of sizes, playing view and browser:
// no inverted rectangle, no text of negative width, nothing that is not finite.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/tamrisk_panel/tamrisk_bench.hpp"

namespace brovane::tamrisk_sizes_test {
namespace {

using testing::TamriskBench;

// Sweeps one bench through every pairing of the widths and heights, with the browser shut and then
// open, and checks all recorded draw operations for finite coordinates and for widths and heights
// that are not negative. The board and suggestions are filled once beforehand, so marks, lit keys
// and glow are drawn at the small sizes too.
bool finite_rect(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

TEST(TamriskSizes, DegenerateSizesDrawNothingBroken) {
  const float widths[] = {0, 1, 8, 16, 20, 50, 100, 200, 300, 400, 560, 700, 819, 820, 900, 1100, 1280, 1600};
  const float heights[] = {0, 1, 16, 40, 60, 100, 200, 300, 415, 416, 600, 778, 900};
  TamriskBench b({1600, 900});
  // 65535 sets 16 bits, so notes 0 to 15 sound; 4095 lights slots 0 to 11; 3 makes slot 2 active;
  // 7 marks keys 0 to 2 as down.
  b.board({{0, 65535.0f}, {8, 4095.0f}, {10, 3.0f}, {13, 7.0f}});
  b.state.suggestions = {{4, "a"}, {14, "b"}, {0, "c"}};
  for (const bool browser : {false, true}) {
    for (const float w : widths) {
      for (const float h : heights) {
        b.resize({w, h});
        b.state.browser_open = browser;
        b.frame();
        ASSERT_FALSE(b.h.output().failed) << w << " x " << h;
        for (const DrawOp& op : b.rec().ops()) {
          ASSERT_TRUE(finite_rect(op.rect)) << w << " x " << h;
          for (const Vec2& p : op.points) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << w << " x " << h;
          if (op.kind == DrawKind::Rect) {
            EXPECT_GE(op.rect.width(), 0.0f) << w << " x " << h;
            EXPECT_GE(op.rect.height(), 0.0f) << w << " x " << h;
          }
          if (op.kind == DrawKind::Text) EXPECT_GE(op.rect.width(), 0.0f) << w << " x " << h << " " << op.text;
        }
        if (w == 0.0f || h == 0.0f) EXPECT_TRUE(b.rec().ops().empty()) << w << " x " << h;
      }
    }
  }
}

}  // namespace
}  // namespace brovane::tamrisk_sizes_test
