// Renders the toolkit sample through the offscreen OpenGL renderer and checks a few
// pixels. The picture is left in the build folder for people to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/dsp/tap.hpp"
#include "panels/scenes.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/offscreen.hpp"
#include "tests/support/offscreen_shot.hpp"
#include "tests/support/test_file.hpp"

namespace brovane {
namespace {

using Shot = testing::OffscreenShot;

Shot render_sample(float w, float h, float scale, FakeEditor& editor) {
  return testing::offscreen_shot(w, h, scale, [&](Ui& root) { draw_graph_sample(editor, root, {0, 0, w, h}); });
}

TEST(Pictures, GraphFrameWithGridsCurveAndReadout) {
  FakeEditor editor("compressor");
  edit_param(editor, "threshold_db", -24.5, false);
  MeterTapWriter w = meter_tap_new(2, 0);
  w.tap->set_level(0, -9.0f);
  editor.set_meter_tap(w.tap);

  const Shot shot = render_sample(600, 400, 1.0f, editor);
  if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
  std::string error;
  // Next to the test program: always inside the build folder.
  const std::filesystem::path out = brovane_test_file("panels_ui_graph_sample.png");
  ASSERT_TRUE(write_png(out.string(), shot.image, error)) << error;
  const RgbaImage& img = shot.image;
  ASSERT_EQ(img.width, 600);
  ASSERT_EQ(img.height, 400);

  EXPECT_EQ(img.at(2, 2), Rgba::hex(0x191b1e));   // panel background
  EXPECT_EQ(img.at(30, 60), Rgba::hex(0x0d0e10));  // inside the graph well, between grid lines
  EXPECT_EQ(img.at(3, 396), Rgba::hex(0x191b1e));  // the margin under the knob box
  EXPECT_EQ(img.at(300, 385), Rgba::hex(0x202327));  // the knob box
  // The curve: amber along the graph, on the 0 dB line at the far left.
  EXPECT_GT(testing::pixels_near(img, Rgba::hex(0xe3a545), 24), 400);
  // Grid lines (strong and weak) and the read-out's light text.
  EXPECT_GT(testing::pixels_near(img, Rgba::hex(0x25282d), 2), 200);
  EXPECT_GT(testing::pixels_near(img, Rgba::hex(0xd9dce1), 40), 40);
  // The level bar holds 9 of 24 units of red from its top.
  EXPECT_GT(testing::pixels_near(img, Rgba::hex(0xe06a4a), 8), 1000);
}

TEST(Pictures, DisplayScaleDoublesThePixels) {
  FakeEditor editor("compressor");
  const Shot shot = render_sample(300, 200, 2.0f, editor);
  if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
  EXPECT_EQ(shot.image.width, 600);
  EXPECT_EQ(shot.image.height, 400);
  EXPECT_EQ(shot.image.at(1, 1), Rgba::hex(0x191b1e));
  EXPECT_GT(testing::pixels_near(shot.image, Rgba::hex(0xe3a545), 24), 400);
}

// Rows of `img` between y0 and y1 that hold a near-white pixel: the text's ink height.
int ink_rows(const RgbaImage& img, int y0, int y1) {
  int first = -1;
  int last = -1;
  for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y) {
    for (int x = 0; x < img.width; ++x) {
      const Rgba p = img.at(x, y);
      if (p.r > 200 && p.g > 200 && p.b > 200) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

TEST(Pictures, TooltipTextMatchesALabelAtEveryScale) {
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    UiContext ui(FontOptions{.scale = scale});
    std::string error;
    std::unique_ptr<OffscreenRenderer> r = OffscreenRenderer::create(ui, error);
    if (!r) GTEST_SKIP() << "no offscreen OpenGL: " << error;
    FrameInput in;
    in.width = 400;
    in.height = 200;
    in.scale = scale;
    in.time = 1.0;
    in.pointer = Vec2{60.0f, 120.0f};
    // A label in the top half; a hovered area asks for a tooltip in the bottom half.
    auto build = [&](Ui& root) {
      TextRun run;
      run.text = "Follow project";
      run.colour = Rgba::hex(0xffffff);
      root.painter().text({20.0f, 20.0f}, Align2::left_top(), run);
      if (root.interact({0, 100, 400, 200}, root.make_id("tip"), Sense::hover()).hovered) {
        root.tooltip("Follow project");
      }
    };
    RgbaImage img;
    for (int i = 0; i < 4; ++i) {
      img = r->render(in, build, Rgba::hex(0x191b1e));
      in.time += 1.0 / 60.0;
    }
    const int half = img.height / 2;
    const int label = ink_rows(img, 0, half);
    const int tip = ink_rows(img, half, img.height);
    ASSERT_GT(label, 0);
    ASSERT_GT(tip, 0) << "no tooltip drawn";
    EXPECT_NEAR(static_cast<double>(tip) / label, 1.0, 0.25) << "tooltip " << tip << " px, label " << label << " px";
  }
}

}  // namespace
}  // namespace brovane
