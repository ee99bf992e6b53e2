// The rig lists and the match view: rows and their scroll, the playing row's marks, a
// row's click, the starting-rig chips, the capture's cabinet choice, the report column's
// confidence, details and limit lines with their overflow.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/widgets/colour_mix.hpp"
#include "tests/dolvek_panel/dolvek_bench.hpp"

namespace brovane::dolvek_lists_test {
namespace {

using testing::DolvekBench;
using testing::reported_rig;

// Drives the rig list and the match view on a fake editor and checks what they draw, how far they
// scroll and which commands they send. Two small benches replace the drawing of the whole panel
// with one view each. A test sets a rig text and rows, draws a frame, acts with the pointer and
// then reads the recorded ops or commands. The playing rig is described from the snapshot before a
// view draws, because the views are handed only the state. Saved rows made here come first and
// carry a score; starting rows have none.
std::vector<RigRow> rows_of(std::size_t user, std::size_t starting) {
  std::vector<RigRow> rows;
  for (std::size_t i = 0; i < user; ++i) rows.push_back({80.0, "Saved " + std::to_string(i), "guitar", "x", true});
  for (std::size_t i = 0; i < starting; ++i) rows.push_back({std::nullopt, "Start " + std::to_string(i), "bass", "y", false});
  return rows;
}

// A bench drawing the rig list alone in `rect`.
struct ListBench : DolvekBench {
  // The base constructor installs a draw callback for the whole panel, and this one replaces it.
  // The callback reads `list` only when a frame is drawn, by which time the member is set.
  explicit ListBench(Rect r) : DolvekBench({r.right + 20.0f, r.bottom + 20.0f}), list(r) {
    draw = [this](EditorSurface& e, Ui& ui) {
      describe_playing_rig(state.rig, snapshot, generation);
      dolvek_rig_list(e, ui, list, "plugin", state);
    };
  }
  Rect list;
};

TEST(DolvekRigList, ContentHeightAndScrollLimits) {
  // A row takes 38 px and the two captions 48 px together. The 26 px belong to the line shown when
  // nothing is saved, so they drop out of the third case: 5 * 38 + 48 = 238. A list with no rows
  // at all still gets the height of one: 38 + 48 + 26 = 112.
  EXPECT_FLOAT_EQ(dolvek_rig_list_content_height({}), 38.0f + 48.0f + 26.0f);
  EXPECT_FLOAT_EQ(dolvek_rig_list_content_height(rows_of(0, 3)), 3 * 38.0f + 48.0f + 26.0f);
  EXPECT_FLOAT_EQ(dolvek_rig_list_content_height(rows_of(2, 3)), 5 * 38.0f + 48.0f);

  // Twenty rows: 808 px of content over an area of 308, 500 more.
  ListBench b({10, 10, 310, 10 + 38 + 308});
  b.set_rows(rows_of(4, 16));
  b.hover({100, 200});
  // Forty steps are meant to overshoot, so that the offset rests at its limit and the result does
  // not depend on what one step is worth.
  for (int i = 0; i < 40; ++i) {
    b.h.scroll(-1.0f);
    b.frame();
  }
  // The limit lies 12 px beyond the hidden content: 20 * 38 + 48 = 808, less the visible 308, plus
  // 12.
  EXPECT_FLOAT_EQ(b.state.rig_scroll, 512.0f);
  b.h.scroll(100.0f);
  b.frame();
  EXPECT_FLOAT_EQ(b.state.rig_scroll, 0.0f);
  b.h.scroll(-1.0f);
  b.hover({400, 200});  // outside the list: the wheel scrolls nothing
  EXPECT_FLOAT_EQ(b.state.rig_scroll, 0.0f);

  // A saved rig's score, its caption 6 px to the left and the instrument 10 px further.
  ListBench scored({10, 10, 310, 400});
  scored.set_rows(rows_of(1, 0));
  scored.frame();
  const DrawOp* score = scored.text("80");
  const DrawOp* match = scored.text("MATCH");
  const DrawOp* guitar = scored.text("GUITAR");
  ASSERT_TRUE(score && match && guitar);
  // The score ends 8 px inside the list's right edge at 310; the other two texts are placed
  // leftwards from it.
  EXPECT_NEAR(score->rect.right, 302.0f, 0.5f);
  EXPECT_NEAR(match->rect.right, score->rect.left - 6.0f, 0.5f);
  EXPECT_NEAR(guitar->rect.right, match->rect.left - 10.0f, 0.5f);

  // Three rows need 3 * 38 + 48 = 162 px, while the area under the 38 px header is 352 px high, so
  // the offset has to stay at 0.
  ListBench fits({10, 10, 310, 400});
  fits.set_rows(rows_of(1, 2));
  fits.hover({100, 200});
  fits.h.scroll(-3.0f);
  fits.frame();
  EXPECT_FLOAT_EQ(fits.state.rig_scroll, 0.0f);
}

TEST(DolvekRigList, SectionsThePlayingRowAndAClick) {
  ListBench b({10, 10, 310, 500});
  dolvek::Rig rig = reported_rig();
  // The playing row is recognised by its name, so the rig borrows the name of the second starting
  // row.
  rig.name = "Start 1";
  b.set_rig(rig);
  b.set_rows(rows_of(0, 3));
  b.frame();
  const DrawOp* empty = b.text("None saved yet. A captured tone saved here loads in any project.");
  const DrawOp* starting = b.text("STARTING RIGS");
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(starting, nullptr);
  // Caption at 48 + 9, the empty line takes 26 more: the next caption is centred at 48 + 24 + 26 + 4 + 9.
  EXPECT_NEAR(starting->rect.center().y, 48.0f + 24.0f + 26.0f + 4.0f + 9.0f, 0.75f);
  EXPECT_EQ(b.rec().texts("MATCH").size(), 0u);  // starting rows have no score
  const DrawOp* bass = b.rec().texts("BASS")[0];
  // Without a score the instrument moves to the right edge, where a saved row has its score.
  EXPECT_NEAR(bass->rect.right, 310.0f - 8.0f, 0.5f);

  const Rgba fill = at_alpha(dolvek_bench_accent(), 8);
  EXPECT_EQ(fill, Rgba::premultiplied(5, 7, 7, 8));
  for (const bool hovered : {false, true}) {
    SCOPED_TRACE(hovered);
    const DrawOp* name = b.text("Start 1");
    ASSERT_NE(name, nullptr);
    if (hovered) b.hover(name->rect.center());
    // Looked up again because the hover draws a new frame with ops of its own.
    name = b.text("Start 1");
    EXPECT_EQ(name->fill, dolvek_bench_accent());
    std::size_t fills = 0, bars = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) fills += op->fill == fill;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      // The playing row's bar is a two-point line at x = 10.5, the list's left edge of 10 plus
      // half a pixel.
      bars += op->stroke.colour == dolvek_bench_accent() && op->points.size() == 2 && op->points[0].x == 10.5f;
    }
    EXPECT_EQ(fills, 1u);
    EXPECT_EQ(bars, 1u);
  }
  b.click(b.at_text("Start 2"));
  const auto loads = b.commands_named("dolvek_load");
  ASSERT_EQ(loads.size(), 1u);
  // Loading a rig from the list is synchronous, while the cabinet choice and the capture file go
  // out in the background.
  EXPECT_TRUE(loads[0].synchronous);
  EXPECT_EQ(loads[0].args, (nlohmann::json{{"track", "plugin"}, {"rig", "Start 2"}}));
  b.hover(b.at_text("Start 0"));
  EXPECT_EQ(b.h.output().tooltip, "Click to load this rig into the device. One undo step.");
  // A hovered row that is not playing has the faint text fill.
  std::size_t hover_fills = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) hover_fills += op->fill == Rgba::premultiplied(5, 5, 6, 6);
  EXPECT_EQ(hover_fills, 1u);
}

