// The optical and FET panels at the editor's default size through the panel table: what
// the choice cells write as the host sees it and which cell follows the parameters, the
// meter tags, the status boxes' bars, colours and words, and the attack knob's text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "panels/devices/dynamics/fet_panel.hpp"
#include "panels/devices/dynamics/opto_panel.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/fx_panels/classic_bench.hpp"

namespace brovane {
namespace {

using testing::begin_of;
using testing::ClassicBench;
using testing::end_of;
using testing::expect_events;
using testing::unstroked_rects;
using testing::selected_labels;
using testing::value_of;

// Cell centres of the choices in the knob band (K from 12 to 1028, 520 to 606; the
// choice 22 points in, from y 541 to 563).
constexpr Vec2 kCompress{69.5f, 552.0f};
constexpr Vec2 kLimit{164.5f, 552.0f};
Vec2 fet_cell(int i) { return {22.0f + 46.0f * (static_cast<float>(i) + 0.5f), 552.0f}; }

TEST(OptoPanel, ModeChoiceWritesLimitOnce) {
  ClassicBench b("opto");
  b.frames(2);
  EXPECT_EQ(selected_labels(b, kOptoAccent), std::vector<std::string>{"Compress"});
  b.editor.clear_events();
  b.click(kLimit);
  b.frames(1);
  const std::size_t limit = b.index("limit");
  expect_events(b.editor.events(), {begin_of(limit), value_of(limit, 1.0), end_of(limit)});
  EXPECT_EQ(selected_labels(b, kOptoAccent), std::vector<std::string>{"Limit"});
  // The selected cell writes nothing; the other one writes 0.
  b.editor.clear_events();
  b.click(kLimit);
  EXPECT_TRUE(b.editor.events().empty());
  b.click(kCompress);
  expect_events(b.editor.events(), {begin_of(limit), value_of(limit, 0.0), end_of(limit)});
}

TEST(FetPanel, RatioCellsWriteAllAndRatioInOneEdit) {
  ClassicBench b("fet");
  b.frames(2);
  const std::size_t all = b.index("all");
  const std::size_t ratio = b.index("ratio");
  b.click(fet_cell(1));  // "8"
  expect_events(b.editor.events(), {begin_of(all), value_of(all, 0.0), end_of(all), begin_of(ratio),
                                    value_of(ratio, 8.0), end_of(ratio)});
  b.editor.clear_events();
  b.click(fet_cell(4));  // "ALL"
  expect_events(b.editor.events(), {begin_of(all), value_of(all, 1.0), end_of(all)});
  EXPECT_EQ(b.editor.get_param("ratio"), 8.0);
  b.editor.clear_events();
  b.click(fet_cell(4));  // selected: nothing
  EXPECT_TRUE(b.editor.events().empty());
}

TEST(FetPanel, SelectionFollowsTheParameters) {
  EXPECT_EQ(fet_ratio_cell(6.0, 0.0), 1u);
  EXPECT_EQ(fet_ratio_cell(15.0, 0.0), 2u);
  EXPECT_EQ(fet_ratio_cell(16.0, 0.0), 3u);
  EXPECT_EQ(fet_ratio_cell(20.0, 1.0), 4u);
  EXPECT_EQ(fet_ratio_cell(4.0, 0.51), 4u);
  EXPECT_EQ(fet_ratio_cell(4.0, 0.5), 0u);

  struct Case {
    double ratio, all;
    const char* selected;
    bool tag;
  } cases[] = {{6.0, 0.0, "8", false}, {12.0, 0.0, "12", false}, {4.0, 1.0, "ALL", true}, {20.0, 1.0, "ALL", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.selected) + " at ratio " + std::to_string(c.ratio));
    ClassicBench b("fet");
    b.editor.set_value("ratio", c.ratio);
    b.editor.set_value("all", c.all);
    b.frames(2);
    EXPECT_EQ(selected_labels(b, kFetAccent), std::vector<std::string>{c.selected});
    EXPECT_EQ(b.count("ALL RATIOS IN"), c.tag ? 1u : 0u);
    // A click on the selected cell writes nothing, with automation's odd values too.
    b.editor.clear_events();
    const int cell = std::string(c.selected) == "ALL" ? 4 : std::string(c.selected) == "8" ? 1 : 2;
    b.click(fet_cell(cell));
    EXPECT_TRUE(b.editor.events().empty());
  }
}

TEST(OptoPanel, TagAndCellMemoryFollowTheTap) {
  // Readouts: 0 reduction, 1 cell memory, 2 slow release, 3 the held part.
  struct Case {
    const char* what;
    bool tap;
    float gr;
    bool live;
    bool dimmed;
    const char* tag;  // empty: none
    const char* status;
    float bar;  // filled part of the 144-point bar
  } cases[] = {
      {"working", true, 4.0f, true, false, "HOLDING 2.5 dB \u00b7 LETS GO OVER 3.0 s", "release 3.0 s", 0.5f * 144.0f},
      {"0.3 dB is not above the tag's threshold", true, 0.3f, true, false, "", "release 3.0 s", 0.5f * 144.0f},
      {"no tap", false, 0.0f, true, false, "", "release 1-5 s", 0.0f},
      {"not live", true, 4.0f, false, false, "", "release 1-5 s", 0.0f},
      {"grey", true, 4.0f, true, true, "", "release 1-5 s", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassicBench b("opto");
    if (c.tap) b.fill_tap({c.gr, 0.5f, 3.0f, 2.5f});
    b.live = c.live;
    b.snapshot.dimmed = c.dimmed;
    b.frames(2);
    const std::size_t tags = b.count("HOLDING 2.5 dB \u00b7 LETS GO OVER 3.0 s");
    EXPECT_EQ(tags, std::string(c.tag).empty() ? 0u : 1u);
    EXPECT_EQ(b.count(c.status), 1u);
    const auto bars = unstroked_rects(b.painted(), kOptoAccent);
    float bar = 0.0f;
    for (const DrawOp* op : bars) {
      if (op->rect.top == 559.0f) bar = op->rect.width();
    }
    EXPECT_NEAR(bar, c.bar, 1e-3f);
  }
  // The text holds the memory to 0..1; the bar to its width.
  ClassicBench b("opto");
  b.fill_tap({1.0f, 3.0f, 5.0f, 1.0f});
  b.frames(2);
  EXPECT_EQ(b.count("release 5.0 s"), 1u);
}

TEST(FetPanel, ColourBoxFillAndWords) {
  EXPECT_EQ(fet_colour_fill(0.0f), Rgba::hex(0xe3a545));
  EXPECT_EQ(fet_colour_fill(1.0f), Rgba::hex(0xe06a4a));
  EXPECT_EQ(fet_colour_fill(0.5f), Rgba::hex(0xe28848));  // 225.5, 135.5, 71.5 rounded away
  // Out of range and not-a-number readouts stay inside 0..255.
  EXPECT_EQ(fet_colour_fill(7.0f), Rgba::hex(0xe06a4a));
  EXPECT_EQ(fet_colour_fill(-3.0f), Rgba::hex(0xe3a545));
  EXPECT_EQ(fet_colour_fill(NAN), Rgba::hex(0xe3a545));
  EXPECT_EQ(fet_colour_fill(INFINITY), Rgba::hex(0xe06a4a));

  struct Case {
    bool tap;
    float v;
    bool dimmed;
    const char* word;
    Rgba fill;
  } cases[] = {
      {true, 0.1f, false, "clean", fet_colour_fill(0.1f)},    {true, 0.3f, false, "warm", fet_colour_fill(0.3f)},
      {true, 0.6f, false, "gritty", fet_colour_fill(0.6f)},   {true, 0.9f, false, "crushed", fet_colour_fill(0.9f)},
      {true, 3.0f, false, "crushed", Rgba::hex(0xe06a4a)},   {false, 0.0f, false, "rises with GR", Rgba{}},
      {true, 0.9f, true, "rises with GR", Rgba{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word + std::string(" at ") + std::to_string(c.v));
    ClassicBench b("fet");
    if (c.tap) b.fill_tap({2.0f, c.v});
    b.snapshot.dimmed = c.dimmed;
    b.frames(2);
    EXPECT_EQ(b.count(c.word), 1u);
    // The bar (y 559 to 567, from 904 to 1018) is filled only while lit.
    const DrawOp* fill = nullptr;
    for (const DrawOp* op : b.painted().of_kind(DrawKind::Rect)) {
      if (op->rect.top == 559.0f && op->rect.left == 904.0f && op->fill != Rgba::hex(0x121315) &&
          !op->stroke.visible()) {
        fill = op;
      }
    }
    if (c.fill == Rgba{}) {
      EXPECT_EQ(fill, nullptr);
    } else {
      ASSERT_NE(fill, nullptr);
      EXPECT_EQ(fill->fill, c.fill);
      EXPECT_NEAR(fill->rect.width(), 114.0f * std::min(c.v, 1.0f), 1e-3f);
    }
  }
}

TEST(FetPanel, AttackKnobReadsMicroseconds) {
  ClassicBench b("fet");
  b.frames(2);
  EXPECT_EQ(b.count("200 \u00b5s"), 1u);
}

}  // namespace
}  // namespace brovane
