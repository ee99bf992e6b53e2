// Pictures of the seven effect-unit devices' generic panels over the taps their own
// processors left after playing a signal suited to each (the fx-run scene): at the
// editor's default size and at scale 2, each with the marks its view draws from the live
// values. The pictures are left in the build folder for people to look at.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "panels/fx/fx_run_scene.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/offscreen.hpp"
#include "tests/support/offscreen_shot.hpp"
#include "tests/support/test_file.hpp"

namespace brovane::generic_pictures_test {
namespace {

TEST(GenericPictures, EachDeviceOverItsOwnRun) {
  const Rgba white = Rgba::hex(0xffffff), frozen = Rgba::hex(0x4fb3c8), accent = Rgba::hex(0xd46a6a);
  struct Case {
    const char* id;
    std::vector<std::pair<const char*, double>> values;
    Rgba mark;      // a colour only the live view draws much of
    int at_least;   // pixels of it at scale 1
  } cases[] = {
      {"ott", {{"amount", 1.0}}, accent, 300},
      {"pump", {{"trigger", 1.0}}, white, 20},       // the dot at the present gain
      {"gater", {}, white, 20},
      {"shimmer", {{"freeze", 1.0}, {"mix", 1.0}}, frozen, 800},  // the frozen bar
      {"shifter", {{"shift_hz", 100.0}}, accent, 1000},  // the shifted partials
      {"autowah", {}, white, 800},                 // the curve at the present cutoff
      {"distortion", {{"type", 2.0}}, white, 300},  // the part of the curve the input spans
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    FakeEditor editor(c.id);
    for (const auto& [name, value] : c.values) edit_param(editor, name, value, false);
    for (const float scale : {1.0f, 2.0f}) {
      const testing::OffscreenShot shot = testing::offscreen_shot(
          1280, 778, scale, [&](Ui& root) { draw_fx_run_scene(editor, root, {0, 0, 1280, 778}); });
      if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
      const std::string name = std::string("generic_") + c.id + (scale > 1.0f ? "@2x.png" : ".png");
      std::string error;
      EXPECT_TRUE(write_png(brovane_test_file(name.c_str()), shot.image, error)) << error;
      EXPECT_EQ(shot.image.width, static_cast<int>(1280 * scale));
      EXPECT_EQ(shot.image.height, static_cast<int>(778 * scale));
      const int marks = testing::pixels_near(shot.image, c.mark, 12);
      EXPECT_GE(marks, static_cast<int>(c.at_least * scale * scale));
    }
  }
}

// While not frozen the shimmer's bar is green: the blue is the freeze's alone.
TEST(GenericPictures, OnlyAFrozenShimmerShowsItsBlueBar) {
  FakeEditor editor("shimmer");
  edit_param(editor, "mix", 1.0, false);
  const testing::OffscreenShot shot = testing::offscreen_shot(
      1280, 778, 1.0f, [&](Ui& root) { draw_fx_run_scene(editor, root, {0, 0, 1280, 778}); });
  if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
  EXPECT_LT(testing::pixels_near(shot.image, Rgba::hex(0x4fb3c8), 12), 20);
  EXPECT_GT(testing::pixels_near(shot.image, Rgba::hex(0x4cb87c), 12), 100);
}

}  // namespace
}  // namespace brovane::generic_pictures_test
