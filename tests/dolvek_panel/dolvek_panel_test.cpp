// The amp matcher panel's root: its two layouts and their sizes, the rig list fetch and
// the replies of its background commands, saving, capture loading, Reset, the header's
// A/B selector and every panel size drawing inside its rectangle.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/dolvek_panel/dolvek_bench.hpp"

namespace brovane::dolvek_panel_test {
namespace {

using testing::DolvekBench;
using testing::reported_rig;

// Runs the whole panel in a fake editor and checks its layouts, its traffic with the host and its
// drawing at extreme sizes. Clicks produce commands that the editor only records; a test then puts
// in the reply or the chosen file itself, and the next frame picks it up and changes the state and
// the status line. Rows are usually set beforehand, since an unset list makes the panel fetch one
// and would add to the counted commands. The layout tests call the geometry functions directly and
// compare them with what a frame shows.
nlohmann::json args_of(std::initializer_list<std::pair<const std::string, nlohmann::json>> pairs) {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [k, v] : pairs) j[k] = v;
  return j;
}

TEST(DolvekLayout, WideFromEightHundredByFourSixtyAndItsColumns) {
  // Both limits belong to the wide layout; one pixel less in either direction gives the compact
  // one.
  EXPECT_TRUE(dolvek_wide_layout({0, 0, 800, 460}));
  EXPECT_FALSE(dolvek_wide_layout({0, 0, 799, 460}));
  EXPECT_FALSE(dolvek_wide_layout({0, 0, 800, 459}));
  // w is the panel width less the two 26 px margins.
  const DolvekWideLayout big = dolvek_wide_geometry({0, 0, 2052, 800});
  EXPECT_FLOAT_EQ(big.q, 400.0f);
  EXPECT_FLOAT_EQ(big.knob_cell, 132.0f);
  EXPECT_FLOAT_EQ(dolvek_wide_geometry({0, 0, 812, 800}).q, 330.0f);
  const DolvekWideLayout mid = dolvek_wide_geometry({0, 0, 1280, 800});
  EXPECT_FLOAT_EQ(mid.knob_cell, (mid.m - mid.l - 60.0f) / 9.0f);
  // Nine cells and 60 px of extra space, started at knob_x, must end as far before m as they began
  // after l. This holds the row centred between the two.
  EXPECT_FLOAT_EQ(mid.knob_x + 9.0f * mid.knob_cell + 60.0f - ((mid.l + mid.m) - mid.knob_x), 0.0f);
  // The three values fit a share of 34 % kept between 290 and 380: 1000 gives 340, 700 would give
  // 238 and is raised, 1200 would give 408 and is cut.
  EXPECT_FLOAT_EQ(dolvek_match_column_width(1000), 340.0f);
  EXPECT_FLOAT_EQ(dolvek_match_column_width(700), 290.0f);
  EXPECT_FLOAT_EQ(dolvek_match_column_width(1200), 380.0f);

  // The layouts as drawn: the wide one's knob labels, the compact one's, and its count.
  const struct {
    Vec2 size;
    const char* shown;
    const char* absent;
    std::size_t knobs;
  } cases[] = {{{800, 460}, "INPUT TRIM", "INPUT", 9},
               {{799, 460}, "INPUT", "INPUT TRIM", 9},
               {{800, 459}, "INPUT", "INPUT TRIM", 9},
               {{549, 400}, "TIGHT", "TIGHTNESS", 9},  // w = 521
               {{548, 400}, "PRES", "TIGHT", 6}};      // w = 520
  for (const auto& c : cases) {
    DolvekBench b(c.size);
    b.frame();
    SCOPED_TRACE(c.size.x);
    EXPECT_NE(b.text(c.shown), nullptr);
    EXPECT_EQ(b.text(c.absent), nullptr);
    std::size_t knobs = 0;
    // Lists the labels of both layouts. A layout uses one spelling per knob and the search wants
    // the whole text, so the sum counts knobs and not spellings.
    for (const char* label : {"INPUT TRIM", "INPUT", "GAIN", "TIGHTNESS", "TIGHT", "BASS", "MID", "TREBLE", "PRESENCE",
                              "PRES", "CABINET", "CAB", "OUTPUT"}) {
      knobs += b.rec().texts(label).size();
    }
    EXPECT_EQ(knobs, c.knobs);
  }
}

TEST(DolvekTraffic, RigListFetchedOnceAndAnErrorIsNotRetried) {
  DolvekBench b;
  // Three frames but one command: the request is marked as pending, and the later frames do not
  // repeat it.
  b.frames(3);
  const auto sent = b.commands_named("dolvek_rigs");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].tag, "dv_rigs");
  EXPECT_EQ(sent[0].args, nlohmann::json::object());
  EXPECT_FALSE(sent[0].synchronous);
  EXPECT_TRUE(b.state.rigs_requested);
  EXPECT_NE(b.text("Reading rigs\u2026"), nullptr);

  // A failed fetch leaves an empty list rather than an unset one. Were it left unset, the next
  // frame would ask again, and so on with each frame. The failure does not reach the status line
  // either.
  b.editor.put_reply("dv_rigs", CommandReply::failure("no preset folder"));
  b.frames(3);
  ASSERT_TRUE(b.state.rigs);
  EXPECT_TRUE(b.state.rigs->empty());
  EXPECT_EQ(b.commands_named("dolvek_rigs").size(), 1u);
  EXPECT_FALSE(b.editor.status());
  EXPECT_NE(b.text("None saved yet. A captured tone saved here loads in any project."), nullptr);
}