// The match view alone in a rectangle whose bottom the test chooses.
struct MatchBench : DolvekBench {
  MatchBench() : DolvekBench({1100, 1000}) {
    draw = [this](EditorSurface& e, Ui& ui) {
      describe_playing_rig(state.rig, snapshot, generation);
      dolvek_match_view(e, ui, {0, 0, 1000, bottom}, "plugin", state);
    };
  }
  // Read anew at every draw, so a test can move the bottom edge and see the effect with the next
  // frame.
  float bottom = 990.0f;
};

TEST(DolvekMatchView, StartingChipsOfTheRigsInstrument) {
  MatchBench b;
  b.set_rig(dolvek::starting_rig(dolvek::RigInstrument::bass, "grit"));
  std::vector<RigRow> rows = {{std::nullopt, "Clean guitar", "guitar", "a", false},
                              {std::nullopt, "Clean bass", "bass", "Round and clean.", false},
                              {std::nullopt, b.state.rig.name, "bass", "b", false},
                              {70.0, "My bass", "bass", "c", true}};
  // This frame fills state.rig from the rig text. Only then is the playing rig's name known, so
  // the third row gets its real name afterwards.
  b.frame();
  const std::string playing = b.state.rig.name;
  rows[2].name = playing;
  b.set_rows(rows);
  b.frame();
  EXPECT_NE(b.text("START HERE"), nullptr);
  EXPECT_NE(b.text("Clean"), nullptr);
  EXPECT_EQ(b.text("Clean guitar"), nullptr);
  EXPECT_EQ(dolvek_chip_label("Grit bass"), "Grit");
  // Only the last word is dropped as the instrument; an instrument's name earlier in the text
  // stays.
  EXPECT_EQ(dolvek_chip_label("Odd guitar bass"), "Odd guitar");
  const DrawOp* selected = b.text(dolvek_chip_label(playing));
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->fill, dolvek_bench_accent());  // the playing rig's chip is lit
  b.click(selected->rect.center());
  // The lit chip is already playing, so a click on it must not send a load.
  EXPECT_TRUE(b.commands_named("dolvek_load").empty());
  b.hover(b.at_text("Clean"));
  EXPECT_EQ(b.h.output().tooltip, "Round and clean.");
  b.click(b.at_text("Clean"));
  ASSERT_EQ(b.commands_named("dolvek_load").size(), 1u);
  EXPECT_EQ(b.commands_named("dolvek_load")[0].args, (nlohmann::json{{"track", "plugin"}, {"rig", "Clean bass"}}));
}

