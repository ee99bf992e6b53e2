// Glorn's panel scene rendered offscreen at scales 1 and 2: the editor's default size,
// the browser open, and the three-column and compact layouts. The pictures are left in
// the build folder for people to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

// Each picture at scales 1 and 2: the default size sounding, the browser with a search,
// the three columns and the compact body.
TEST(GlornPicture, EveryLayoutAtBothScales) {
  const struct {
    float w, h;
    bool browser;
    const char* name;
  } cases[] = {{1280, 778, false, "glorn_panel"},
               {1280, 778, true, "glorn_browser"},
               {1000, 380, false, "glorn_three_columns"},
               {700, 380, false, "glorn_compact"}};
  for (const auto& c : cases) {
    for (const int scale : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
      FakeEditor editor("glorn");
      if (c.browser) {
        auto tap = meter_tap_new(0, 0).tap;
        tap->set_level(47, 1.0f);
        editor.set_meter_tap(tap);
      }
      const GlornShot shot = render_glorn(c.w, c.h, static_cast<float>(scale), editor);
      if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
      std::string error;
      const std::string file = std::string(c.name) + (scale == 2 ? "@2x.png" : ".png");
      EXPECT_TRUE(write_png(file, shot.image, error)) << error;
      EXPECT_EQ(shot.image.width, static_cast<int>(scale * c.w));
      EXPECT_EQ(shot.image.height, static_cast<int>(scale * c.h));
      if (c.w != 1280) continue;
      // The background between the header and the body, and a section's fill inside CONTROL.
      EXPECT_TRUE(testing::near_colour(shot.image.at(640 * scale, 48 * scale), glorn_ui::kBackground, 2));
      if (!c.browser) {
        EXPECT_TRUE(testing::near_colour(shot.image.at(15 * scale, 300 * scale), glorn_ui::kSectionFill, 2));
      }
      // The header's mark is the image: its ground in the square's corners, where the
      // vector form leaves the background.
      EXPECT_TRUE(testing::near_colour(shot.image.at(11 * scale, 12 * scale), kGlornMarkGround, 6));
      EXPECT_TRUE(testing::near_colour(shot.image.at(40 * scale, 41 * scale), kGlornMarkGround, 6));
    }
  }
}

}  // namespace
}  // namespace brovane::glorn_picture_test
