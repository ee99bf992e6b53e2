// The chord tool's panel scene rendered offscreen: the held pad glows in its accent,
// the others rest near the control fill, and the compact picture doubles at scale 2.
// The pictures are left in the build folder for people to look at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "panels/devices/tamrisk/tamrisk_scene.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/offscreen.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/support/offscreen_shot.hpp"

namespace brovane::tamrisk_picture_test {
namespace {

using TamriskShot = testing::OffscreenShot;

TamriskShot render_tamrisk(float w, float h, float scale, FakeEditor& editor) {
  return testing::offscreen_shot(w, h, scale, [&](Ui& root) { draw_tamrisk_scene(editor, root, {0, 0, w, h}); });
}

TEST(TamriskPicture, HeldPadGlowsAndOthersRest) {
  FakeEditor editor("tamrisk");
  const TamriskShot shot = render_tamrisk(1280, 778, 1, editor);
  if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
  std::string error;
  EXPECT_TRUE(write_png("tamrisk_panel.png", shot.image, error)) << error;
  const Rgba base = Rgba::hex(0x2a2e33), blue = Rgba::hex(0x4fb3c8);
  // Main 3 (held, glow 1) and main 5 (at rest), below their number labels.
  EXPECT_TRUE(testing::near_colour(shot.image.at(245, 140), move_toward(base, blue, 0.65f), 3));
  EXPECT_TRUE(testing::near_colour(shot.image.at(473, 140), move_toward(base, blue, 0.1f), 3));
}

TEST(TamriskPicture, CompactAtScaleTwo) {
  FakeEditor editor("tamrisk");
  const TamriskShot shot = render_tamrisk(900, 400, 2, editor);
  if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
  std::string error;
  EXPECT_TRUE(write_png("tamrisk_compact.png", shot.image, error)) << error;
  EXPECT_EQ(shot.image.width, 1800);
  EXPECT_EQ(shot.image.height, 800);
}

}  // namespace
}  // namespace brovane::tamrisk_picture_test
