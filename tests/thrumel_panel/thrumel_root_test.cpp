// The drum panel headless against FakeEditor: the kit view cache, the frame's replies by
// tag, the meters and the header, read from the recorded draw calls.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/thrumel_panel/thrumel_bench.hpp"

namespace brovane::thrumel_root_test {
namespace {

using Json = nlohmann::ordered_json;
using testing::ThrumelBench;
using testing::thrumel_kit_json;

// Studio stands first and has text in about, Dry has none, so a header that shows "Polished."
// proves the first mix is the one in effect.
const char* const kTwoMixes = R"([{"name": "Studio", "about": "Polished.", "bus": {"glue": 0.6}},
                                 {"name": "Dry", "about": ""}])";

// Text fill that marks the chosen side of the Mixed/Raw switch; the checks compare it exactly, so
// it must use the same accent and the same 0.35 as the panel.
Rgba selected_label() { return lighten_toward_white(tml::kAccent, 0.35f); }

// --- Kit view ---

TEST(ThrumelKitView, RebuildsOnlyWhenItsInputsChange) {
  ThrumelBench b;
  b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
  PanelKitView view;
  // An empty view has nothing to reuse, so the first call rebuilds. It also sets what the steps
  // below are measured from: 48000 Hz, 10.0 s, generation 5.
  EXPECT_TRUE(panel_kit_view(view, b.snapshot, 48000.0, 10.0, 5));
  ASSERT_TRUE(view.kit);
  EXPECT_EQ(view.kit->name, "Kit A");
  EXPECT_NE(view.kit_identity, 0u);
  EXPECT_FALSE(view.any_solo);
  struct Step {
    std::string_view what;
    double rate;
    double now;
    std::uint64_t generation;
    bool rebuilt;
  };
  // The steps share one view and run in order, each measured from the last rebuild and not from
  // the last call. The build at 13.0 s therefore still holds at 15.99 and gives way at 16.0,
  // although the call at 15.99 came between. The rate works the same way: 0.49 off is kept, 0.5
  // off rebuilds.
  const Step steps[] = {
      {"same inputs", 48000.0, 12.9, 5, false},
      {"a rate 0.49 off", 48000.49, 12.9, 5, false},
      {"a rate 0.5 off", 48000.5, 12.9, 5, true},
      {"a new generation", 48000.5, 13.0, 6, true},
      {"just under 3 s", 48000.5, 15.99, 6, false},
      {"3 s later", 48000.5, 16.0, 6, true},
  };
  for (const Step& s : steps) EXPECT_EQ(panel_kit_view(view, b.snapshot, s.rate, s.now, s.generation), s.rebuilt) << s.what;
  thrumel::State st = view.state;
  st.raw = true;
  b.set_state(st);
  // Rate and generation are unchanged and 0.1 s has passed since the last rebuild, so the edited
  // state is the one thing that can cause this one.
  EXPECT_TRUE(panel_kit_view(view, b.snapshot, 48000.5, 16.1, 6));
  EXPECT_TRUE(view.state.raw);
}

TEST(ThrumelKitView, MissingKitAndSoloFromTheUsersEdits) {
  ThrumelBench b;
  PanelKitView view;
  // A state may name a kit that isn't loaded: the view keeps the id but has no kit, no pad
  // settings and no solo.
  thrumel::State missing;
  missing.kit_id = "deep-dub";
  b.set_state(missing);
  panel_kit_view(view, b.snapshot, 48000.0, 0.0, 0);
  EXPECT_EQ(view.state.kit_id, "deep-dub");
  EXPECT_FALSE(view.kit);
  EXPECT_TRUE(view.settings.pads.empty());
  EXPECT_FALSE(view.any_solo);

  b.use_kit(thrumel_kit_json("kit-a", "Kit A", 3, {"main"}));
  thrumel::State s = thrumel::thrumel_state_from_json(*b.snapshot.state_text);
  ASSERT_TRUE(thrumel::pad_setting_index("Solo"));  // the key rule reads it as solo...
  s.pads[37]["Solo"] = 1.0;                          // ...but an edit is stored by its own key
  b.set_state(s);
  panel_kit_view(view, b.snapshot, 48000.0, 1.0, 0);
  EXPECT_FALSE(view.any_solo);
  s.pads[37]["solo"] = 1.0;
  b.set_state(s);
  // The three calls lie within 3 s and share generation 0, so the view follows the edits here and
  // not its timer.
  panel_kit_view(view, b.snapshot, 48000.0, 2.0, 0);
  EXPECT_TRUE(view.any_solo);
}

