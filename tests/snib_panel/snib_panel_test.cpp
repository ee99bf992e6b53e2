// Snib's panel frame: the header's texts, the open button and the file dialog, the cut
// replies in the status line, dropped files, the reset on a new scope, and a size sweep
// that must stay finite and inside the panel.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/snib_panel/snib_bench.hpp"

namespace brovane::snib_panel_test {
namespace {

using testing::SnibBench;

Vec2 open_button(const SnibBench& b) {
  const auto l = b.layout();
  return {l.x1 - l.button_w * 0.5f, l.y0 + 10.0f};
}

TEST(SnibHeader, SummaryAndButtonFollowTheCuts) {
  SnibBench b;
  b.frame();
  EXPECT_NE(b.text("Open or drop a recording to cut it into a playable instrument"), nullptr);
  EXPECT_NE(b.text("Open audio file\u2026"), nullptr);
  EXPECT_NE(b.text("SNIB"), nullptr);
  b.cut(12);
  b.editor.set_value("slice", 2);
  b.frame();
  EXPECT_NE(b.text("12 cuts of vocal. Pads C2\u2013B2 pick a cut, keys from C4 play cut 3"), nullptr);
  EXPECT_NE(b.text("Snib another file\u2026"), nullptr);
  // The key map out of range reads as Keys above and Split below.
  b.editor.set_value("keymap", 5);
  b.frame();
  EXPECT_NE(b.text("Cut 3 of vocal across the whole keyboard"), nullptr);
  b.editor.set_value("keymap", -1);
  b.frame();
  EXPECT_FALSE(b.texts_starting("12 cuts of vocal. Pads").empty());
}

TEST(SnibHeader, TheButtonAsksForAFileUnlessACutRuns) {
  SnibBench b;
  b.click(open_button(b));
  ASSERT_TRUE(b.editor.pending_file_picker().has_value());
  const FilePickerRequest& r = *b.editor.pending_file_picker();
  EXPECT_EQ(r.tag, "snib_pick");
  EXPECT_EQ(r.title, "A vocal (or any audio) to cut into a Snib");
  EXPECT_EQ(r.filter_name, "Audio");
  EXPECT_EQ(r.extensions, (std::vector<std::string>{"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"}));

  // The chosen path starts a cut with the state's "how"; the button then reads "Cutting…"
  // and ignores clicks.
  SnibBench c;
  c.cut(4, 10.0, "transients");
  c.frame();
  c.editor.put_file_pick("snib_pick", FilePick{"/music/My Take.wav"});
  c.frame();
  const auto cuts = c.commands_named("snib");
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].tag, "snib_cut");
  EXPECT_FALSE(cuts[0].synchronous);
  EXPECT_EQ(cuts[0].args, (nlohmann::json{{"source", "/music/My Take.wav"}, {"how", "transients"}}));
  c.frame();
  EXPECT_NE(c.text("Cutting\u2026"), nullptr);
  c.click(open_button(c));
  EXPECT_FALSE(c.editor.pending_file_picker().has_value());
  // A cancelled dialog starts nothing.
  c.editor.put_file_pick("snib_pick", FilePick{});
  c.frame();
  EXPECT_EQ(c.commands_named("snib").size(), 1u);
}