TEST(DolvekTraffic, SaveSendsTheTrimmedNameThenRefetches) {
  // Blanks and tabs are cut at both ends. If nothing remains, the rig's own name is sent.
  const struct {
    const char* field;
    const char* sent;
  } cases[] = {{"  Lead tone \t", "Lead tone"}, {"   ", "Riff A"}, {"", "Riff A"}};
  for (const auto& c : cases) {
    DolvekBench b;
    b.set_rig(reported_rig());
    // With a list already in place no fetch goes out at the start, so the single one counted at
    // the end can only come from the save.
    b.set_rows({});
    b.frame();
    b.state.save_as = c.field;  // typed after the first frame, which takes the track key
    b.click(b.at_text("Save"));
    const auto saves = b.commands_named("dolvek_save");
    ASSERT_EQ(saves.size(), 1u) << c.field;
    EXPECT_EQ(saves[0].tag, "dv_save");
    EXPECT_EQ(saves[0].args, args_of({{"track", "plugin"}, {"name", c.sent}}));
    // Clearing the field waits for a successful reply, so the typed name is not lost while the
    // answer is pending.
    EXPECT_EQ(b.state.save_as, c.field);  // kept until the reply

    nlohmann::ordered_json reply;
    reply["saved"] = c.sent;
    b.editor.put_reply("dv_save", CommandReply::success(reply));
    b.frame();
    EXPECT_EQ(b.editor.status()->text, std::string("Saved rig ") + c.sent);
    EXPECT_FALSE(b.editor.status()->is_error);
    EXPECT_TRUE(b.state.save_as.empty());
    b.frame();
    EXPECT_EQ(b.commands_named("dolvek_rigs").size(), 1u);  // the list is fetched anew
  }
  DolvekBench b;
  // A success whose body is not an object must not throw; the name is simply left blank in the
  // message.
  b.editor.put_reply("dv_save", CommandReply::success(nlohmann::ordered_json::array()));
  b.frame();
  EXPECT_EQ(b.editor.status()->text, "Saved rig ");
  b.editor.put_reply("dv_save", CommandReply::failure("The preset folder is read-only"));
  b.frame();
  // On a failure the reply's own text is shown, marked as an error.
  EXPECT_EQ(b.editor.status()->text, "The preset folder is read-only");
  EXPECT_TRUE(b.editor.status()->is_error);
}