TEST(DolvekMatchView, CabinetChoiceGoesOutInTheBackgroundOnlyOnAChange) {
  DolvekBench b;
  dolvek::Rig rig = dolvek::starting_rig(dolvek::RigInstrument::guitar, "clean");
  rig.name = "Tweed";
  dolvek::Capture c;
  c.file = "tweed.nam";
  c.architecture = "Linear";
  rig.nam = c;  // the starting rig's cabinet is not flat: added
  b.set_rig(rig);
  b.set_rows({});
  b.frame();
  EXPECT_NE(b.text("NAM CAPTURE"), nullptr);
  ASSERT_TRUE(b.state.rig.cab_added);
  // The cabinet is already added, so choosing the same option again sends nothing.
  b.click(b.at_text("Add Dolvek's"));
  EXPECT_TRUE(b.commands_named("dolvek_load").empty());
  b.click(b.at_text("None (in the capture)"));
  const auto loads = b.commands_named("dolvek_load");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_FALSE(loads[0].synchronous);
  EXPECT_EQ(loads[0].tag, "dv_load_nam");
  EXPECT_EQ(loads[0].args, (nlohmann::json{{"track", "plugin"}, {"cab", false}}));
  b.click(b.at_text("Load another .nam\u2026"));
  ASSERT_TRUE(b.editor.pending_file_picker());
  EXPECT_EQ(b.state.picker_instrument, "guitar");
}

