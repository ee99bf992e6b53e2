// Zarv's editor frame rendered offscreen at 1280 x 778, scales 1 and 2, written as PNG
// and read back from the file: the separator row under the header, the two meter bars'
// colours (peak 0.6 lit, 0.95 in alarm), the five lit voice dots 6 points apart and the
// drawn mark's teal waves. The pictures are left in the build folder for people to see.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "panels/devices/zarv/browser/zarv_picker.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_scene.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/support/offscreen_shot.hpp"

namespace brovane::zarv_picture_test {
namespace {

struct Png {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  Rgba at(float x, float y, float s) const {
    const int px = static_cast<int>(x * s);
    const int py = static_cast<int>(y * s);
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * width + px) * 4];
    return Rgba::from_straight(p[0], p[1], p[2], p[3]);
  }
};

Png read_png(const char* path) {
  Png png;
  int channels = 0;
  stbi_uc* data = stbi_load(path, &png.width, &png.height, &channels, 4);
  if (data == nullptr) return png;
  png.rgba.assign(data, data + static_cast<std::size_t>(png.width) * png.height * 4);
  stbi_image_free(data);
  return png;
}

TEST(ZarvPicture, HeaderReadBackFromThePng) {
  const struct {
    float scale;
    const char* file;
  } cases[] = {{1, "zarv_frame.png"}, {2, "zarv_frame_x2.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    FakeEditor editor("zarv");
    const testing::OffscreenShot shot =
        testing::offscreen_shot(1280, 778, c.scale, [&](Ui& root) { draw_zarv_scene(editor, root, {0, 0, 1280, 778}); });
    if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
    std::string error;
    ASSERT_TRUE(write_png(c.file, shot.image, error)) << error;
    const Png png = read_png(c.file);
    ASSERT_EQ(png.width, static_cast<int>(1280 * c.scale));
    ASSERT_EQ(png.height, static_cast<int>(778 * c.scale));
    const float s = c.scale;

    // Header 10..46, separator at round(46 + 6) + 0.5, a 1-point line (smoothed over
    // the rows next to it at scale 2).
    EXPECT_TRUE(testing::near_colour(png.at(640, 52.25f, s), zv::kStroke, 6)) << "separator";
    EXPECT_FALSE(testing::near_colour(png.at(640, 50.5f, s), zv::kStroke, 6));
    EXPECT_FALSE(testing::near_colour(png.at(640, 54.5f, s), zv::kStroke, 6));

    // Meter bars from x 1224, rows 19..26 and 29..36.
    EXPECT_TRUE(testing::near_colour(png.at(1240, 22.5f, s), zv::kLit, 3)) << "peak 0.6";
    EXPECT_TRUE(testing::near_colour(png.at(1240, 32.5f, s), zv::kAlarm, 3)) << "peak 0.95";

    // Voice dots on the header's centre line (y 28): the lit ones, as runs of light pixels.
    const auto lit = [&](int x) {
      for (int y = static_cast<int>(27 * s); y <= static_cast<int>(28 * s); ++y) {
        const std::uint8_t* p = &png.rgba[(static_cast<std::size_t>(y) * png.width + x) * 4];
        if (p[0] > 150 && p[2] > 180) return true;
      }
      return false;
    };
    std::vector<float> centres;
    int run_start = -1;
    for (int x = static_cast<int>(900 * s); x < static_cast<int>(1212 * s); ++x) {
      if (lit(x) && run_start < 0) run_start = x;
      if (!lit(x) && run_start >= 0) {
        centres.push_back((static_cast<float>(run_start) + static_cast<float>(x - 1)) / 2.0f);
        run_start = -1;
      }
    }
    ASSERT_EQ(centres.size(), 5u) << "five voices sounding";
    for (std::size_t i = 1; i < centres.size(); ++i) EXPECT_NEAR(centres[i] - centres[i - 1], 6 * s, 1.0) << i;

    // The drawn mark: teal waves inside its 30-point square at (10, 13).
    int teal = 0;
    for (int y = static_cast<int>(13 * s); y < static_cast<int>(43 * s); ++y) {
      for (int x = static_cast<int>(10 * s); x < static_cast<int>(40 * s); ++x) {
        const std::uint8_t* p = &png.rgba[(static_cast<std::size_t>(y) * png.width + x) * 4];
        teal += p[1] > 120 && p[2] > 100 && p[0] < 120;
      }
    }
    EXPECT_GT(teal, static_cast<int>(20 * s * s));
  }
}

// `over` at `alpha` on `under`, as the blend of the picture gives it.
Rgba zpicture_blend(Rgba under, Rgba over, int alpha) {
  const auto mix = [&](int u, int o) { return static_cast<std::uint8_t>(std::lround((o * alpha + u * (255 - alpha)) / 255.0)); };
  return Rgba::from_straight(mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b), 255);
}

// A quarter of the way from `c` to the lit colour: the preview's front curve.
Rgba zpicture_front(Rgba c) { return zpicture_blend(c, zv::kLit, 64); }