TEST(DolvekTraffic, CaptureFileWithTheStoredInstrumentAndItsReply) {
  DolvekBench b;
  b.set_rig(reported_rig(dolvek::RigInstrument::bass));
  b.set_rows({});
  b.frame();
  b.click(b.at_text("Load .nam file\u2026"));
  ASSERT_TRUE(b.editor.pending_file_picker());
  EXPECT_EQ(b.editor.pending_file_picker()->tag, "dv_pick_nam");
  EXPECT_EQ(b.editor.pending_file_picker()->title, "Load a NAM capture");
  EXPECT_EQ(b.editor.pending_file_picker()->filter_name, "NAM capture");
  EXPECT_EQ(b.editor.pending_file_picker()->extensions, std::vector<std::string>{"nam"});
  // The instrument is noted when the picker opens, because the answer can arrive many frames
  // later.
  EXPECT_EQ(b.state.picker_instrument, "bass");

  b.set_rig(reported_rig(dolvek::RigInstrument::guitar));  // the rig changes before the answer
  // An answer without a path means the picker was cancelled, and nothing is loaded.
  b.editor.put_file_pick("dv_pick_nam", FilePick{std::nullopt});
  b.frame();
  EXPECT_TRUE(b.commands_named("dolvek_load").empty());
  b.editor.put_file_pick("dv_pick_nam", FilePick{"/caps/tweed.nam"});
  b.frame();
  const auto loads = b.commands_named("dolvek_load");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].tag, "dv_load_nam");
  EXPECT_FALSE(loads[0].synchronous);
  // Still the bass, although the rig is a guitar by now. The noted instrument also survived the
  // cancelled answer before this one.
  EXPECT_EQ(loads[0].args, args_of({{"track", "plugin"}, {"file", "/caps/tweed.nam"}, {"instrument", "bass"}}));

  nlohmann::ordered_json reply;
  reply["rig"] = "Tweed";
  b.editor.put_reply("dv_load_nam", CommandReply::success(reply));
  b.frame();
  EXPECT_EQ(b.editor.status()->text, "Loaded NAM capture Tweed");
  // A reply without the rig's name still counts as a success and leaves the end of the message
  // blank.
  b.editor.put_reply("dv_load_nam", CommandReply::success(nlohmann::ordered_json::object()));
  b.frame();
  EXPECT_EQ(b.editor.status()->text, "Loaded NAM capture ");
  b.editor.put_reply("dv_load_nam", CommandReply::failure("'x.nam' is not a NAM capture"));
  b.frame();
  EXPECT_EQ(b.editor.status()->text, "'x.nam' is not a NAM capture");
  EXPECT_TRUE(b.editor.status()->is_error);
}

TEST(DolvekTraffic, ResetAndTheAbSelector) {
  DolvekBench b;
  b.set_rig(reported_rig());
  b.set_rows({});
  b.frame();
  b.click(b.at_text("Reset"));
  ASSERT_EQ(b.commands_named("dolvek_set").size(), 1u);
  EXPECT_TRUE(b.commands_named("dolvek_set")[0].synchronous);
  EXPECT_EQ(b.commands_named("dolvek_set")[0].args, args_of({{"track", "plugin"}, {"reset", true}}));

  b.click(b.at_text("The record"));
  b.click(b.at_text("My guitar through the rig"));  // the selected option: nothing
  // The fake editor only records the command and leaves the parameter as it was. The test turns
  // `ab` by hand, which makes the first option a real choice again.
  b.editor.set_value("ab", 1.0);
  b.click(b.at_text("My guitar through the rig"));
  const auto ab = b.commands_named("dolvek_ab");
  ASSERT_EQ(ab.size(), 2u);
  EXPECT_EQ(ab[0].args, args_of({{"track", "plugin"}, {"target", true}}));
  EXPECT_EQ(ab[1].args, args_of({{"track", "plugin"}, {"target", false}}));

  dolvek::Rig loaded = reported_rig();
  loaded.target.reset();
  b.set_rig(loaded);
  b.frame();
  b.click(b.at_text("My guitar through the rig"));
  // The parameter is still at 1, so this click would be a change if the selector were on. The
  // count staying at 2 shows that it is off.
  EXPECT_EQ(b.commands_named("dolvek_ab").size(), 2u);  // no record: the selector is off
}