// --- Root: replies by tag ---

TEST(ThrumelRoot, KitListReplyStoredAndErrorsAskAgain) {
  ThrumelBench b;
  b.frame();
  ASSERT_EQ(b.commands_named("thrumel_kits").size(), 1u);
  EXPECT_EQ(b.commands_named("thrumel_kits")[0].args, nlohmann::json({{"online", false}}));
  EXPECT_EQ(b.commands_named("thrumel_kits")[0].tag, "tm_kits");
  EXPECT_TRUE(b.state.kits_pending);
  b.frame();
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), 1u);  // one request out at a time
  // A failure ends the wait as a success does: its text goes to the status line as an error, and
  // with no list stored the same frame sends the request again.
  b.editor.put_reply("tm_kits", CommandReply::failure("kits folder unreadable"));
  b.frame();
  ASSERT_TRUE(b.editor.status());
  EXPECT_EQ(b.editor.status()->text, "kits folder unreadable");
  EXPECT_TRUE(b.editor.status()->is_error);
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), 2u);  // asked again in the same frame
  b.reply_kits(Json{{"installed", Json::array()}});
  b.frame();
  EXPECT_FALSE(b.state.kits_pending);
  ASSERT_TRUE(b.state.kits_reply);
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), 2u);
}

TEST(ThrumelRoot, SaveReplyShowsTheNameAndDropsTheList) {
  ThrumelBench b;
  b.reply_kits(Json{{"installed", Json::array()}});
  b.frames(2);
  // The saved name is a number here. It is not converted: the message is built with an empty name
  // and ends in a space, and it still counts as a success.
  b.editor.put_reply("tm_save", CommandReply::success(Json{{"saved", 3}}));
  b.frame();
  ASSERT_TRUE(b.editor.status());
  EXPECT_EQ(b.editor.status()->text, "Saved kit ");
  EXPECT_FALSE(b.editor.status()->is_error);
  // A saved kit makes the stored list stale, so it is dropped, which in turn starts a new request.
  EXPECT_FALSE(b.state.kits_reply);
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), 1u);  // the first reply came unasked; now asked again
  b.reply_kits(Json{{"installed", Json::array()}});
  b.frame();
  b.editor.put_reply("tm_save", CommandReply::success(Json{{"saved", "Night Kit"}}));
  b.frame();
  EXPECT_EQ(b.editor.status()->text, "Saved kit Night Kit");
  b.editor.put_reply("tm_save", CommandReply::failure("disk full"));
  b.frame();
  EXPECT_EQ(b.editor.status()->text, "disk full");
  EXPECT_TRUE(b.editor.status()->is_error);
}

TEST(ThrumelRoot, PickedFilesGoToThePickPad) {
  ThrumelBench b;
  // The pick replies carry no pad, so the commands take it from pick_pad, here 38.
  b.state.pick_pad = 38;
  b.state.selected_cell = PickedCell{1, 2};
  b.editor.put_file_pick("tm_pick_rr", FilePick{"/s/rr.wav"});
  b.frame();
  EXPECT_EQ(b.state.selected_cell, (PickedCell{1, 2}));  // an added round robin keeps the cell
  // Both replies wait for the same frame. The replace sends a command and clears the selected
  // cell; the cancelled pick adds nothing, so two commands are expected in all.
  b.editor.put_file_pick("tm_pick_replace", FilePick{"/s/new.wav"});
  b.editor.put_file_pick("tm_pick_rr", FilePick{std::nullopt});  // cancelled: nothing
  b.frame();
  EXPECT_FALSE(b.state.selected_cell);
  const auto sent = b.commands_named("thrumel_sample_assign");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args, nlohmann::json({{"track", "plugin"}, {"pad", 38}, {"file", "/s/rr.wav"}, {"mode", "rr"}}));
  // A replace carries no mode key, while the round robin above sends "rr".
  EXPECT_EQ(sent[1].args, nlohmann::json({{"track", "plugin"}, {"pad", 38}, {"file", "/s/new.wav"}}));
  EXPECT_TRUE(sent[1].synchronous);
}

