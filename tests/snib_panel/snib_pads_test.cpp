// Snib's pads: levels from the tap's slice peaks (taken back to 0) and their fade, the
// fills and dark text of a flash, key names and captions by size, auditions by key map
// and the right-click that reverses a slice.
#include <gtest/gtest.h>

#include "engine/dsp/tap.hpp"
#include "tests/snib_panel/snib_bench.hpp"

namespace brovane::snib_pads_test {
namespace {

using testing::SnibBench;

constexpr Rgba kDark = Rgba::hex(0x0b0d10);
constexpr Rgba kOrange = Rgba::hex(0xff7a3d);

Vec2 pad_centre(const SnibBench& b, std::size_t i) {
  const auto l = b.layout();
  return snib_pad_grid(b.state.pad_levels.size(), l.x0, l.x1, l.pads_top, l.pads_bottom).pad(i).center();
}

TEST(SnibPads, PeaksLightThePadsAndFade) {
  SnibBench b;
  b.cut(3);
  b.editor.set_value("keymap", 1);  // no pad highlighted
  b.h.set_time_step(0.05);
  MeterTap& tap = b.set_slots({{8, 0.1f}, {9, 0.2f}, {10, 0.5f}});
  b.frame();
  EXPECT_EQ(tap.level(8), 0.0f);  // taken, so each peak counts once
  EXPECT_EQ(tap.level(9), 0.0f);
  EXPECT_NEAR(b.state.pad_levels[0], 0.3f, 1e-6);
  EXPECT_NEAR(b.state.pad_levels[1], 0.6f, 1e-6);
  EXPECT_NEAR(b.state.pad_levels[2], 1.0f, 1e-6);
  EXPECT_EQ(b.rects_filled(Rgba::premultiplied(78, 47, 35, 255)).size(), 1u);
  EXPECT_EQ(b.rects_filled(Rgba::premultiplied(139, 73, 44, 255)).size(), 1u);
  // Pad 1 (level 0.3) keeps a bright number; pad 2 (0.6) turns it dark.
  EXPECT_EQ(b.text("1")->fill, Rgba::hex(0xeceff2));
  const auto twos = b.texts("2");
  ASSERT_FALSE(twos.empty());
  EXPECT_EQ(twos.back()->fill, kDark);
  // A lower new peak leaves the level to fade on: 0.05 s fades 0.125.
  tap.set_level(9, 0.1f);
  b.frame();
  EXPECT_NEAR(b.state.pad_levels[1], 0.475f, 1e-6);
  EXPECT_NEAR(b.state.pad_levels[2], 0.875f, 1e-6);
  // A long frame fades at most 0.1 s worth: one more frame of 0.05 s, then one of 1 s.
  b.h.set_time_step(1.0);
  b.frame();
  b.frame();
  EXPECT_NEAR(b.state.pad_levels[2], 0.875f - 0.125f - 0.25f, 1e-5);
}

TEST(SnibPads, LevelsFollowTheSliceCountAndTheTapsForty) {
  SnibBench b;
  b.cut(44);
  b.state.pad_levels = {0.4f};
  MeterTap& tap = b.set_slots({{47, 1.0f}});
  b.frame();
  ASSERT_EQ(b.state.pad_levels.size(), 44u);
  EXPECT_NEAR(b.state.pad_levels[39], 1.0f, 1e-6);  // slot 47 is slice 39
  EXPECT_EQ(b.state.pad_levels[40], 0.0f);
  EXPECT_EQ(tap.level(47), 0.0f);
  b.cut(2);
  b.frame();
  EXPECT_EQ(b.state.pad_levels.size(), 2u);
}

TEST(SnibPads, KeyNamesAndCaptionsBySize) {
  {
    // 400 wide: 7 pads of 44 points show no key names.
    SnibBench b({400, 500});
    b.cut(7);
    b.frame();
    EXPECT_EQ(b.text("C2"), nullptr);
    SnibBench wide({1280, 778});
    wide.cut(7);
    wide.frame();
    EXPECT_NE(wide.text("C2"), nullptr);
    EXPECT_NE(wide.text("F#2"), nullptr);
    wide.editor.set_value("keymap", 2);
    wide.frame();
    EXPECT_EQ(wide.text("C2"), nullptr);  // Keys mode: no key names
  }
  // Captions: the name, else the sung note, else "·"; "REV" when reversed; none on low pads.
  for (const float height : {778.0f, 250.0f}) {
    SnibBench b({1280, height});
    snib::State s = b.cut(3);
    s.slices[0].name = "ooh";
    s.slices[1].pitch = 61.4f;
    s.slices[2].rev = true;
    b.use(s);
    b.frame();
    const auto l = b.layout();
    const bool tall = l.pads_bottom - l.pads_top > 34.0f;
    EXPECT_EQ(b.text("ooh") != nullptr, tall) << height;
    EXPECT_EQ(b.text("C#4") != nullptr, tall);
    EXPECT_EQ(b.text("\u00b7") != nullptr, tall);
    EXPECT_EQ(b.text("REV") != nullptr, tall);
  }
}

TEST(SnibPads, AClickPlaysBySliceOrNoteAsTheKeyMapSays) {
  const struct {
    double keymap;
    std::size_t pad;
    std::vector<double> slice_written;
    nlohmann::json args;
  } cases[] = {
      {1, 2, {}, {{"target", "plugin"}, {"slice", 2}}},
      {0, 2, {2}, {{"target", "plugin"}, {"slice", 2}}},
      {2, 2, {2}, {{"target", "plugin"}, {"note", 61}}},
      {2, 3, {3}, {{"target", "plugin"}, {"note", 55}}},  // no pitch: the root parameter
  };
  for (const auto& c : cases) {
    SnibBench b;
    snib::State s = b.cut(5);
    s.slices[2].pitch = 61.4f;
    b.use(s);
    b.editor.set_value("keymap", c.keymap);
    b.editor.set_value("root", 55.7);
    b.frame();
    b.click(pad_centre(b, c.pad));
    const auto plays = b.commands_named("snib_audition");
    ASSERT_EQ(plays.size(), 1u) << c.keymap;
    EXPECT_TRUE(plays[0].synchronous);
    EXPECT_EQ(plays[0].args, c.args);
    EXPECT_EQ(b.written("slice"), c.slice_written);
  }
}

TEST(SnibPads, PadsModeOutlinesNoPadInOrange) {
  for (const double keymap : {0.0, 1.0}) {
    SnibBench b;
    b.cut(4);
    b.editor.set_value("keymap", keymap);
    b.editor.set_value("slice", 1);
    b.frame();
    std::size_t orange = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) orange += op->stroke.colour == kOrange && op->stroke.width == 1.5f;
    EXPECT_EQ(orange, keymap == 1.0 ? 0u : 1u);
  }
}

TEST(SnibPads, ARightClickTurnsTheReverseOver) {
  SnibBench b;
  snib::State s = b.cut(3);
  s.slices[1].rev = true;
  b.use(s);
  b.frame();
  b.right_click(pad_centre(b, 1));
  b.right_click(pad_centre(b, 2));
  const auto edits = b.commands_named("snib_slice");
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].args, (nlohmann::json{{"target", "plugin"}, {"slice", 1}, {"reverse", false}}));
  EXPECT_EQ(edits[1].args, (nlohmann::json{{"target", "plugin"}, {"slice", 2}, {"reverse", true}}));
  EXPECT_TRUE(b.commands_named("snib_audition").empty());
}

}  // namespace
}  // namespace brovane::snib_pads_test