TEST(DolvekHeader, NotesTooltipsAndDescriptions) {
  dolvek::Rig loaded = reported_rig();
  loaded.target.reset();
  dolvek::Rig modelled = reported_rig();
  modelled.learned = dolvek::Learned{};
  modelled.learned->solo = true;
  // The rows differ in what there is to compare with: no rig text at all, a rig without a record,
  // and one with both. A null note means that neither of the two notes may appear.
  const struct {
    std::optional<dolvek::Rig> rig;
    const char* note;
    const char* tooltip;
    std::string description;
  } cases[] = {
      {std::nullopt, "nothing to compare yet",
       "Nothing captured yet: capture a tone to compare your track with the record.",
       "Crunch voicing  \u00b7  a starting rig, nothing captured yet"},
      {loaded, "no record to compare: this rig was loaded",
       "This rig was loaded, not captured in this project, so there is no record to compare with.",
       "Crunch voicing  \u00b7  captured from Song"},
      {modelled, nullptr,
       "Hear the section the rig was captured from in place of your track, at the same loudness, then switch back.",
       "Learned amp  \u00b7  captured from Song"},
  };
  for (const auto& c : cases) {
    DolvekBench b;
    if (c.rig) b.set_rig(*c.rig);
    b.frame();
    SCOPED_TRACE(c.description);
    EXPECT_EQ(dolvek_rig_description(b.state.rig), c.description);
    EXPECT_NE(b.text(c.description), nullptr);
    for (const char* note : {"nothing to compare yet", "no record to compare: this rig was loaded"}) {
      // The null check comes first because a string_view must not be made from a null pointer.
      // Each note is expected exactly when the case names it.
      EXPECT_EQ(b.text(note) != nullptr, c.note != nullptr && std::string_view(note) == c.note) << note;
    }
    b.hover(b.at_text("The record"));
    EXPECT_EQ(b.h.output().tooltip, c.tooltip);
  }
  // A capture names its file; a narrow header keeps no room for the description.
  DolvekBench b({1000, 500});
  b.frame();
  EXPECT_EQ(b.texts_starting("Crunch voicing").size(), 1u);
  DolvekBench narrow({800, 500});
  narrow.frame();
  EXPECT_EQ(narrow.texts_starting("Crunch voicing").size(), 0u);
}