TEST(DolvekMatchView, ConfidenceScoreAndDetails) {
  // The level comes from the exact confidence and the text from the rounded one: 0.4499 reads 45 %
  // but is low, while 0.45 is fair. High starts at 0.7. High and fair share the cyan line.
  const struct {
    double confidence;
    const char* text;
    bool cyan;
  } cases[] = {{0.7, "high: 70 % of what was read was the guitar", true},
               {0.623, "fair: 62 % of what was read was the guitar", true},
               {0.45, "fair: 45 % of what was read was the guitar", true},
               {0.4499, "low: 45 % of what was read was the guitar", false}};
  for (const auto& c : cases) {
    DolvekBench b;
    dolvek::Rig rig = reported_rig();
    rig.report->confidence = c.confidence;
    b.set_rig(rig);
    b.frame();
    SCOPED_TRACE(c.text);
    EXPECT_NE(b.flat_text(c.text), nullptr);
    std::size_t lines = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      // Picks out the confidence line among all paths: level, two points, 1.5 px wide. Exactly one
      // of them must have the colour of the case.
      if (op->stroke.width == 1.5f && op->points.size() == 2 && op->points[0].y == op->points[1].y) {
        lines += op->stroke.colour == (c.cyan ? Rgba::hex(0x9CE6EE) : Rgba::hex(0xD9A08A));
      }
    }
    EXPECT_EQ(lines, 1u);
    EXPECT_NE(b.text("78"), nullptr);
    EXPECT_NE(b.text("of 100"), nullptr);
  }
  DolvekBench b;
  dolvek::Rig rig = reported_rig();
  // An unscored report still holds a number. It must not appear, so the test gives it a value that
  // can be told from the usual 78.
  rig.report->scored = false;
  rig.report->score = 91.0;
  b.set_rig(rig);
  b.frame();
  EXPECT_NE(b.text("Not scored"), nullptr);
  EXPECT_NE(b.text("judge it by ear with A/B"), nullptr);
  EXPECT_EQ(b.text("91"), nullptr);

  dolvek::Report report;
  report.used_seconds = 3.24;
  report.fitted_with = "di";
  EXPECT_EQ(dolvek_match_details(report), "3.2 s used  \u00b7  fitted with your DI");
  // The isolation part comes first and exists only when the report names one; the text above,
  // without it, starts with the seconds.
  report.isolation = "exposed";
  report.fitted_with = "signals";
  EXPECT_EQ(dolvek_match_details(report), "taken as it is  \u00b7  3.2 s used  \u00b7  fitted with built-in string signals");
  report.isolation = "model";
  EXPECT_TRUE(dolvek_match_details(report).starts_with("isolated by the separation model  \u00b7  "));
  report.isolation = "stems";
  EXPECT_TRUE(dolvek_match_details(report).starts_with("isolated by stems  \u00b7  "));
}

TEST(DolvekMatchView, LimitLinesStopAboveTheBottomWithTheRestInATooltip) {
  MatchBench b;
  dolvek::Rig rig = reported_rig();
  // The "(di)" marker is taken out together with a blank, at the end or in the middle: "Three (di)
  // x" is shown as "Three x". The tooltip gets the same treatment.
  rig.report->limits = {"One (di)", "Two", "Three (di) x", "Four", "Five"};
  b.set_rig(rig);
  b.frame();
  const DrawOp* caption = b.text("WHAT LIMITS IT");
  ASSERT_NE(caption, nullptr);
  const DrawOp* two = b.text("Two");
  const DrawOp* three = b.text("Three x");
  ASSERT_NE(two, nullptr);
  ASSERT_NE(three, nullptr);
  EXPECT_NE(b.text("One"), nullptr);

  // Room for two lines: the third would pass the bottom by a pixel.
  b.bottom = three->rect.bottom - 1.0f;
  b.frame();
  EXPECT_NE(b.text("Two"), nullptr);
  EXPECT_EQ(b.text("Three x"), nullptr);
  // Five limits less the two that fit. The tooltip holds just the hidden ones, parted by blank
  // lines.
  const DrawOp* more = b.text("3 more");
  ASSERT_NE(more, nullptr);
  b.hover(more->rect.center());
  EXPECT_EQ(b.h.output().tooltip, "Three x\n\nFour\n\nFive");

  // The rule sits 21 px over the caption's centre; within 30 px of the bottom nothing shows.
  const float rule = caption->rect.center().y - 21.0f;
  b.bottom = rule + 29.5f;
  b.frame();
  EXPECT_EQ(b.text("WHAT LIMITS IT"), nullptr);
  b.bottom = rule + 30.5f;
  b.frame();
  EXPECT_NE(b.text("WHAT LIMITS IT"), nullptr);
  rig.report->limits.clear();
  b.set_rig(rig);
  // Back to ample room, so that the missing caption can only come from the empty list.
  b.bottom = 990.0f;
  b.frame();
  EXPECT_EQ(b.text("WHAT LIMITS IT"), nullptr);
}

}  // namespace
}  // namespace brovane::dolvek_lists_test