// Pixels near `c` inside `r` (points).
int zpicture_count(const Png& png, const Rect& r, float s, Rgba c, int tolerance) {
  int n = 0;
  for (int y = static_cast<int>(r.top * s); y < static_cast<int>(r.bottom * s); ++y) {
    for (int x = static_cast<int>(r.left * s); x < static_cast<int>(r.right * s); ++x) {
      const std::uint8_t* p = &png.rgba[(static_cast<std::size_t>(y) * png.width + x) * 4];
      n += testing::near_colour(Rgba::from_straight(p[0], p[1], p[2], 255), c, tolerance);
    }
  }
  return n;
}

// The scene laid out headless (two frames, as the picture), the pointer at `pointer`.
struct ZpictureLayout {
  explicit ZpictureLayout(void (*scene)(EditorSurface&, Ui&, const Rect&), std::optional<Vec2> pointer = std::nullopt) {
    if (pointer) h.move_to(*pointer);
    const auto build = [&](Ui& ui) { scene(editor, ui, {0, 0, 1280, 778}); };
    h.frame(build);
    h.frame(build);
  }
  std::vector<Rect> rects(Rgba fill) const {
    std::vector<Rect> out;
    for (const DrawOp* op : h.painted().of_kind(DrawKind::Rect)) {
      if (op->fill == fill) out.push_back(op->rect);
    }
    return out;
  }
  FakeEditor editor{"zarv"};
  UiHarness h{{1280, 778}};
};

TEST(ZarvPicture, BrowserAndPickerReadBackFromThePng) {
  // The browser: "Reese" selected in the list, the "All presets" row's bar, the detail
  // pane's preview with its front curve in the accent.
  const ZpictureLayout browser(draw_zarv_browser_scene);
  const std::vector<Rect> selected = browser.rects(at_alpha(zv::kAccent, 33));
  ASSERT_EQ(selected.size(), 1u);
  const Rect row = selected[0];
  std::vector<Rect> bars;
  for (const Rect& r : browser.rects(zv::kAccent)) {
    if (r.width() == 2.0f) bars.push_back(r);
  }
  ASSERT_EQ(bars.size(), 1u);
  std::optional<Rect> box;
  for (const Rect& r : browser.rects(zv::kWell)) {
    if (r.left > 1280 - 330 && r.height() >= 90) box = r;
  }
  ASSERT_TRUE(box);

  // The picker for oscillator 2 with the pointer over the first recipe table of the grid.
  const ZpictureLayout plain(draw_zarv_picker_scene);
  std::optional<std::size_t> recipe;
  for (const std::size_t i : zarv_picker_tables(0)) {
    if (i >= 52 && !recipe) recipe = i;
  }
  ASSERT_TRUE(recipe);
  ZarvPanelState names;
  const auto entry_text = plain.h.painted().texts(zarv_table_name(names, *recipe));
  ASSERT_FALSE(entry_text.empty());
  const Vec2 at = entry_text[0]->rect.center();
  const ZpictureLayout picker(draw_zarv_picker_scene, at);
  const auto pane_names = picker.h.painted().texts(zarv_table_name(names, *recipe));
  EXPECT_EQ(pane_names.size(), 2u);  // the entry and the pane's title
  const std::vector<Rect> hovered = picker.rects(zv::kBoxHovered);
  ASSERT_EQ(hovered.size(), 1u);
  std::optional<Rect> pane;
  for (const Rect& r : picker.rects(zv::kWell)) {
    if (r.width() == 300.0f) pane = r;
  }
  ASSERT_TRUE(pane);

  const struct {
    float scale;
    const char* browser;
    const char* picker;
  } cases[] = {{1, "zarv_browser.png", "zarv_picker.png"}, {2, "zarv_browser_x2.png", "zarv_picker_x2.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    const float s = c.scale;
    FakeEditor editor("zarv");
    const testing::OffscreenShot shot = testing::offscreen_shot(
        1280, 778, s, [&](Ui& root) { draw_zarv_browser_scene(editor, root, {0, 0, 1280, 778}); });
    if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
    std::string error;
    ASSERT_TRUE(write_png(c.browser, shot.image, error)) << error;
    const Png png = read_png(c.browser);
    ASSERT_EQ(png.width, static_cast<int>(1280 * s));
    // Beside the name and above the about line: the row's tint over the card, and none on
    // the row below it.
    const Vec2 tint{row.right - 95.0f, row.top + 4.5f};
    EXPECT_TRUE(testing::near_colour(png.at(tint.x, tint.y, s), zpicture_blend(zv::kCard, zv::kAccent, 33), 5))
        << "selected row";
    EXPECT_FALSE(testing::near_colour(png.at(tint.x, tint.y + row.height() + 3.0f, s),
                                      zpicture_blend(zv::kCard, zv::kAccent, 33), 5));
    EXPECT_TRUE(testing::near_colour(png.at(bars[0].left + 0.5f, bars[0].center().y, s), zv::kAccent, 8)) << "bar";

    const testing::OffscreenShot pick = testing::offscreen_shot(
        1280, 778, s, [&](Ui& root) { draw_zarv_picker_scene(editor, root, {0, 0, 1280, 778}); }, at);
    ASSERT_TRUE(pick.made);
    ASSERT_TRUE(write_png(c.picker, pick.image, error)) << error;
    const Png picked = read_png(c.picker);
    EXPECT_TRUE(testing::near_colour(picked.at(hovered[0].right - 4.0f, hovered[0].center().y, s), zv::kBoxHovered, 4))
        << "hovered entry";
  }
}

}  // namespace
}  // namespace brovane::zarv_picture_test