TEST(ThrumelRoot, MetersReadTheTapAndTakeThePeaks) {
  ThrumelBench b;
  MeterTap& tap = b.tap();
  // One value for each of 128 notes: lane 0 drives the pad flash (0.5 x 1.6 = 0.8), lane 1 the pad
  // level, which is not capped at 1. The NaN must come out as 0.
  std::vector<float> lane0(128, 0.0f), lane1(128, 0.0f);
  lane0[36] = 0.5f;
  lane0[40] = std::nanf("");
  lane1[38] = 4.0f;
  tap.lane(0).push_run(lane0.data(), 128);
  tap.lane(1).push_run(lane1.data(), 128);
  // Levels 1 and 2 are the peaks behind meter_hold[0] and [1]. Reading level 1 resets it, so a
  // peak is counted once.
  tap.set_level(1, 0.9f);
  tap.set_level(2, std::nanf(""));
  b.frame();
  EXPECT_FLOAT_EQ(b.state.pad_flash[36], 0.8f);
  EXPECT_EQ(b.state.pad_flash[40], 0.0f);
  EXPECT_FLOAT_EQ(b.state.pad_level[38], 4.0f);
  EXPECT_FLOAT_EQ(b.state.meter_hold[0], 0.9f);
  EXPECT_EQ(b.state.meter_hold[1], 0.0f);
  EXPECT_EQ(tap.level(1), 0.0f);  // taken
  EXPECT_TRUE(b.h.output().repaint);
  // A flash list of the wrong size is brought back to 128 entries by the next frame, before a note
  // can index past its end.
  b.state.pad_flash.resize(3);
  b.frame();
  EXPECT_EQ(b.state.pad_flash.size(), 128u);
  EXPECT_EQ(b.state.pad_clicked_at[5], -10.0);
}

// --- Header ---

TEST(ThrumelHeader, NameButtonMixControlsAndWidths) {
  struct Case {
    float width;
    float name_width;
    bool wide;
  };
  // The name button takes 0.26 of the header width, held to 150..260: 500 gives 130, raised to
  // 150; 759.9 gives 197.574; 1264 gives 328.64, cut to 260. The wide layout starts at exactly
  // 760.
  const Case cases[] = {{500.0f, 150.0f, false}, {759.9f, 197.574f, false}, {760.0f, 197.6f, true}, {1264.0f, 260.0f, true}};
  for (const Case& c : cases) {
    // The header is inset by 8 points on both sides, so the window is 16 wider than the width
    // under test.
    ThrumelBench b({c.width + 16.0f, 500.0f});
    b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}, kTwoMixes));
    b.frame();
    const auto name = b.rects_filled(tml::kNameButton);
    ASSERT_FALSE(name.empty()) << c.width;
    // The window inset of 8, then 84 points that hold the step buttons.
    EXPECT_NEAR(name[0]->rect.left, 8.0f + 84.0f, 1e-3f);
    EXPECT_NEAR(name[0]->rect.width(), c.name_width, 1e-3f) << c.width;
    EXPECT_EQ(b.text("Break a song into a kit: open in Brovane") != nullptr, c.wide) << c.width;
    ASSERT_NE(b.text("Mixed"), nullptr);
    ASSERT_NE(b.text("Studio"), nullptr);
    // The Mixed label is centred in a segment 59 wide that starts 10 right of the name button.
    EXPECT_NEAR(b.text("Mixed")->rect.center().x, name[0]->rect.right + 10.0f + 59.0f / 2.0f, 2.0f);
    EXPECT_EQ(b.text("ACOUSTIC") != nullptr, c.wide);
  }
  // Without mixes neither control shows and the title follows the name button.
  ThrumelBench b({1280.0f, 500.0f});
  b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}, "", "lofi"));
  b.frame();
  EXPECT_EQ(b.text("Mixed"), nullptr);
  ASSERT_NE(b.text("LOFI"), nullptr);
  EXPECT_NEAR(b.text("LOFI")->rect.left, 92.0f + 260.0f + 10.0f, 0.5f);
  ASSERT_NE(b.text("The kit as it is."), nullptr);
}

TEST(ThrumelHeader, MixChoiceRawSwitchAndOverlay) {
  ThrumelBench b({1280.0f, 500.0f});
  b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}, kTwoMixes));
  b.frame();
  EXPECT_EQ(b.text("Mixed")->fill, selected_label());
  ASSERT_NE(b.text("Polished."), nullptr);  // the mix in effect tells about itself
  EXPECT_TRUE(b.rects_filled(tml::raw_overlay()).empty());
  b.click(b.text("Raw")->rect.center());
  const auto mix = b.commands_named("thrumel_mix");
  ASSERT_EQ(mix.size(), 1u);
  EXPECT_EQ(mix[0].args, nlohmann::json({{"track", "plugin"}, {"raw", true}}));
  // The click sends a command and nothing more. The header draws from the state, so the test
  // writes raw into it by hand before it looks for the new label colour and the overlay.
  thrumel::State s = b.state.view.state;
  s.raw = true;
  b.set_state(s);
  b.frame();
  EXPECT_EQ(b.text("Raw")->fill, selected_label());
  EXPECT_EQ(b.rects_filled(tml::raw_overlay()).size(), 1u);
  EXPECT_EQ(tml::raw_overlay(), Rgba::premultiplied(6, 6, 7, 127));
  EXPECT_EQ(b.texts_starting("Raw: the samples as recorded").size(), 1u);
}