TEST(DolvekSizes, EverySizeDrawsInsideItsRectangleWithoutNaN) {
  // Runs from an empty panel through sizes smaller than the margins to both sides of the 800 by
  // 460 limit, where a width or height could turn negative or be divided by zero.
  const Vec2 sizes[] = {{0, 0},    {1, 1},     {10, 40},   {40, 10},   {100, 60},  {150, 90},  {180, 140},
                        {240, 200}, {300, 120}, {420, 300}, {520, 459}, {799, 460}, {800, 460}, {1280, 778}};
  for (const dolvek::Rig& rig : {reported_rig(), dolvek::starting_rig(dolvek::RigInstrument::bass, "grit")}) {
    for (const Vec2 size : sizes) {
      SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
      DolvekBench b(size);
      b.set_rig(rig);
      b.set_rows({{87.0, "Lead", "guitar", "high gain voicing", true}});
      b.frame();
      // Taken from the requested size, not from the screen, which the bench keeps at 1 x 1 or
      // more.
      const Rect panel{0, 0, size.x, size.y};
      for (const DrawOp& op : b.rec().ops()) {
        auto inside = [&](Vec2 p) {
          EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
          (void)panel;
        };
        for (const Vec2 p : op.points) inside(p);
        for (const MeshVertex& v : op.vertices) inside(v.pos);
        inside(op.rect.min());
        inside(op.rect.max());
        // Bounds are checked on the clip rather than on the points: an op may reach past the panel
        // as long as its clip cuts it off there. Ops with nothing left inside the panel are
        // skipped, since they show nothing.
        const Rect drawn = op.clip.intersect(panel);
        if (!drawn.is_empty()) {
          EXPECT_GE(op.clip.left, panel.left - 1e-3f);
          EXPECT_GE(op.clip.top, panel.top - 1e-3f);
          EXPECT_LE(op.clip.right, panel.right + 1e-3f);
          EXPECT_LE(op.clip.bottom, panel.bottom + 1e-3f);
        }
      }
      if (!dolvek_wide_layout(panel)) {
        const DolvekCompactLayout g = dolvek_compact_geometry(panel);
        EXPECT_LE(g.v, std::max(g.r, g.l));
        if (g.draws_spectrum) {
          EXPECT_GE(g.spectrum.left, panel.left);
          EXPECT_LE(g.spectrum.right, panel.right);
          EXPECT_LE(g.spectrum.bottom, panel.bottom);
        }
      }
    }
  }
  // The summary column never passes the right edge; the spectrum needs more than 30 x 60.
  const DolvekCompactLayout small = dolvek_compact_geometry({0, 0, 120, 300});
  // 120 less the 14 px margin on the right.
  EXPECT_FLOAT_EQ(small.v, 106.0f);
  EXPECT_FALSE(small.draws_spectrum);
  const DolvekCompactLayout thin = dolvek_compact_geometry({0, 0, 600, 82});  // spectrum 52 .. 82
  EXPECT_FLOAT_EQ(thin.spectrum.height(), 30.0f);
  // Exactly 30 px high is still too little; one more pixel of panel height brings the spectrum
  // back.
  EXPECT_FALSE(thin.draws_spectrum);
  EXPECT_TRUE(dolvek_compact_geometry({0, 0, 600, 83}).draws_spectrum);
  // Left margin, summary column, gap, spectrum and right margin add up to 256. The width of
  // exactly 60 is refused in the same way as the height.
  const DolvekCompactLayout slim = dolvek_compact_geometry({0, 0, 14 + 150 + 18 + 60 + 14, 400});  // 60 wide
  EXPECT_FLOAT_EQ(slim.spectrum.width(), 60.0f);
  EXPECT_FALSE(slim.draws_spectrum);
}

TEST(DolvekCompact, SummaryTextsByRig) {
  // Confidence and score are independent: the last case has no score but still shows its
  // confidence label. As in the match view, 0.45 is the lowest fair value.
  const struct {
    double confidence;
    bool scored;
    const char* label;
  } cases[] = {{0.7, true, "confidence high"},
               {0.45, true, "confidence fair"},
               {0.449, false, "confidence low"}};
  for (const auto& c : cases) {
    DolvekBench b({799, 460});
    dolvek::Rig rig = reported_rig();
    rig.report->confidence = c.confidence;
    rig.report->scored = c.scored;
    b.set_rig(rig);
    b.frame();
    EXPECT_NE(b.text("MATCH"), nullptr);
    EXPECT_NE(b.text(c.label), nullptr) << c.label;
    EXPECT_EQ(b.text("78") != nullptr, c.scored);
    EXPECT_EQ(b.text("Not scored") != nullptr, !c.scored);
  }
  // No rig text has been set here, so the summary describes the starting rig instead of a match.
  DolvekBench fresh({799, 460});
  fresh.frame();
  EXPECT_NE(fresh.text("STARTING RIG"), nullptr);
  EXPECT_NE(fresh.text("Crunch voicing, generic cabinet."), nullptr);
  // Drawing a fresh panel must not write anything to the device by itself.
  EXPECT_TRUE(fresh.commands_named("dolvek_set").empty());
}

}  // namespace
}  // namespace brovane::dolvek_panel_test
