// The drum panel rendered offscreen: the browser with no kit, the failed starter card,
// a download in progress and a two-mic kit with its mixer, at 1280 x 800 and at
// 700 x 420 doubled; and the panelshot scenes of the pads and the pad editor, written as
// PNG files and read back. The pictures are left in the build folder for people to look at.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdlib>
#include <cstring>

#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/devices/thrumel/thrumel_scene.hpp"
#include "tests/support/offscreen_shot.hpp"
#include "tests/thrumel_panel/thrumel_bench.hpp"

namespace brovane::thrumel_picture_test {
namespace {

using testing::ThrumelBench;

bool near(Rgba a, Rgba b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

struct Shot {
  testing::OffscreenShot shot;
  float scale = 1.0f;
  Rgba at(float x, float y) const {
    return shot.image.at(static_cast<int>(x * scale), static_cast<int>(y * scale));
  }
};

// One picture of the panel at w x h; `card` draws a status record in place of the body.
Shot thrumel_shot(ThrumelBench& b, float w, float h, float scale, const char* file,
                  const std::optional<KitStatus>& card = std::nullopt) {
  Shot s;
  s.scale = scale;
  const Rect rect{0, 0, w, h};
  s.shot = testing::offscreen_shot(w, h, scale, [&](Ui& ui) {
    if (card) {
      ui.painter().rect_filled(rect, 0.0f, tml::kPanelFill);
      thrumel_no_kit_body(b.editor, ui, b.state, {8, 44, w - 8, h - 8}, "plugin", w - 16 >= kThrumelWideWidth, card);
    } else {
      thrumel_panel(b.editor, ui, rect, "plugin", b.snapshot, b.state);
    }
  });
  if (s.shot.made) {
    std::string error;
    EXPECT_TRUE(write_png(file, s.shot.image, error)) << error;
  }
  return s;
}

TEST(ThrumelPicture, BrowserWithoutAKit) {
  ThrumelBench b;
  b.state.kits_pending = true;
  b.state.kits_reply = nlohmann::ordered_json::parse(R"({"installed": [
      {"id": "a", "name": "Alpha Room", "category": "acoustic", "tags": ["live", "warm"], "about": "A wooden room.",
       "pads": 14, "disk_mb": 61, "credit": "Ann", "license": "CC0"},
      {"id": "b", "name": "Beta Box", "category": "electronic", "about": "Analog drum machine.", "pads": 16, "disk_mb": 9}]})");
  const Shot s = thrumel_shot(b, 1280, 800, 1, "thrumel_browser.png");
  if (!s.shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << s.shot.error;
  EXPECT_TRUE(near(s.at(400, 400), tml::kWell, 3));  // the list well
  EXPECT_TRUE(near(s.at(20, 44 + 54 + 12), Rgba::hex(0x332c1f), 3));  // "All kits" selected
  EXPECT_TRUE(near(s.at(8 + 158 + 1 + 9.5f, 98 + 22), tml::kAccent, 3));  // the first row's bar
}

TEST(ThrumelPicture, FailedStarterAndDownloadCards) {
  ThrumelBench b;
  KitStatus failed;
  failed.kit_id = "boom-room";
  failed.name = "Boom Room";
  failed.stage = "failed";
  failed.starter = true;
  failed.detail = "connection refused";
  const Shot f = thrumel_shot(b, 1280, 800, 1, "thrumel_failed_starter.png", failed);
  if (!f.shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << f.shot.error;
  EXPECT_TRUE(near(f.at(640, 418 - 66 + 4), tml::kSection, 3));  // the card
  EXPECT_TRUE(near(f.at(100, 418), tml::kWell, 3));

  KitStatus running = failed;
  running.stage = "downloading";
  running.detail.reset();
  running.bytes_done = 5u << 20;
  running.bytes_total = 20u << 20;
  const Shot d = thrumel_shot(b, 700, 420, 2, "thrumel_downloading.png", running);
  ASSERT_TRUE(d.shot.made);
  EXPECT_EQ(d.shot.image.width, 1400);
  // The card spans 350 +- 230 at y 228 +- 66; the bar's first quarter is filled.
  const float tx = 350 - 230 + 18, rx = 350 + 230 - 18, y = 228 + 66 - 38;
  EXPECT_TRUE(near(d.at(tx + 0.1f * (rx - tx), y), tml::kAccent, 4));
  EXPECT_TRUE(near(d.at(tx + 0.6f * (rx - tx), y), tml::kWell, 4));
}

TEST(ThrumelPicture, TwoMicKitWithItsMixer) {
  ThrumelBench b({1280, 800});
  b.use_kit(testing::thrumel_kit_json("kit-a", "Kit A", 12, {"close", "room"},
                                      R"([{"name": "Studio", "about": "Glued.", "bus": {"glue": 0.6}}])"));
  const Shot s = thrumel_shot(b, 1280, 800, 1, "thrumel_two_mics.png");
  if (!s.shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << s.shot.error;
  const float G = 792 - 398;
  EXPECT_TRUE(near(s.at(200, G + 8 + 3), tml::kSection, 3));    // the kit bus box
  EXPECT_TRUE(near(s.at(200, G + 266 + 3), tml::kSection, 3));  // the mic mixer box
  EXPECT_TRUE(near(s.at(200, G + 262), tml::kPanelFill, 3));    // the gap between them
  const Shot narrow = thrumel_shot(b, 700, 420, 2, "thrumel_narrow.png");
  ASSERT_TRUE(narrow.shot.made);
  EXPECT_EQ(narrow.shot.image.height, 840);
}

TEST(ThrumelPicture, PadTilesFlashingAndOnTheSecondBank) {
  ThrumelBench b({1280, 800});
  b.use_kit(testing::thrumel_kit_json("kit-a", "Kit A", 12, {"main"}));
  b.state.pad_clicked_at[40] = b.editor.now();  // just played: the tile lights fully
  const Shot s = thrumel_shot(b, 1280, 800, 1, "thrumel_pads_flash.png");
  if (!s.shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << s.shot.error;
  // Tiles of 117.9 x 110.5 from (16, 68); note 40 is the fifth, left on the second row from the bottom.
  EXPECT_TRUE(near(s.at(30, 301 + 60), Rgba{181, 137, 57, 255}, 3));
  EXPECT_TRUE(near(s.at(30 + 124, 301 + 60), tml::kNameButton, 3));  // its unlit neighbour

  ThrumelBench banks({1280, 800});
  banks.use_kit(testing::thrumel_kit_json("kit-b", "Kit B", 17, {"main"}), "kit-b");
  banks.state.bank = 1;
  const Shot second = thrumel_shot(banks, 1280, 800, 1, "thrumel_pads_bank_b.png");
  ASSERT_TRUE(second.shot.made);
  EXPECT_TRUE(near(second.at(60, 470), tml::kNameButton, 3));  // the seventeenth pad, bottom left
  EXPECT_TRUE(near(second.at(190, 470), tml::kSection, 3));    // an empty slot beside it
}

// A panelshot scene (--level 47=n) written to `file` and read back from it.
struct ScenePicture {
  RgbaImage image;
  bool made = false;
  std::string error;
  Rgba at(float x, float y) const { return image.at(static_cast<int>(x), static_cast<int>(y)); }
};

ScenePicture scene_picture(int which, const char* file) {
  ScenePicture out;
  FakeEditor editor("thrumel");
  const std::shared_ptr<MeterTap> tap = meter_tap_new(0, 0).tap;
  tap->set_level(47, static_cast<float>(which));
  editor.set_meter_tap(tap);
  const testing::OffscreenShot shot =
      testing::offscreen_shot(1280, 800, 1, [&](Ui& ui) { draw_thrumel_scene(editor, ui, {0, 0, 1280, 800}); });
  out.error = shot.error;
  if (!shot.made || !write_png(file, shot.image, out.error)) return out;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load(file, &w, &h, &channels, 4);
  if (pixels == nullptr) {
    out.error = std::string("cannot read ") + file;
    return out;
  }
  out.image.width = w;
  out.image.height = h;
  out.image.pixels.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(pixels);
  out.made = true;
  return out;
}

TEST(ThrumelPicture, PadScenesReadBackFromTheirFiles) {
  const ScenePicture lit = scene_picture(4, "thrumel_scene_lit_pad.png");
  if (!lit.made) GTEST_SKIP() << "no offscreen OpenGL: " << lit.error;
  ASSERT_EQ(lit.image.width, 1280);
  EXPECT_TRUE(near(lit.at(30, 301 + 60), Rgba{181, 137, 57, 255}, 3));  // note 40 just played
  EXPECT_TRUE(near(lit.at(30 + 124, 301 + 60), tml::kNameButton, 3));
  const ScenePicture bank = scene_picture(5, "thrumel_scene_bank_b.png");
  ASSERT_TRUE(bank.made) << bank.error;
  EXPECT_TRUE(near(bank.at(60, 470), tml::kNameButton, 3));  // the seventeenth pad
  EXPECT_TRUE(near(bank.at(190, 470), tml::kSection, 3));

  // The gated snare's editor: the card's grid as the editor lays it out at 1280 x 800.
  const Rect editor_rect{8 + std::clamp(0.4f * 1264, 380.0f, 600.0f) + 8, 44, 1272, 792};
  const float box_bottom = 44 + 32 + std::clamp(748 * 0.26f, 140.0f, 240.0f);
  const PadControlsGrid grid = pad_controls_grid(editor_rect, box_bottom + 80);
  const PadEqGraph graph = pad_eq_graph(grid);
  const Vec2 low{graph.x_of(120), graph.y_of(-4)}, high{graph.x_of(9000), graph.y_of(5.5)};
  const ScenePicture gated = scene_picture(6, "thrumel_scene_gated_pad.png");
  ASSERT_TRUE(gated.made) << gated.error;
  EXPECT_TRUE(near(gated.at(low.x, low.y), tml::kAccent, 6));  // the shelves' handles
  EXPECT_TRUE(near(gated.at(high.x, high.y), tml::kAccent, 6));
  const float gap = grid.third_top() + 8;  // between the titles and the knobs, right of the graph
  EXPECT_TRUE(near(gated.at(graph.box.right + 40, gap), tml::kSection, 3));

  const ScenePicture raw = scene_picture(7, "thrumel_scene_raw.png");
  ASSERT_TRUE(raw.made) << raw.error;
  const Rgba handle = raw.at(low.x, low.y);
  EXPECT_LT(std::abs(handle.r - handle.b), 12);  // grey under the veil
  // #101215 under the veil (0b0d0f at 0xb7 premultiplied).
  EXPECT_TRUE(near(raw.at(graph.box.right + 40, gap), Rgba{15, 18, 21, 255}, 3));
  // Rows 1 and 2 of the card are as they were, but for the edited markers of the envelope
  // knobs: under Raw no mix is in use.
  const int x0 = static_cast<int>(grid.left), x1 = static_cast<int>(grid.right);
  const int plays = static_cast<int>(grid.left + 5 * grid.column + 9);
  int differing = 0;
  for (int y = static_cast<int>(grid.top); y < static_cast<int>(grid.third_top() - 8); ++y) {
    for (int x = y < grid.second_top() ? x0 : plays; x < x1; ++x) {
      differing += !near(raw.image.at(x, y), gated.image.at(x, y), 0);
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace brovane::thrumel_picture_test
