// The chord tool panel's root: the status board's last slot, the glow and its repaints,
// when suggestions are recomputed, the full and compact layouts, and the header's set
// steps, scale and key lists and mode row.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/readers.hpp"
#include "tests/tamrisk_panel/tamrisk_bench.hpp"

namespace brovane::tamrisk_panel_test {
namespace {

using testing::TamriskBench;
using testing::begin_of;
using testing::end_of;
using testing::expect_events;
using testing::value_of;

// Drives the whole panel through a bench that stands in for the editor, then checks panel state,
// layout, drawn text and recorded commands. Tests put values on the status board or set a
// parameter, run a frame so that the panel takes them in, and read the result. State lives on
// between frames of one bench, so the order of steps inside a test matters, while a case that
// needs a fresh start builds its own bench.
TEST(TamriskRoot, LastTriggeredSlotBecomesActiveAndZeroKeepsIt) {
  TamriskBench b;
  b.frame();
  EXPECT_FALSE(b.state.active_slot);  // no board: nothing lit, nothing active
  // One bench runs all the steps, so each expects what the steps before it left: 3 names slot 2
  // (value less one), 10 names slot 9, and zero, negative and NaN leave the slot alone.
  const std::vector<std::pair<float, std::optional<std::uint32_t>>> steps = {
      {3.0f, 2u}, {0.0f, 2u}, {10.0f, 9u}, {-4.0f, 9u}, {std::nanf(""), 9u}};
  for (const auto& [value, active] : steps) {
    b.board({{10, value}});
    b.frame();
    EXPECT_EQ(b.state.active_slot, active) << value;
  }
}

TEST(TamriskRoot, GlowFadesAndRepaintsUntilSettled) {
  TamriskBench b;
  b.board({{8, 4.0f}});  // slot 2 on
  b.frame();
  EXPECT_EQ(b.state.glow[2], 1.0f);
  EXPECT_FALSE(b.h.output().repaint);  // 1.0 is settled
  b.board();
  // The glow is multiplied by 0.82 a frame. The second value is written as a product because the
  // loop compares floats exactly.
  const float expected[] = {0.82f, 0.82f * 0.82f};
  for (float e : expected) {
    b.frame();
    EXPECT_EQ(b.state.glow[2], e);
    EXPECT_TRUE(b.h.output().repaint);
  }
  EXPECT_FLOAT_EQ(b.state.glow[2], 0.6724f);
  int frames = 0;
  // The cap of 100 ends the loop if the repaint flag never clears; 0.82 to the 24th is about
  // 0.0085, the first power at or below 0.01.
  while (b.h.output().repaint && frames < 100) {
    b.frame();
    ++frames;
  }
  EXPECT_LE(b.state.glow[2], 0.01f);
  EXPECT_GT(b.state.glow[2] / 0.82f, 0.01f);  // it stopped on the first frame at or below
  b.board({{3, 1.0f}});  // a sounding note keeps frames coming
  b.frame();
  EXPECT_TRUE(b.h.output().repaint);
}

TEST(TamriskRoot, SuggestionsFollowTheActiveSlotAndTheViewOnly) {
  TamriskBench b;
  b.frames(3);
  EXPECT_EQ(b.state.suggestion_builds, 0u);
  b.board({{10, 5.0f}});  // slot 4 (main 5)
  b.frames(4);
  EXPECT_EQ(b.state.suggestion_builds, 1u);
  ASSERT_EQ(b.state.suggestions.size(), 3u);
  for (const PanelSuggestion& s : b.state.suggestions) {
    // Slots 0 to 6 are main and 14 to 18 colour; the rich slots 7 to 13 are not offered.
    EXPECT_TRUE(s.slot <= 6 || (s.slot >= 14 && s.slot <= 18)) << int(s.slot);
    EXPECT_NE(s.slot, 4);
    EXPECT_FALSE(s.reason.empty());
  }
  b.board({{10, 1.0f}});
  b.frames(2);
  // A new active slot rebuilds the suggestions but not the set view, which is why view_builds
  // below is 2 and not 3.
  EXPECT_EQ(b.state.suggestion_builds, 2u);
  b.editor.set_value("complexity", 4.0);
  b.frames(2);
  EXPECT_EQ(b.state.suggestion_builds, 3u);
  EXPECT_EQ(b.state.view_builds, 2u);
}

TEST(TamriskRoot, LayoutsByBodyHeightAndWidth) {
  struct Case {
    float inner_w, inner_h;
    bool compact, now_playing, columns;
  };
  // The body is the inner height less the 36 px header.
  const std::vector<Case> cases = {
      {1264, 379 + 36, true, true, false},   {1264, 380 + 36, false, true, true},
      {900, 300, true, false, false},        {901, 300, true, true, false},
  };
  for (const Case& c : cases) {
    TamriskBench b(TamriskBench::outer(c.inner_w, c.inner_h));
    b.frame();
    const TamriskLayout l = b.layout();
    EXPECT_EQ(l.compact, c.compact) << c.inner_w << " x " << c.inner_h;
    EXPECT_EQ(l.now_playing.has_value(), c.now_playing) << c.inner_w;
    EXPECT_EQ(b.text("VOICING") != nullptr, c.columns) << c.inner_h;
    EXPECT_EQ(b.text("NOW PLAYING") != nullptr, c.now_playing) << c.inner_w;
  }
  TamriskBench wide(TamriskBench::outer(900, 300));
  const TamriskLayout l = wide.layout();
  // The body is 300 - 36 = 264, so half is 132, cut to 96 here; at width 899 the range is 96 to
  // 150 and 132 stands.
  EXPECT_FLOAT_EQ(l.pads.height(), std::clamp(0.5f * 264.0f, 56.0f, 96.0f));
  EXPECT_FLOAT_EQ(l.keys.width(), 900.0f);
  TamriskBench narrow(TamriskBench::outer(899, 300));
  EXPECT_FLOAT_EQ(narrow.layout().pads.height(), std::clamp(0.5f * 264.0f, 96.0f, 150.0f));
}

TEST(TamriskHeader, KeyLabelAndReservedWidth) {
  for (const float w : {819.0f, 820.0f}) {
    TamriskBench b(TamriskBench::outer(w, 600));
    b.frame();
    EXPECT_EQ(b.text("KEY") != nullptr, w >= 820.0f) << w;
  }
  // The name button's cap: W - reserve - 90, never below 70.
  const struct {
    // Width follows 0.17 W held between 140 and 220, then the cap: 819 gives 139.23, raised to
    // 140, while 520 is capped at 82 and 480 would get 42, so the floor of 70 applies.
    float w, width;
  } caps[] = {{520, 520 - 348 - 90}, {819, 140}, {1300, 220}, {480, 70}, {880, 0.17f * 880}};
  for (const auto& c : caps) {
    const Rect inner{8, 8, 8 + c.w, 600};
    EXPECT_FLOAT_EQ(tamrisk_set_name_button(inner).width(), std::max(c.width, 70.0f)) << c.w;
  }
}

TEST(TamriskHeader, StepButtonsWrapAroundTheSets) {
  const auto& sets = tamrisk::chord_sets();
  ASSERT_EQ(sets.size(), 31u);
  const std::string first = tamrisk::name_slug(sets.front().name), last = tamrisk::name_slug(sets.back().name);
  EXPECT_EQ(step_set_index(last, true), 0u);
  EXPECT_EQ(step_set_index(first, false), 30u);
  EXPECT_EQ(step_set_index("my-own-set", true), 0u);
  EXPECT_EQ(step_set_index("my-own-set", false), 0u);

  TamriskBench b;
  b.snapshot.state_text = "{\"set\":\"" + sets.back().name + "\"}";
  b.frame();
  b.click({8 + 56 + 11, 8 + 15});  // "›"
  // The bench records commands without applying them, so this click also starts from the last set,
  // index 30, and asks for 29.
  b.click({8 + 32 + 11, 8 + 15});  // "‹"
  const auto calls = b.commands_named("tamrisk_set");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (nlohmann::json{{"track", "plugin"}, {"set", sets.front().name}}));
  EXPECT_EQ(calls[1].args, (nlohmann::json{{"track", "plugin"}, {"set", sets[29].name}}));
}

TEST(TamriskHeader, ScaleKeyAndModeWrites) {
  TamriskBench b;
  b.frame();
  const float XR = 1272, Y0 = 8;
  // The boxes are derived from the right edge leftwards: mode 1122 to 1272, scale 996 to 1114, key
  // 936 to 992.
  const Rect mode{XR - 150, Y0 + 4, XR, Y0 + 26};
  const Rect scale{mode.left - 126, mode.top, mode.left - 8, mode.bottom};
  const Rect key{scale.left - 60, mode.top, scale.left - 4, mode.bottom};
  b.pick(scale, 2);
  b.pick(key, 6);
  const auto calls = b.commands_named("tamrisk_set");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (nlohmann::json{{"track", "plugin"}, {"scale", "harmonic minor"}}));
  EXPECT_EQ(calls[1].args, (nlohmann::json{{"track", "plugin"}, {"key", "F#"}}));
  b.editor.clear_events();
  b.click({mode.left + 112, mode.center().y});  // "Scale lock"
  const std::size_t i = b.index("mode");
  // Mode is a parameter, written as a begin, value, end gesture, whereas scale and key go out as
  // commands.
  expect_events(b.editor.events(), {begin_of(i), value_of(i, 1.0), end_of(i)});
  b.frame();
  b.editor.clear_events();
  b.click({mode.left + 112, mode.center().y});  // already shown: nothing
  EXPECT_TRUE(b.editor.events().empty());
}

}  // namespace
}  // namespace brovane::tamrisk_panel_test
