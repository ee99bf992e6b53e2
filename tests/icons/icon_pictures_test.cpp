// Every icon through the offscreen OpenGL renderer: it lights pixels inside its
// rectangle and none far outside it. The contact sheet is left in the build folder for
// people to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "panels/icons/contact_sheet.hpp"
#include "panels/icons/icons.hpp"
#include "panels/ui/offscreen.hpp"
#include "tests/support/test_file.hpp"

namespace brovane {
namespace {

struct Offscreen {
  UiContext ui{FontOptions{.scale = 1.0f, .system_fonts = false, .sizes = {9.5f}}};
  std::unique_ptr<OffscreenRenderer> renderer;
  std::string error;
  Offscreen() { renderer = OffscreenRenderer::create(ui, error); }

  RgbaImage render(float w, float h, const std::function<void(Ui&)>& build) {
    FrameInput in;
    in.width = w;
    in.height = h;
    in.time = 1.0;
    return renderer->render(in, build, Rgba::hex(0x000000));
  }
};

bool lit(Rgba p) { return p.r + p.g + p.b > 3 * 60; }

TEST(IconPictures, EachIconLightsItsOwnSquare) {
  Offscreen off;
  if (!off.renderer) GTEST_SKIP() << "no offscreen OpenGL: " << off.error;
  const Rect box{10, 10, 40, 40};
  for (std::size_t i = 0; i < kIconCount; ++i) {
    const auto icon = static_cast<Icon>(i);
    const RgbaImage img = off.render(50, 50, [&](Ui& ui) { paint_icon(ui.painter(), box, icon, Rgba::hex(0xffffff)); });
    ASSERT_EQ(img.width, 50);
    int inside = 0, outside = 0;
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        if (!lit(img.at(x, y))) continue;
        // The marks take the square of side 32 around the centre; glyphs stay within it too.
        const bool in_square = x >= 8 && x < 42 && y >= 8 && y < 42;
        (in_square ? inside : outside) += 1;
      }
    }
    EXPECT_EQ(outside, 0) << icon_name(icon);
    if (icon == Icon::kesh_mark) {
      EXPECT_EQ(inside, 0);  // no image is embedded: the mark is absent
    } else {
      EXPECT_GT(inside, 12) << icon_name(icon);
    }
  }
}

TEST(IconPictures, ContactSheet) {
  Offscreen off;
  if (!off.renderer) GTEST_SKIP() << "no offscreen OpenGL: " << off.error;
  const RgbaImage img = off.render(1000, 720, [](Ui& ui) { draw_icon_sheet(ui, {0, 0, 1000, 720}); });
  const std::filesystem::path out = brovane_test_file("icons_contact_sheet.png");
  std::string error;
  ASSERT_TRUE(write_png(out.string(), img, error)) << error;
  EXPECT_EQ(img.at(1, 1), Rgba::hex(0x191b1e));
  EXPECT_EQ(img.at(60, 20), Rgba::hex(0x202327));  // inside the first cell, above its icons
}

}  // namespace
}  // namespace brovane