TEST(SnibHeader, CutRepliesReachTheStatusLine) {
  const struct {
    CommandReply reply;
    std::optional<std::string> status;
    bool error;
  } cases[] = {
      {CommandReply::success({{"cuts", 8}, {"from", "take"}}), "Cut take into 8 pieces", false},
      {CommandReply::success({{"cuts", 0}, {"from", "a"}}), "Cut a into 0 pieces", false},
      {CommandReply::failure("found nothing to cut in that audio (silent?)"),
       "found nothing to cut in that audio (silent?)", true},
      {CommandReply::success({{"cuts", 8}}), std::nullopt, false},
      {CommandReply::success({{"cuts", -1}, {"from", "a"}}), std::nullopt, false},
      {CommandReply::success({{"cuts", 2.5}, {"from", "a"}}), std::nullopt, false},
      {CommandReply::success({{"cuts", "8"}, {"from", "a"}}), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SnibBench b;
    b.frame();
    b.state.cutting = "take.wav";
    b.editor.put_reply("snib_cut", c.reply);
    b.frame();
    EXPECT_FALSE(b.state.cutting.has_value());
    if (c.status) {
      ASSERT_TRUE(b.editor.status().has_value()) << *c.status;
      EXPECT_EQ(b.editor.status()->text, *c.status);
      EXPECT_EQ(b.editor.status()->is_error, c.error);
    } else {
      EXPECT_FALSE(b.editor.status().has_value());
    }
  }
}

TEST(SnibDrops, AudioStartsACutOtherFilesShowTheError) {
  {
    SnibBench b;
    b.editor.drop_files({"/tmp/a.txt", "/tmp/b.FLAC"});
    b.frame();
    EXPECT_FALSE(b.editor.dropped_files().has_value());
    const auto cuts = b.commands_named("snib");
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].args["source"], "/tmp/b.FLAC");
    EXPECT_EQ(cuts[0].args["how"], "notes");
    EXPECT_EQ(b.state.cutting, "b.FLAC");
  }
  {
    SnibBench b;
    b.editor.drop_files({"/tmp/a.txt"});
    b.frame();
    EXPECT_FALSE(b.editor.dropped_files().has_value());
    ASSERT_TRUE(b.editor.status().has_value());
    EXPECT_EQ(b.editor.status()->text, "Snib cuts audio files (wav, aiff, flac, mp3, ogg)");
    EXPECT_TRUE(b.editor.status()->is_error);
    EXPECT_TRUE(b.commands_named("snib").empty());
  }
  {
    // The panel takes the right part of the window; a drop over the left part stays, one
    // on the panel's edge is taken.
    SnibBench b({1600, 800}, {300, 0, 1600, 800});
    b.hover({100, 400});
    b.editor.drop_files({"/tmp/b.wav"});
    b.frame();
    EXPECT_TRUE(b.editor.dropped_files().has_value());
    EXPECT_TRUE(b.commands_named("snib").empty());
    b.hover({300, 400});
    EXPECT_FALSE(b.editor.dropped_files().has_value());
    EXPECT_EQ(b.commands_named("snib").size(), 1u);
  }
  {
    // A drop while a cut runs starts another; the name shown is the newest.
    SnibBench b;
    b.frame();
    b.state.cutting = "first.wav";
    b.editor.drop_files({"/tmp/second.ogg"});
    b.frame();
    EXPECT_EQ(b.state.cutting, "second.ogg");
    EXPECT_EQ(b.commands_named("snib").size(), 1u);
  }
}

TEST(SnibPanelState, ANewScopeResetsTheState) {
  SnibBench b;
  b.cut(3);
  b.overview(10.0);
  b.state.pad_levels = {0.5f, 0.5f, 0.5f};
  b.state.cutting = "x";
  b.frame();
  EXPECT_TRUE(b.state.overview.has_value());
  b.snapshot.scope = "other";
  b.frame();
  EXPECT_EQ(b.state.scope, "other");
  EXPECT_FALSE(b.state.cutting.has_value());
  EXPECT_EQ(b.state.pad_levels, std::vector<float>(3, 0.0f));
  // The overview is looked up again (the source is missing here, so none).
  EXPECT_FALSE(b.state.overview.has_value());
}

TEST(SnibPanelSweep, EverySizeStaysFiniteAndInside) {
  for (const bool with_tap : {false, true}) {
    for (float w = 0; w <= 1600; w += 160) {
      for (float h = 0; h <= 900; h += 90) {
        SnibBench b({w, h});
        b.cut(48, 60.0);
        b.overview(60.0);
        if (with_tap) b.set_slots({{1, 5.0f}, {5, 12.5f}, {8, 0.4f}, {9, 0.2f}, {20, 1.0f}});
        b.frames(2);
        testing::expect_finite_inside(b.rec(), w, h);
      }
    }
  }
}

}  // namespace
}  // namespace brovane::snib_panel_test