TEST(ThrumelHeader, StepButtonsLoadInstalledKits) {
  ThrumelBench b({1280.0f, 500.0f});
  b.use_kit(thrumel_kit_json("kit-b", "Kit B", 4, {"main"}));
  // Centres of the two step buttons, which start 34 and 58 points into the header.
  const Vec2 prev{8.0f + 34.0f + 11.0f, 8.0f + 15.0f}, next{8.0f + 58.0f + 11.0f, 8.0f + 15.0f};
  b.frame();
  b.click(next);  // no list yet: nothing
  EXPECT_TRUE(b.commands_named("thrumel_kit_load").empty());
  b.reply_kits(Json::parse(R"({"installed": [{"id": "kit-a", "path": "/k/a"}, {"id": "kit-b", "path": "/k/b"},
                                             {"id": "kit-c"}]})"));
  // The bench records the load but doesn't carry it out, so kit-b stays loaded and both clicks
  // step from it: next to kit-c, previous to kit-a.
  b.click(next);
  b.click(prev);
  const auto loads = b.commands_named("thrumel_kit_load");
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].args, nlohmann::json({{"track", "plugin"}, {"kit", ""}}));  // kit-c has no path
  EXPECT_EQ(loads[1].args["kit"], "/k/a");
}

TEST(ThrumelHeader, OutputMeterColours) {
  struct Case {
    float peak;
    Rgba colour;
  };
  // The limits belong to the lower colour: 0.35 is still green and 0.7 still yellow.
  const Case cases[] = {{0.7f, tml::kMeterYellow}, {0.35f, tml::kMeterGreen}, {1.0f, tml::kMeterRed}};
  for (const Case& c : cases) {
    ThrumelBench b({1280.0f, 500.0f});
    b.tap().set_level(1, c.peak);
    b.frame();
    const auto fills = b.rects_filled(c.colour);
    ASSERT_EQ(fills.size(), 1u) << c.peak;
    // The meter ends at the header's right edge, 1280 - 8 = 1272, and is 54 wide; the fill grows
    // from its left end, so a peak of 1.0 fills all 54.
    EXPECT_NEAR(fills[0]->rect.left, 1272.0f - 54.0f, 1e-3f);
    EXPECT_NEAR(fills[0]->rect.width(), 54.0f * output_meter_fraction(c.peak), 1e-3f);
    EXPECT_NEAR(fills[0]->rect.top, 14.0f, 1e-3f);
  }
}

TEST(ThrumelHeader, LoadingTextNeedsRoomAndNarrowShowsItOnly) {
  for (const float width : {1264.0f, 700.0f}) {
    ThrumelBench b({width + 16.0f, 500.0f});
    b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
    // Level 4 above zero means a kit is loading; level 3 is the voice count, so 5.0 reads "5
    // VOICES".
    b.tap().set_level(4, 0.5f);
    b.tap().set_level(3, 5.0f);
    b.frame();
    EXPECT_NE(b.text("LOADING"), nullptr) << width;
    EXPECT_EQ(b.text("5 VOICES") != nullptr, width >= 760.0f) << width;
  }
  // The room test: the header cursor (name button's right + 10) + 96 against X less
  // 5.9 points per character; "LOADING" needs 41.3.
  for (const float spare : {41.0f, 41.6f}) {
    // The sum puts X exactly spare points past the cursor + 96, with 66 held back at the right
    // end. Seven characters at 5.9 need 41.3, so 41.0 hides the text and 41.6 shows it. The header
    // is about 447 wide here, which keeps the name button at its 150 minimum.
    ThrumelBench b({8.0f + 84.0f + 150.0f + 10.0f + 96.0f + spare + 66.0f + 8.0f, 500.0f});
    b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
    b.tap().set_level(4, 0.5f);
    b.frame();
    EXPECT_EQ(b.text("LOADING") != nullptr, spare > 41.3f) << spare;
  }
}

}  // namespace
}  // namespace brovane::thrumel_root_test
