// Glorn's panel scene rendered offscreen at the editor's default size, with the browser
// open, and in the three-column and compact layouts at scale 2. The pictures are left in
// the build folder for people to look at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/dsp/tap.hpp"
#include "panels/devices/glorn/glorn_look.hpp"
#include "panels/devices/glorn/glorn_scene.hpp"
#include "panels/icons/glorn_mark.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/offscreen.hpp"
#include "tests/support/offscreen_shot.hpp"

namespace brovane::glorn_picture_test {
namespace {

using GlornShot = testing::OffscreenShot;

GlornShot render_glorn(float w, float h, float scale, FakeEditor& editor) {
  return testing::offscreen_shot(w, h, scale, [&](Ui& root) { draw_glorn_scene(editor, root, {0, 0, w, h}); });
}

TEST(GlornPicture, DefaultSizeAndBrowser) {
  const struct {
    bool browser;
    const char* file;
  } cases[] = {{false, "glorn_panel.png"}, {true, "glorn_browser.png"}};
  for (const auto& c : cases) {
    FakeEditor editor("glorn");
    if (c.browser) {
      auto tap = meter_tap_new(0, 0).tap;
      tap->set_level(47, 1.0f);
      editor.set_meter_tap(tap);
    }
    const GlornShot shot = render_glorn(1280, 778, 1, editor);
    if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
    std::string error;
    EXPECT_TRUE(write_png(c.file, shot.image, error)) << error;
    // The background between the header and the body, and a section's fill inside CONTROL.
    EXPECT_TRUE(testing::near_colour(shot.image.at(640, 48), glorn_ui::kBackground, 2));
    if (!c.browser) {
      EXPECT_TRUE(testing::near_colour(shot.image.at(15, 300), glorn_ui::kSectionFill, 2));
    }
    // The header's mark is the image: its ground in the square's corners, where the
    // vector form leaves the background.
    EXPECT_TRUE(testing::near_colour(shot.image.at(11, 12), kGlornMarkGround, 6));
    EXPECT_TRUE(testing::near_colour(shot.image.at(40, 41), kGlornMarkGround, 6));
  }
}

TEST(GlornPicture, ThreeColumnsAndCompactAtScaleTwo) {
  const struct {
    float w, h;
    const char* file;
  } cases[] = {{1000, 380, "glorn_three_columns.png"}, {700, 380, "glorn_compact.png"}};
  for (const auto& c : cases) {
    FakeEditor editor("glorn");
    const GlornShot shot = render_glorn(c.w, c.h, 2, editor);
    if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
    std::string error;
    EXPECT_TRUE(write_png(c.file, shot.image, error)) << error;
    EXPECT_EQ(shot.image.width, static_cast<int>(2 * c.w));
    EXPECT_EQ(shot.image.height, static_cast<int>(2 * c.h));
  }
}

}  // namespace
}  // namespace brovane::glorn_picture_test
