// The amp matcher's panel scenes rendered offscreen: the mark's texture and the panel
// background, the captured tone's cyan curve in the plot, and the compact layout's size.
// The pictures are left in the build folder for people to look at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/dsp/tap.hpp"
#include "panels/devices/dolvek/dolvek_scene.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/offscreen.hpp"
#include "tests/support/offscreen_shot.hpp"

namespace brovane::dolvek_picture_test {
namespace {

using DolvekShot = testing::OffscreenShot;

DolvekShot render_dolvek(float w, float h, int scene) {
  FakeEditor editor("dolvek");
  std::shared_ptr<MeterTap> tap = meter_tap_new(0, 0).tap;
  tap->set_level(0, static_cast<float>(scene));
  editor.set_meter_tap(tap);
  return testing::offscreen_shot(w, h, 1, [&](Ui& root) { draw_dolvek_scene(editor, root, {0, 0, w, h}); });
}

int cyan_pixels(const RgbaImage& image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgba c = image.at(x, y);
      n += c.r > 120 && c.g > 190 && c.b > 195 && c.r < 190;
    }
  }
  return n;
}

TEST(DolvekPicture, ScenesInTheWideLayout) {
  const char* names[] = {"dolvek_start.png", "dolvek_nam.png", "dolvek_match.png", "dolvek_cabinet.png"};
  for (int scene = 0; scene < 4; ++scene) {
    const DolvekShot shot = render_dolvek(1280, 778, scene);
    if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
    std::string error;
    EXPECT_TRUE(write_png(names[scene], shot.image, error)) << error;
    SCOPED_TRACE(names[scene]);
    EXPECT_EQ(shot.image.at(640, 770), Rgba::hex(0x08090B));  // below the knobs
    // The mark: the decoded image paints cyan into its 32 x 32 square.
    int lit = 0;
    for (int y = 15; y < 47; ++y) {
      for (int x = 26; x < 58; ++x) lit += shot.image.at(x, y).g > 90;
    }
    EXPECT_GT(lit, 15);  // none without the texture
    // The plot of the match view carries a cyan curve.
    EXPECT_GT(cyan_pixels(shot.image, 26, 290, 540, 600), 200);
  }
}

TEST(DolvekPicture, CompactLayout) {
  const DolvekShot shot = render_dolvek(799, 460, 2);
  if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
  std::string error;
  EXPECT_TRUE(write_png("dolvek_compact.png", shot.image, error)) << error;
  EXPECT_EQ(shot.image.width, 799);
  EXPECT_EQ(shot.image.height, 460);
  EXPECT_GT(cyan_pixels(shot.image, 262, 52, 785, 372), 200);
}

}  // namespace
}  // namespace brovane::dolvek_picture_test
