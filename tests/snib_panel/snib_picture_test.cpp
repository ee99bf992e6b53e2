// Snib's panel scene rendered offscreen: the cut phrase with slices sounding at the
// editor's 1280 x 778 and narrow at 779 x 500 doubled, and the empty box as a drop target.
// The pictures are left in the build folder for people to look at.
#include <gtest/gtest.h>

#include "engine/dsp/tap.hpp"
#include "panels/devices/snib/snib_panel.hpp"
#include "panels/devices/snib/snib_scene.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/offscreen.hpp"
#include "tests/support/offscreen_shot.hpp"

namespace brovane::snib_picture_test {
namespace {

using namespace snib_ui;

testing::OffscreenShot render_snib(float w, float h, float scale, bool empty, const char* file) {
  FakeEditor editor("snib");
  if (empty) {
    auto tap = meter_tap_new(0, 0).tap;
    tap->set_level(47, 1.0f);
    editor.set_meter_tap(tap);
  }
  testing::OffscreenShot shot =
      testing::offscreen_shot(w, h, scale, [&](Ui& root) { draw_snib_scene(editor, root, {0, 0, w, h}); });
  if (shot.made) {
    std::string error;
    EXPECT_TRUE(write_png(file, shot.image, error)) << error;
  }
  return shot;
}

TEST(SnibPicture, ACutPhraseWithSlicesSounding) {
  const testing::OffscreenShot shot = render_snib(1280, 778, 1, false, "snib_panel.png");
  if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
  EXPECT_TRUE(testing::near_colour(shot.image.at(4, 400), kBackground, 2));
  // The third pad flashes at level 0.9; the first rests.
  const SnibLayout l = snib_layout({0, 0, 1280, 778});
  const SnibPadGrid g = snib_pad_grid(8, l.x0, l.x1, l.pads_top, l.pads_bottom);
  const Vec2 lit = g.pad(2).center(), rest = g.pad(0).center();
  EXPECT_TRUE(testing::near_colour(shot.image.at(static_cast<int>(lit.x), static_cast<int>(lit.y)),
                                   snib_pad_fill(0.9f * 0.85f), 3));
  EXPECT_TRUE(testing::near_colour(shot.image.at(static_cast<int>(rest.x), static_cast<int>(rest.y)), kBox, 3));
  // Bright waveform columns stand inside the box.
  EXPECT_GT(testing::pixels_near(shot.image, Rgba::hex(0x7f8b99), 12), 2000);
}

TEST(SnibPicture, NarrowAtScaleTwoAndTheEmptyDropBox) {
  const testing::OffscreenShot narrow = render_snib(779, 500, 2, false, "snib_narrow.png");
  if (!narrow.made) GTEST_SKIP() << "no offscreen OpenGL: " << narrow.error;
  EXPECT_EQ(narrow.image.width, 1558);
  EXPECT_EQ(narrow.image.height, 1000);

  const testing::OffscreenShot empty = render_snib(1280, 778, 1, true, "snib_drop.png");
  ASSERT_TRUE(empty.made);
  const SnibLayout l = snib_layout({0, 0, 1280, 778});
  // The drop frame's left edge runs down the box in orange.
  int orange = 0;
  for (int y = static_cast<int>(l.y0 + 40); y < static_cast<int>(l.wave_bottom - 10); ++y) {
    for (int x = static_cast<int>(l.x0) + 1; x <= static_cast<int>(l.x0) + 5; ++x) {
      const Rgba p = empty.image.at(x, y);
      orange += p.r > 150 && p.r > 2 * p.b && p.g < p.r;
    }
  }
  EXPECT_GT(orange, static_cast<int>(l.wave_bottom - l.y0 - 60));
}

}  // namespace
}  // namespace brovane::snib_picture_test
