// The drum panel headless against FakeEditor: the kit view cache, the frame's replies by
// tag, the header, the kit bus section and its knobs, the mic mixer, the kit browser, the
// search field and the status card, read from the recorded draw calls.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/search_field.hpp"
#include "tests/thrumel_panel/thrumel_bench.hpp"

namespace brovane::thrumel_panel_test {
namespace {

using Json = nlohmann::ordered_json;
using testing::ThrumelBench;
using testing::begin_of;
using testing::end_of;
using testing::expect_events;
using testing::thrumel_kit_json;
using testing::value_of;

// The first mix carries a bus value, glue 0.6, which the knob tests later read back as "60 %". The
// second has no "bus" object and an empty "about", so the kit JSON also covers a mix that sets
// nothing.
const char* const kTwoMixes = R"([{"name": "Studio", "about": "Polished.", "bus": {"glue": 0.6}},
                                 {"name": "Dry", "about": ""}])";

// The tests tell which option of a switch is chosen by its label's fill. They compare it with this
// lightened accent, computed here from the theme colour so that a new accent needs no edits in the
// tests.
Rgba selected_label() { return lighten_toward_white(tml::kAccent, 0.35f); }

// --- Kit view ---

TEST(ThrumelKitView, RebuildsOnlyWhenItsInputsChange) {
  ThrumelBench b;
  b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
  PanelKitView view;
  // The first call on a fresh view has to build it. It also fixes the values the steps below are
  // measured from: rate 48000, time 10.0 and generation 5.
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
  // The steps share one view, so their order matters: each is compared with the last rebuild, not
  // with the step before it. 12.9 is 2.9 s after the build at 10.0 and stays cached. The new
  // generation rebuilds at 13.0, so 15.99 is 2.99 s old and still cached, while 16.0 reaches the 3
  // s limit. A rate counts as changed from a difference of 0.5 up.
  const Step steps[] = {
      {"same inputs", 48000.0, 12.9, 5, false},
      {"a rate 0.49 off", 48000.49, 12.9, 5, false},
      {"a rate 0.5 off", 48000.5, 12.9, 5, true},
      {"a new generation", 48000.5, 13.0, 6, true},
      {"just under 3 s", 48000.5, 15.99, 6, false},
      {"3 s later", 48000.5, 16.0, 6, true},
  };
  for (const Step& s : steps) EXPECT_EQ(panel_kit_view(view, b.snapshot, s.rate, s.now, s.generation), s.rebuilt) << s.what;
  // Rate and generation stay as they were and just 0.1 s has passed since the rebuild at 16.0, so
  // a rebuild here can come from nothing but the changed state text.
  thrumel::State st = view.state;
  st.raw = true;
  b.set_state(st);
  EXPECT_TRUE(panel_kit_view(view, b.snapshot, 48000.5, 16.1, 6));
  EXPECT_TRUE(view.state.raw);
}

TEST(ThrumelKitView, MissingKitAndSoloFromTheUsersEdits) {
  ThrumelBench b;
  PanelKitView view;
  thrumel::State missing;
  missing.kit_id = "deep-dub";
  b.set_state(missing);
  panel_kit_view(view, b.snapshot, 48000.0, 0.0, 0);
  // A kit that can't be found leaves the kit pointer null and the pad settings empty, but the
  // state is still parsed, so the panel can name the kit it is missing.
  EXPECT_EQ(view.state.kit_id, "deep-dub");
  EXPECT_FALSE(view.kit);
  EXPECT_TRUE(view.settings.pads.empty());
  EXPECT_FALSE(view.any_solo);

  b.use_kit(thrumel_kit_json("kit-a", "Kit A", 3, {"main"}));
  // The edits start from the state that use_kit stored, so the kit id stays in place and the pad
  // map is all that changes.
  thrumel::State s = thrumel::thrumel_state_from_json(*b.snapshot.state_text);
  ASSERT_TRUE(thrumel::pad_setting_index("Solo"));  // the key rule reads it as solo...
  s.pads[37]["Solo"] = 1.0;                          // ...but an edit is stored by its own key
  b.set_state(s);
  // The three calls are 1 s apart with the same rate and generation. The 3 s refresh therefore
  // never comes due, and the final true shows that the new state text alone brought the view up to
  // date.
  panel_kit_view(view, b.snapshot, 48000.0, 1.0, 0);
  EXPECT_FALSE(view.any_solo);
  s.pads[37]["solo"] = 1.0;
  b.set_state(s);
  panel_kit_view(view, b.snapshot, 48000.0, 2.0, 0);
  EXPECT_TRUE(view.any_solo);
}

// --- Root: replies by tag ---

TEST(ThrumelRoot, KitListReplyStoredAndErrorsAskAgain) {
  ThrumelBench b;
  // With no list in hand the first frame asks for one without any click. The bench keeps every
  // command sent so far, so the counts in this test are running totals.
  b.frame();
  ASSERT_EQ(b.commands_named("thrumel_kits").size(), 1u);
  EXPECT_EQ(b.commands_named("thrumel_kits")[0].args, nlohmann::json({{"online", false}}));
  EXPECT_EQ(b.commands_named("thrumel_kits")[0].tag, "tm_kits");
  EXPECT_TRUE(b.state.kits_pending);
  b.frame();
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), 1u);  // one request out at a time
  // The failure has to clear the pending mark and leave no list behind. Replies are taken before
  // the frame decides whether to ask, which is why the second request goes out in the frame that
  // shows the error.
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
  // A list with no kits in it is still an answer. If it were treated like a missing list, the
  // panel would ask again on every frame.
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), 2u);
}

TEST(ThrumelRoot, SaveReplyShowsTheNameAndDropsTheList) {
  ThrumelBench b;
  // The reply is posted before any frame has run, so the first frame finds a list waiting and
  // sends no request. The request count is therefore still zero when the save reply arrives.
  b.reply_kits(Json{{"installed", Json::array()}});
  b.frames(2);
  // "saved" is a number here, not a name. The reply still counts as a success and the name is
  // shown as empty, leaving "Saved kit " with its trailing space.
  b.editor.put_reply("tm_save", CommandReply::success(Json{{"saved", 3}}));
  b.frame();
  ASSERT_TRUE(b.editor.status());
  EXPECT_EQ(b.editor.status()->text, "Saved kit ");
  EXPECT_FALSE(b.editor.status()->is_error);
  // A save makes the held list stale, so it is dropped and requested again in the same frame.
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
  // The file pick brings back a path and nothing else. The pad comes from pick_pad, so that field
  // has to be set before the reply is handled.
  b.state.pick_pad = 38;
  b.state.selected_cell = PickedCell{1, 2};
  b.editor.put_file_pick("tm_pick_rr", FilePick{"/s/rr.wav"});
  b.frame();
  EXPECT_EQ(b.state.selected_cell, (PickedCell{1, 2}));  // an added round robin keeps the cell
  b.editor.put_file_pick("tm_pick_replace", FilePick{"/s/new.wav"});
  // This cancelled pick arrives in the same frame as the replacement. The count of two commands
  // below shows that it sent nothing.
  b.editor.put_file_pick("tm_pick_rr", FilePick{std::nullopt});  // cancelled: nothing
  b.frame();
  // Replacing a pad's samples can remove the cell that was selected, so the selection is cleared.
  // The added round robin above leaves the existing cells in place and keeps it.
  EXPECT_FALSE(b.state.selected_cell);
  const auto sent = b.commands_named("thrumel_sample_assign");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args, nlohmann::json({{"track", "plugin"}, {"pad", 38}, {"file", "/s/rr.wav"}, {"mode", "rr"}}));
  // A replacement is sent with no "mode" key at all, while an added sample names "rr".
  EXPECT_EQ(sent[1].args, nlohmann::json({{"track", "plugin"}, {"pad", 38}, {"file", "/s/new.wav"}}));
  EXPECT_TRUE(sent[1].synchronous);
}

TEST(ThrumelRoot, MetersReadTheTapAndTakeThePeaks) {
  ThrumelBench b;
  MeterTap& tap = b.tap();
  // Each lane holds one value per note, so index 36 is note 36. Lane 0 feeds pad_flash and lane 1
  // feeds pad_level.
  std::vector<float> lane0(128, 0.0f), lane1(128, 0.0f);
  lane0[36] = 0.5f;
  lane0[40] = std::nanf("");
  lane1[38] = 4.0f;
  tap.lane(0).push_run(lane0.data(), 128);
  tap.lane(1).push_run(lane1.data(), 128);
  tap.set_level(1, 0.9f);
  tap.set_level(2, std::nanf(""));
  b.frame();
  // A hit of 0.5 shows as a flash of 0.8, so the flash is not the raw lane value. The NaN on note
  // 40 ends up as 0 and can't spread into later frames.
  EXPECT_FLOAT_EQ(b.state.pad_flash[36], 0.8f);
  EXPECT_EQ(b.state.pad_flash[40], 0.0f);
  // The pad level is stored unclamped: 4.0 goes in and 4.0 is held.
  EXPECT_FLOAT_EQ(b.state.pad_level[38], 4.0f);
  // Tap levels 1 and 2 feed meter_hold 0 and 1, so the indexes differ by one. The NaN on level 2
  // is held as 0.
  EXPECT_FLOAT_EQ(b.state.meter_hold[0], 0.9f);
  EXPECT_EQ(b.state.meter_hold[1], 0.0f);
  EXPECT_EQ(tap.level(1), 0.0f);  // taken
  EXPECT_TRUE(b.h.output().repaint);
  // The arrays are indexed by note, so one of the wrong length would be read out of bounds. The
  // frame brings it back to 128 entries before using it, and a pad that was never clicked reads
  // -10.0.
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
  // The name button takes 26 % of the inner width, held between 150 and 260. 500 gives 130 and is
  // raised to 150, 759.9 gives 197.574, and 1264 gives 328.64 and is cut to 260. The pair around
  // 760 pins the exact width at which the wide layout starts.
  const Case cases[] = {{500.0f, 150.0f, false}, {759.9f, 197.574f, false}, {760.0f, 197.6f, true}, {1264.0f, 260.0f, true}};
  for (const Case& c : cases) {
    // The panel keeps a margin of 8 on each side, so 16 is added to get the inner width the case
    // names.
    ThrumelBench b({c.width + 16.0f, 500.0f});
    b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}, kTwoMixes));
    b.frame();
    const auto name = b.rects_filled(tml::kNameButton);
    ASSERT_FALSE(name.empty()) << c.width;
    EXPECT_NEAR(name[0]->rect.left, 8.0f + 84.0f, 1e-3f);
    EXPECT_NEAR(name[0]->rect.width(), c.name_width, 1e-3f) << c.width;
    EXPECT_EQ(b.text("Break a song into a kit: open in Brovane") != nullptr, c.wide) << c.width;
    ASSERT_NE(b.text("Mixed"), nullptr);
    ASSERT_NE(b.text("Studio"), nullptr);
    // The first switch segment is 59 wide and starts 10 past the name button, so its label is
    // centred 29.5 further on.
    EXPECT_NEAR(b.text("Mixed")->rect.center().x, name[0]->rect.right + 10.0f + 59.0f / 2.0f, 2.0f);
    EXPECT_EQ(b.text("ACOUSTIC") != nullptr, c.wide);
  }
  // Without mixes neither control shows and the title follows the name button.
  ThrumelBench b({1280.0f, 500.0f});
  b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}, "", "lofi"));
  b.frame();
  EXPECT_EQ(b.text("Mixed"), nullptr);
  ASSERT_NE(b.text("LOFI"), nullptr);
  // With no mixes the title moves into the space the switches would take: 8 + 84 for the step
  // buttons, 260 for the name button at its widest, then the gap of 10, which gives 362.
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
  // The click does no more than send the command. FakeEditor leaves the kit state alone, so the
  // test writes raw into the state itself before it checks how the raw view looks.
  b.click(b.text("Raw")->rect.center());
  const auto mix = b.commands_named("thrumel_mix");
  ASSERT_EQ(mix.size(), 1u);
  EXPECT_EQ(mix[0].args, nlohmann::json({{"track", "plugin"}, {"raw", true}}));
  thrumel::State s = b.state.view.state;
  s.raw = true;
  b.set_state(s);
  b.frame();
  EXPECT_EQ(b.text("Raw")->fill, selected_label());
  EXPECT_EQ(b.rects_filled(tml::raw_overlay()).size(), 1u);
  // The channels are premultiplied: 6 at alpha 127 stands for about 12 out of 255 before the
  // multiplication. The overlay is thus a near-black at about half strength.
  EXPECT_EQ(tml::raw_overlay(), Rgba::premultiplied(6, 6, 7, 127));
  EXPECT_EQ(b.texts_starting("Raw: the samples as recorded").size(), 1u);
}

TEST(ThrumelHeader, StepButtonsLoadInstalledKits) {
  ThrumelBench b({1280.0f, 500.0f});
  b.use_kit(thrumel_kit_json("kit-b", "Kit B", 4, {"main"}));
  // These are the centres of two buttons 22 wide that start 34 and 58 in from the panel's inner
  // edge, at x 53 and 77.
  const Vec2 prev{8.0f + 34.0f + 11.0f, 8.0f + 15.0f}, next{8.0f + 58.0f + 11.0f, 8.0f + 15.0f};
  b.frame();
  b.click(next);  // no list yet: nothing
  EXPECT_TRUE(b.commands_named("thrumel_kit_load").empty());
  b.reply_kits(Json::parse(R"({"installed": [{"id": "kit-a", "path": "/k/a"}, {"id": "kit-b", "path": "/k/b"},
                                             {"id": "kit-c"}]})"));
  // No load takes place in the bench, so kit-b stays the current kit and both clicks step from it:
  // next reaches kit-c and prev reaches kit-a, not kit-b.
  b.click(next);
  b.click(prev);
  const auto loads = b.commands_named("thrumel_kit_load");
  ASSERT_EQ(loads.size(), 2u);
  // A list entry without a path is still stepped to, and the command goes out with an empty kit
  // string.
  EXPECT_EQ(loads[0].args, nlohmann::json({{"track", "plugin"}, {"kit", ""}}));  // kit-c has no path
  EXPECT_EQ(loads[1].args["kit"], "/k/a");
}

TEST(ThrumelHeader, OutputMeterColours) {
  struct Case {
    float peak;
    Rgba colour;
  };
  const Case cases[] = {{0.7f, tml::kMeterYellow}, {0.35f, tml::kMeterGreen}, {1.0f, tml::kMeterRed}};
  for (const Case& c : cases) {
    ThrumelBench b({1280.0f, 500.0f});
    // Level 2 is left silent, so one bar at most is filled and the count of one below holds.
    b.tap().set_level(1, c.peak);
    b.frame();
    const auto fills = b.rects_filled(c.colour);
    ASSERT_EQ(fills.size(), 1u) << c.peak;
    EXPECT_NEAR(fills[0]->rect.left, 1272.0f - 54.0f, 1e-3f);
    // The track is 54 wide and ends at the inner right edge, 1272. The fill grows from the left
    // end of the track by the fraction that output_meter_fraction returns for the peak.
    EXPECT_NEAR(fills[0]->rect.width(), 54.0f * output_meter_fraction(c.peak), 1e-3f);
    EXPECT_NEAR(fills[0]->rect.top, 14.0f, 1e-3f);
  }
}

TEST(ThrumelHeader, LoadingTextNeedsRoomAndNarrowShowsItOnly) {
  for (const float width : {1264.0f, 700.0f}) {
    ThrumelBench b({width + 16.0f, 500.0f});
    b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
    // Level 4 above zero means samples are loading, and level 3 carries the number of voices. Both
    // come through the meter tap, so the header needs no command to show them.
    b.tap().set_level(4, 0.5f);
    b.tap().set_level(3, 5.0f);
    b.frame();
    EXPECT_NE(b.text("LOADING"), nullptr) << width;
    EXPECT_EQ(b.text("5 VOICES") != nullptr, width >= 760.0f) << width;
  }
  // The room test: the header cursor (name button's right + 10) + 96 against X less
  // 5.9 points per character; "LOADING" needs 41.3.
  for (const float spare : {41.0f, 41.6f}) {
    // The width is built up from its parts: margin, step buttons, name button at its 150 minimum,
    // gap, the 96 the room test reserves, the spare points, 66 at the right end and the other
    // margin. At about 463 in all, 26 % of the inner width is far below 150, so the name button is
    // sure to be at its minimum.
    ThrumelBench b({8.0f + 84.0f + 150.0f + 10.0f + 96.0f + spare + 66.0f + 8.0f, 500.0f});
    b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
    b.tap().set_level(4, 0.5f);
    b.frame();
    // Seven characters at 5.9 need 41.3 points, so 41.0 hides the text and 41.6 shows it.
    EXPECT_EQ(b.text("LOADING") != nullptr, spare > 41.3f) << spare;
  }
}

// --- Kit bus section ---

struct KitBusBench : ThrumelBench {
  // The first mic is "close" and the rest are "mic1", "mic2" and so on, so a test can address a
  // channel by name. The frame at the end matters: G() reads the kit from the view, and the view
  // is filled by drawing.
  explicit KitBusBench(std::size_t mics = 1, std::string_view mixes = kTwoMixes) : ThrumelBench({1280.0f, 800.0f}) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < mics; ++i) names.push_back(i == 0 ? "close" : "mic" + std::to_string(i));
    use_kit(thrumel_kit_json("kit-a", "Kit A", 12, names, mixes));
    frame();
  }
  // The inner rectangle is (8, 8, 1272, 792).
  float G() const { return 792.0f - (state.view.kit->mics.size() < 2 ? 258.0f : 398.0f); }
  // 0.4 of the inner width is 505.6, which lies inside the clamp, so C() is 513.6 and the knob
  // rows run from a() at 16 to b() at 505.6. With one mic G() is 792 - 258 = 534, and with more it
  // is 792 - 398 = 394, which makes room for the mixer.
  float C() const { return 8.0f + std::clamp(0.4f * 1264.0f, 380.0f, 600.0f); }
  float a() const { return 16.0f; }
  float b() const { return C() - 8.0f; }
  // The section boxes under the pad grid.
  std::vector<const DrawOp*> bus_boxes() const {
    std::vector<const DrawOp*> out;
    // Section boxes above G() are filled with the same colour, so position is what separates the
    // bus boxes from them.
    for (const DrawOp* op : rects_filled(tml::kSection)) {
      if (op->rect.top > G()) out.push_back(op);
    }
    return out;
  }
  // The 24 points taken off the row leave room for the reduction meter at its right end. The rest
  // is cut into seven equal cells of about 66.5, and the knob sits in the middle of its cell, so
  // knob 1 is at x 115.8.
  Vec2 first_row_knob(int i) const { return {a() + (b() - a() - 24.0f) / 7.0f * (static_cast<float>(i) + 0.5f), G() + 8.0f + 41.0f}; }
};

TEST(ThrumelKitBus, BoxesRowsAndMeter) {
  KitBusBench one;
  const auto boxes = one.bus_boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NEAR(boxes[0]->rect.top, one.G() + 8.0f, 1e-3f);
  EXPECT_NEAR(boxes[0]->rect.bottom, one.G() + 258.0f, 1e-3f);
  EXPECT_NE(one.text("KIT BUS"), nullptr);
  // A single mic has nothing to mix, so the mixer box and its title are left out and the bus
  // section reaches down to the body's bottom edge.
  EXPECT_EQ(one.texts_starting("MIC MIXER").size(), 0u);
  ASSERT_NE(one.text("GLUE"), nullptr);
  EXPECT_NEAR(one.text("GLUE")->rect.center().x, one.first_row_knob(1).x, 0.5f);
  // The label is centred 9 below the knob's lower edge, and 15 is the knob's radius.
  EXPECT_NEAR(one.text("GLUE")->rect.center().y, one.first_row_knob(1).y + 15.0f + 9.0f, 0.5f);
  // The tone knobs share the left 60 % of their row in four cells, so the fourth is centred at 16
  // + 0.6 * 489.6 / 4 * 3.5 = 273.0. The row with VOICES splits the full width by four, which puts
  // its fourth label at 444.4.
  EXPECT_NEAR(one.text("AIR 10K")->rect.center().x, 16.0f + 0.6f * (one.b() - 16.0f) / 4.0f * 3.5f, 0.5f);
  EXPECT_NEAR(one.text("VOICES")->rect.center().x, 16.0f + (one.b() - 16.0f) / 4.0f * 3.5f, 0.5f);
  EXPECT_NEAR(one.text("GR")->rect.center().x, one.b() - 6.0f, 0.5f);
  EXPECT_EQ(one.text("60 %") != nullptr, true);  // the Studio mix's glue

  KitBusBench two(2);
  const auto boxes2 = two.bus_boxes();
  ASSERT_GE(boxes2.size(), 2u);
  EXPECT_NEAR(boxes2[0]->rect.top, two.G() + 8.0f, 1e-3f);
  // With two mics G() is 394. The bus box then starts at 402 and the mixer box at 660, and the
  // mixer box ends at the body's bottom edge.
  EXPECT_NEAR(boxes2[1]->rect.top, two.G() + 266.0f, 1e-3f);
  EXPECT_NEAR(boxes2[1]->rect.bottom, 792.0f, 1e-3f);
  EXPECT_NE(two.text("MIC MIXER  \u00b7  2 MICS ON EVERY PAD"), nullptr);
}

TEST(ThrumelKitBus, RawGreysTheBusButNotTheLevel) {
  KitBusBench b(1, "");
  // All eleven knobs are moved away from their defaults so that each has an arc to count. No mixes
  // are given, so nothing but these values decides what the knobs show.
  for (const std::string_view id : {"level_db", "glue", "room", "parallel", "bus_drive", "room_size", "room_decay_s",
                                    "bus_low_db", "bus_mid_db", "bus_presence_db", "bus_air_db"}) {
    b.editor.set_value(id, id.ends_with("_db") ? -3.0 : 0.5);
  }
  // The hover also draws the frame that picks up the new values. The spot is far right of the bus
  // section, so no bus knob is drawn as hovered.
  b.hover({1200.0f, 790.0f});
  auto arcs = [&](Rgba c) {
    int n = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      // An arc is a path with more than two points, which leaves out straight two-point strokes.
      // The test on G() leaves out paths drawn above the bus section.
      n += op->stroke.colour == c && op->stroke.width >= 1.0f && op->rect.top > b.G() && op->points.size() > 2;
    }
    return n;
  };
  EXPECT_EQ(arcs(tml::kAccent), 11);
  thrumel::State s = b.state.view.state;
  s.raw = true;
  b.set_state(s);
  b.frame();
  EXPECT_NE(b.text("KIT BUS  \u00b7  BYPASSED IN RAW (LEVEL STAYS)"), nullptr);
  // The level knob keeps its accent because the level still applies in raw. The other ten turn dim
  // but are still drawn, so eleven arcs remain in all.
  EXPECT_EQ(arcs(tml::kAccent), 1);
  EXPECT_EQ(arcs(tml::kDim), 10);
}

TEST(ThrumelKitBus, RoundRobinModeShowsAndWrites) {
  struct Case {
    double value;
    std::string_view shown;
  };
  // The parameter is continuous while the switch has two positions: 0.4 falls to Cycle and 0.6 to
  // Random. The out-of-range -1.0 still selects Cycle and doesn't leave the switch without a
  // choice.
  for (const Case& c : {Case{0.4, "Cycle"}, Case{0.6, "Random"}, Case{-1.0, "Cycle"}}) {
    KitBusBench b;
    b.editor.set_value("rr_mode", c.value);
    b.frame();
    ASSERT_NE(b.text(c.shown), nullptr);
    EXPECT_EQ(b.text(c.shown)->fill, selected_label()) << c.value;
  }
  KitBusBench b;
  b.editor.clear_events();
  b.click(b.text("Random")->rect.center());
  const std::size_t rr = b.index("rr_mode");
  // One click writes a complete gesture of begin, value and end, so a host that records automation
  // sees a closed edit. Events from before the click are cleared first because the list is
  // compared as a whole.
  expect_events(b.editor.events(), {begin_of(rr), value_of(rr, 1.0), end_of(rr)});
}

TEST(ThrumelKitBus, MixerMuteSendsTheOtherState) {
  KitBusBench b(2);
  thrumel::State s = b.state.view.state;
  s.mics["mic1"]["mute"] = 1.0;
  b.set_state(s);
  b.frame();
  // The labels come back in drawing order, which follows the mic order: the first M belongs to
  // "close" and the second to "mic1".
  const auto ms = b.rec().texts("M");
  ASSERT_EQ(ms.size(), 2u);
  b.click(ms[0]->rect.center());
  b.click(ms[1]->rect.center());
  const auto sent = b.commands_named("thrumel_mic_set");
  ASSERT_EQ(sent.size(), 2u);
  // Each command carries the opposite of what the state says about that mic. The first click
  // doesn't alter the state, so the second button still sees mic1 as muted and sends false.
  EXPECT_EQ(sent[0].args, nlohmann::json({{"track", "plugin"}, {"mic", "close"}, {"mute", true}}));
  EXPECT_EQ(sent[1].args, nlohmann::json({{"track", "plugin"}, {"mic", "mic1"}, {"mute", false}}));
  // A muted mic's name is dim.
  EXPECT_EQ(b.text("mic1")->fill, tml::kDim);
  EXPECT_EQ(b.text("close")->fill, tml::kText);
}

TEST(ThrumelKitBus, EightMicsKeepTheirSmallestKnobs) {
  KitBusBench b(8);
  const float w = (b.b() - b.a()) / 8.0f;
  // Each of the eight channels is 61.2 wide and 0.3 of that is 18.4, which is under the smallest
  // knob size of 22. This check keeps the test meaningful: if the layout grew, the minimum would
  // no longer be in play.
  ASSERT_LT(0.3f * w, 22.0f);
  const auto levels = b.rec().texts("LEVEL");
  ASSERT_EQ(levels.size(), 9u);  // the bus level and eight mics
  const float u = b.G() + 266.0f + 24.0f;
  for (std::size_t i = 1; i < levels.size(); ++i) {
    // The knob starts 26 below the top of the mixer's content and is 22 high, with its label
    // centred 9 under it. levels[0] is the bus knob, drawn first, so the loop starts at 1 and
    // takes one off to get the channel.
    EXPECT_NEAR(levels[i]->rect.center().y, u + 26.0f + 22.0f + 9.0f, 0.5f);
    EXPECT_NEAR(levels[i]->rect.center().x, b.a() + w * static_cast<float>(i - 1) + 0.3f * w, 0.5f);
  }
}

// --- Knobs ---

TEST(ThrumelKnobs, BusKnobShowsAndWritesThroughTheMix) {
  KitBusBench b;
  const Vec2 glue = b.first_row_knob(1);
  const std::size_t g = b.index("glue");
  const double def = b.editor.params()[g].default_value;
  EXPECT_NE(b.text("60 %"), nullptr);
  // A knob that is off its default carries a small accent dot of radius 2.5. The radius tells it
  // apart from other circles filled with the accent.
  auto marker = [&] {
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
      if (op->fill == tml::kAccent && op->radius == 2.5f) return true;
    }
    return false;
  };
  EXPECT_FALSE(marker());
  // 19 points up is a tenth of the range.
  b.editor.clear_events();
  b.drag(glue, {glue.x, glue.y - 19.0f}, 4);
  b.frame();
  ASSERT_FALSE(b.editor.events().empty());
  EXPECT_EQ(b.editor.events().front().kind, UiEventKind::GestureBegin);
  EXPECT_EQ(b.editor.events().back().kind, UiEventKind::GestureEnd);
  // The parameter moves from its own default while the label adds the mix's value on top: the
  // default shows as 60 %, and default + 0.1 shows as 70 %. The mix's 0.6 is never written into
  // the parameter.
  EXPECT_NEAR(b.editor.value(g), def + 0.1, 1e-9);
  EXPECT_NE(b.text("70 %"), nullptr);
  EXPECT_TRUE(marker());
  b.editor.clear_events();
  b.hover(glue);
  // Two quick presses with no movement make a double click, which puts the parameter back to its
  // default. The label then returns to the mix's 60 %, not to zero.
  b.press();
  b.release();
  b.press();
  b.release();
  EXPECT_NEAR(b.editor.value(g), def, 1e-12);
  b.frame();
  EXPECT_NE(b.text("60 %"), nullptr);
  // Even 2e-6 off the default lights the dot, so the comparison is close to exact. A value far too
  // small to change the label still counts as edited.
  b.editor.set_value("glue", def + 2e-6);
  b.frame();
  EXPECT_TRUE(marker());
}

TEST(ThrumelKnobs, MicKnobsSendTheMicCommand) {
  KitBusBench b(2);
  const float w = (b.b() - b.a()) / 2.0f;
  // The knob size depends on the channel width and on the height left in the mixer box, so it
  // comes from the panel's own function. The press then lands on the knob's centre even if the
  // sizing rule changes.
  const float d = mic_mixer_knob(w, 792.0f - 6.0f - (b.G() + 266.0f + 24.0f));
  const Vec2 level{b.a() + 0.3f * w, b.G() + 266.0f + 24.0f + 26.0f + d / 2.0f};
  b.drag(level, {level.x, level.y - 40.0f}, 4);
  const auto sent = b.commands_named("thrumel_mic_set");
  ASSERT_FALSE(sent.empty());
  for (const auto& c : sent) {
    EXPECT_EQ(c.args["mic"], "close");
    ASSERT_TRUE(c.args["gesture"].is_string());
    // All commands of one drag carry the same gesture string, which marks them as parts of a
    // single edit.
    EXPECT_EQ(c.args["gesture"], sent[0].args["gesture"]);
    EXPECT_TRUE(c.args["level_db"].is_number());
  }
  EXPECT_TRUE(sent[0].args["gesture"].get<std::string>().starts_with("ui-"));
  EXPECT_GT(sent.back().args["level_db"].get<double>(), 0.0);
  const std::size_t before = sent.size();
  b.hover(level);
  b.press();
  b.release();
  b.press();
  b.release();
  const auto after = b.commands_named("thrumel_mic_set");
  // The double click adds exactly one command, so the presses send nothing by themselves. It sets
  // 0 dB and has no gesture key, being a complete edit in one step.
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back().args, nlohmann::json({{"track", "plugin"}, {"mic", "close"}, {"level_db", 0.0}}));
  ASSERT_NE(b.text("C"), nullptr);
}

// --- Browser ---

struct BrowserBench : ThrumelBench {
  // No kit is loaded, and the first frame also sends the request for the kit list. Tests that
  // count "thrumel_kits" therefore start from one.
  BrowserBench() : ThrumelBench({1280.0f, 800.0f}) { frame(); }
  // The browser fills the body (8, 44, 1272, 792) while no kit is loaded.
  Rect well() const { return {8.0f + 158.0f, 44.0f + 54.0f, 1272.0f - 8.0f, 792.0f - 80.0f}; }
  // The tabs are 110 wide and start where the list does, right of the 158-point category column,
  // so 55 reaches the middle of the first.
  Vec2 tab(int i) const { return {8.0f + 158.0f + 55.0f + 110.0f * static_cast<float>(i), 44.0f + 35.0f}; }
};

// The entries differ on purpose: Alpha has one pad, for the singular text, and a size that must be
// rounded. Beta is the user's own kit and has neither tags nor credit. Pack Q gives no pad count.
const char* const kKitsReply = R"({
  "installed": [
    {"id": "a", "name": "Alpha", "category": "acoustic", "tags": ["live"], "about": "Room kit", "path": "/k/a",
     "pads": 1, "disk_mb": 12.2, "credit": "Ann", "license": "CC0"},
    {"id": "b", "name": "Beta", "category": "electronic", "about": "Drum machine", "path": "/k/b", "pads": 16,
     "disk_mb": 30, "user": true}
  ],
  "downloadable": [
    {"id": "p", "name": "Pack P", "category": "hybrid", "about": "Big", "download_mb": 80, "pads": 20},
    {"id": "q", "name": "Pack Q", "category": "lofi", "about": "Dusty", "download_mb": 40}
  ],
  "installing": []
})";

TEST(ThrumelBrowser, RowsDetailsAndEmptyTexts) {
  BrowserBench b;
  EXPECT_NE(b.text("KITS"), nullptr);
  EXPECT_NE(b.text("Looking\u2026"), nullptr);
  b.reply_kits(Json::parse(kKitsReply));
  b.frame();
  EXPECT_EQ(b.text("Looking\u2026"), nullptr);
  ASSERT_NE(b.text("Alpha"), nullptr);
  ASSERT_NE(b.text("Beta"), nullptr);
  // Rows are 44 high and the name is centred 14 below the top of its row, so Alpha sits at 112 and
  // Beta at 156.
  EXPECT_NEAR(b.text("Alpha")->rect.center().y, b.well().top + 14.0f, 0.5f);
  EXPECT_NEAR(b.text("Beta")->rect.center().y, b.well().top + 44.0f + 14.0f, 0.5f);
  EXPECT_NE(b.text("1 pad  \u00b7  12 MB"), nullptr);
  EXPECT_NE(b.text("live  \u2014  Room kit"), nullptr);
  // This hint fills the detail area until a kit is selected. After the click below, the credit and
  // licence are shown.
  EXPECT_NE(b.text("Double-click a kit to load it. Credits and licences show here."), nullptr);
  b.click(b.text("Alpha")->rect.center());
  EXPECT_EQ(b.state.selected_kit, "a");
  EXPECT_NE(b.text("Ann  \u00b7  Licence CC0"), nullptr);
  EXPECT_NE(b.text("Load kit"), nullptr);
  // Yours shows the user's kits only; a search that hides everything shows the empty text.
  b.click({8.0f + 78.0f, 44.0f + 54.0f + 26.0f * 6.0f + 12.0f});
  // Categories are rows of 26, so the click at 98 + 6 * 26 + 12 = 266 is in the middle of row 6.
  EXPECT_EQ(b.state.category, 6u);
  EXPECT_EQ(b.text("Alpha"), nullptr);
  EXPECT_NE(b.text("Beta"), nullptr);
  b.state.search_text = "nothing matches";
  b.frame();
  EXPECT_NE(b.text("No kits here yet. The Download tab lists packs."), nullptr);
  // With no kit loaded Close does nothing and there is no save section.
  b.state.browser_open = true;
  b.click({1272.0f - 36.0f, 44.0f + 13.0f});
  EXPECT_TRUE(b.state.browser_open);
  EXPECT_EQ(b.text("SAVE AS A KIT"), nullptr);
}

TEST(ThrumelBrowser, DownloadTabAsksOnlineOnceAndDoubleClickInstalls) {
  BrowserBench b;
  b.reply_kits(Json::parse(kKitsReply));
  b.frame();
  b.click(b.tab(1));
  EXPECT_EQ(b.state.tab, 1);
  auto asks = b.commands_named("thrumel_kits");
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[1].args, nlohmann::json({{"online", true}}));
  // The online request has to be answered before the tabs are switched again. While one is still
  // out no second would be sent anyway, and the count of 2 would prove nothing.
  b.reply_kits(Json::parse(kKitsReply));
  b.click(b.tab(0));
  b.click(b.tab(1));
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), 2u);
  ASSERT_NE(b.text("Pack P"), nullptr);
  EXPECT_NE(b.text("20 pads  \u00b7  80 MB"), nullptr);
  EXPECT_NE(b.text("40 MB"), nullptr);
  const Vec2 row = b.text("Pack P")->rect.center();
  b.hover(row);
  b.press();
  b.release();
  b.press();
  b.release();
  const auto installs = b.commands_named("thrumel_pack_install");
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].args, nlohmann::json({{"id", "p"}, {"wait", false}}));
  // Starting an install asks for the list again at once, so the row can show its progress without
  // waiting for a poll.
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), 3u);
  EXPECT_NE(b.text("Download"), nullptr);
}

TEST(ThrumelBrowser, PollsOnlyWhileAnInstallRunsAndAFailedRowCanRetry) {
  BrowserBench b;
  Json reply = Json::parse(kKitsReply);
  reply["installing"] = Json::parse(R"([{"id": "p", "stage": "downloading", "bytes": 300, "total": 0}])");
  b.h.set_time_step(0.1);
  b.editor.set_now(10.0);
  b.reply_kits(reply);
  b.frame();
  b.state.tab = 1;
  // Marking the online list as already asked for keeps the Download tab from sending its own
  // request, which would be counted as a poll.
  b.state.online_asked = true;
  b.state.selected_kit = "p";
  std::size_t asked = b.commands_named("thrumel_kits").size();
  for (int i = 1; i <= 12; ++i) {
    b.editor.set_now(10.0 + 0.1 * i);
    // A request is answered as soon as it is pending. Left unanswered, it would hold back every
    // later poll and the upper limit would be met for the wrong reason.
    if (b.state.kits_pending) b.reply_kits(reply);
    b.frame();
  }
  const std::size_t polls = b.commands_named("thrumel_kits").size() - asked;
  EXPECT_GE(polls, 1u);
  EXPECT_LE(polls, 3u);  // at most every 0.5 s over 1.2 s
  // The panel has to keep asking for repaints here, because the polling is driven by frames and
  // would stop along with them.
  EXPECT_TRUE(b.h.output().repaint);
  // The bar: 110 points for a whole, a total of 0 counted as 1.
  const auto bars = b.rects_filled(tml::kAccent);
  bool full_bar = false;
  // 300 bytes over a total taken as 1 is far above a whole, so the bar is held at its full 110
  // points. Other accent rectangles may be drawn as well, so the bar is recognised by its size.
  for (const DrawOp* op : bars) full_bar |= std::fabs(op->rect.width() - 110.0f) < 1e-3f && op->rect.height() == 5.0f;
  EXPECT_TRUE(full_bar);
  ASSERT_NE(b.text("Downloading\u2026"), nullptr);
  // A failed row: the button reads Download and works, its error shows, polling stops.
  reply["installing"] = Json::parse(R"([{"id": "p", "stage": "failed", "error": "connection refused", "bytes": 3, "total": 9}])");
  b.reply_kits(reply);
  b.frame();
  asked = b.commands_named("thrumel_kits").size();
  for (int i = 0; i < 12; ++i) {
    // The clock jumps to 20.0 and then runs for more than a second, well past the 0.5 s interval.
    // A poll that was still active would show up in the count.
    b.editor.set_now(20.0 + 0.1 * i);
    b.frame();
  }
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), asked);
  EXPECT_FALSE(b.h.output().repaint);
  EXPECT_EQ(b.text("Downloading\u2026"), nullptr);
  EXPECT_NE(b.text("connection refused"), nullptr);
  const auto downloads = b.rec().texts("Download");  // the tab, then the button
  ASSERT_EQ(downloads.size(), 2u);
  // The failed entry is still in "installing", yet the button has to send a new install for it. If
  // an entry in that list were enough to block the button, a failed download could not be tried
  // again.
  b.click(downloads[1]->rect.center());
  EXPECT_EQ(b.commands_named("thrumel_pack_install").size(), 1u);
}

TEST(ThrumelBrowser, SaveSectionWithALoadedKit) {
  ThrumelBench b({1280.0f, 800.0f});
  b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
  // With a kit loaded the browser stays closed until it is asked for, unlike in the tests without
  // a kit.
  b.state.browser_open = true;
  b.reply_kits(Json::parse(kKitsReply));
  b.frame();
  ASSERT_NE(b.text("SAVE AS A KIT"), nullptr);
  ASSERT_NE(b.text("Save kit"), nullptr);
  const Vec2 save = b.text("Save kit")->rect.center();
  // The name is trimmed before it is checked, so one made of spaces counts as empty and sends no
  // command.
  b.state.save_name = "   ";
  b.click(save);
  EXPECT_TRUE(b.commands_named("thrumel_kit_save").empty());
  b.state.save_name = "  Night Kit ";
  b.click(save);
  const auto saves = b.commands_named("thrumel_kit_save");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].tag, "tm_save");
  EXPECT_EQ(saves[0].args, nlohmann::json({{"track", "plugin"}, {"name", "Night Kit"}}));
  // The field is emptied as the command goes out, before any reply has come, so a second click
  // can't save the same kit again.
  EXPECT_TRUE(b.state.save_name.empty());
  // Close works with a kit.
  const float left = 8.0f + std::clamp(0.4f * 1264.0f, 380.0f, 600.0f) + 8.0f;
  (void)left;
  b.click({1272.0f - 36.0f, 44.0f + 13.0f});
  EXPECT_FALSE(b.state.browser_open);
}

// --- Search field ---

TEST(ThrumelSearchField, HintClearButtonAndFocus) {
  testing::Bench b("thrumel", {400.0f, 100.0f});
  std::string text;
  SearchFieldResult last;
  // The four numbers are left, top, right and bottom, so the field is 290 wide and 22 high and its
  // middle line is at y 21.
  const Rect r{10.0f, 10.0f, 300.0f, 32.0f};
  // The field is drawn on its own, without the panel. Its result is stored anew on each frame, so
  // `last` tells about the latest frame and not about the whole test.
  b.draw = [&](EditorSurface&, Ui& ui) { last = search_field(ui, r, ui.make_id("tm_search"), text, "Search kits, tags\u2026"); };
  auto outlined = [&] {
    for (const DrawOp* op : b.h.painted().of_kind(DrawKind::Rect)) {
      if (op->stroke.colour == kSearchFocusOutline) return true;
    }
    return false;
  };
  auto clear_drawn = [&] {
    for (const DrawOp* op : b.h.painted().of_kind(DrawKind::Path)) {
      // The cross has to lie between 281 and 297, which is the clear button's place at the right
      // end of the field. The click at x 289 further down hits its centre.
      if (op->rect.left >= 300.0f - 19.0f && op->rect.right <= 300.0f - 3.0f) return true;
    }
    return false;
  };
  b.frame();
  EXPECT_NE(b.h.painted().texts("Search kits, tags\u2026").size(), 0u);
  EXPECT_FALSE(clear_drawn());
  EXPECT_FALSE(outlined());
  b.click({100.0f, 21.0f});
  EXPECT_TRUE(outlined());
  b.h.type("k");
  b.frame();
  EXPECT_EQ(text, "k");
  EXPECT_TRUE(last.changed);
  EXPECT_TRUE(clear_drawn());  // in the frame the text changed
  b.frame();
  // The change is reported for one frame. A caller may therefore react to it directly without
  // keeping the previous text.
  EXPECT_FALSE(last.changed);
  b.hover({289.0f, 21.0f});
  b.press();
  b.release();
  EXPECT_TRUE(text.empty());
  // Clearing with the button counts as a change just like typing does, so a caller filters its
  // list again in both cases.
  EXPECT_TRUE(last.changed);
  b.click({350.0f, 80.0f});  // elsewhere: the focus goes
  b.frame();
  EXPECT_FALSE(outlined());
}

// --- No kit: hint, browser or status card ---

struct CardBench : ThrumelBench {
  explicit CardBench(KitStatus s, Vec2 size = {1280.0f, 800.0f}) : ThrumelBench(size), status(std::move(s)) {
    // This replaces the whole panel with the no-kit body and a status chosen by the test, so no
    // real download is needed to reach a stage. The lambda holds `this`, so a bench must stay
    // where it was built.
    draw = [this](EditorSurface& e, Ui& ui) {
      thrumel_no_kit_body(e, ui, state, body(), "plugin", body().width() >= kThrumelWideWidth, status);
    };
    frame();
  }
  Rect body() const { return {8.0f, 44.0f, panel.right - 8.0f, panel.bottom - 8.0f}; }
  Rect card() const {
    // The card is at most 460 wide, keeps 20 free on each side of a narrow body and is 132 high.
    // In the default size it spans 230 to either side of the centre.
    const float hw = std::min(body().width() - 40.0f, 460.0f) / 2.0f, cx = body().center().x, cy = body().center().y;
    return {cx - hw, cy - 66.0f, cx + hw, cy + 66.0f};
  }
  std::optional<KitStatus> status;
};

KitStatus status_of(std::string stage, bool starter = false, std::uint64_t done = 0, std::uint64_t total = 0) {
  // detail stays empty unless a test fills it in, and the cards draw no detail line for an empty
  // one.
  KitStatus s;
  s.kit_id = starter ? "boom-room" : "deep-dub";
  s.name = starter ? "Boom Room" : "Deep Dub";
  s.stage = std::move(stage);
  s.starter = starter;
  s.bytes_done = done;
  s.bytes_total = total;
  return s;
}

TEST(ThrumelStatusCard, FailedCardsRetryAndBrowse) {
  KitStatus failed = status_of("failed", true);
  failed.detail = "could not connect";
  CardBench starter(failed);
  EXPECT_NE(starter.text("Couldn't download the starter kit. Check your connection."), nullptr);
  EXPECT_NE(starter.text("could not connect"), nullptr);
  starter.click(starter.text("Retry")->rect.center());
  const auto retry = starter.commands_named("thrumel_pack_install");
  ASSERT_EQ(retry.size(), 1u);
  // Retry uses the kit id from the status, so it works without a kit list and without a selection.
  EXPECT_EQ(retry[0].args, nlohmann::json({{"id", "boom-room"}, {"wait", false}}));
  EXPECT_TRUE(retry[0].synchronous);
  starter.click(starter.text("Browse kits")->rect.center());
  EXPECT_TRUE(starter.state.browser_open);

  // A failed kit that is not the starter is named in the text, while the starter card above speaks
  // of "the starter kit".
  CardBench other(status_of("failed"));
  EXPECT_NE(other.text("Couldn't download Deep Dub. Check your connection."), nullptr);
  EXPECT_EQ(other.texts_starting("could").size(), 0u);  // no detail, no line

  CardBench gone(status_of("unavailable"));
  EXPECT_NE(gone.text("Deep Dub isn't installed on this computer."), nullptr);
  gone.click(gone.text("Browse kits")->rect.center());
  EXPECT_TRUE(gone.state.browser_open);
  // The click sets the flag, and the next frame is the one that must draw the browser in place of
  // the card.
  gone.frame();
  EXPECT_NE(gone.text("KITS"), nullptr);  // the browser in place of the card
}

TEST(ThrumelStatusCard, ProgressCards) {
  const std::uint64_t mb = 1048576;
  struct Case {
    KitStatus status;
    std::string_view title;
    std::string_view bytes;
    float fill;  // fraction of the track, < 0 for no fill
  };
  // An unknown total gives no fraction, so the starter rows with a total of 0 expect no fill, and
  // the byte text drops its "/ total" part or reads "starting". Unpacking also has a total of 0
  // but expects a fill of zero width, which is not the same as no fill: one rectangle must be
  // recorded.
  const Case cases[] = {
      {status_of("downloading", false, 5 * mb, 20 * mb), "Getting Deep Dub\u2026", "5 / 20 MB", 0.25f},
      {status_of("downloading", true, 3 * mb, 0), "Getting Boom Room\u2026", "3 MB", -1.0f},
      {status_of("waiting", true), "Getting Boom Room\u2026", "starting", -1.0f},
      {status_of("verifying", false, 20 * mb, 20 * mb), "Checking Deep Dub\u2026", "20 / 20 MB", 1.0f},
      {status_of("unpacking"), "Unpacking Deep Dub\u2026", "starting", 0.0f},
  };
  for (const Case& c : cases) {
    CardBench b(c.status);
    EXPECT_NE(b.text(c.title), nullptr) << c.title;
    EXPECT_NE(b.text(c.bytes), nullptr) << c.bytes;
    EXPECT_NE(b.text(c.status.starter ? "Your first drum kit is downloading. It plays as soon as it lands."
                                      : "This project's kit is downloading. It loads by itself when it lands."),
              nullptr);
    const auto fills = b.rects_filled(tml::kAccent);
    // The track is 18 short of the card at each end, 460 - 36 = 424, so 5 of 20 MB fills 106
    // points.
    const float track = b.card().width() - 36.0f;
    if (c.fill < 0.0f) {
      EXPECT_TRUE(fills.empty()) << c.title;
    } else {
      ASSERT_EQ(fills.size(), 1u) << c.title;
      EXPECT_NEAR(fills[0]->rect.width(), c.fill * track, 1e-3f);
      EXPECT_NEAR(fills[0]->rect.top, b.card().bottom - 42.0f, 1e-3f);
    }
    // Progress arrives without any input from the user, so a card that shows it must ask for the
    // next frame itself.
    EXPECT_TRUE(b.h.output().repaint);
  }
}

TEST(ThrumelNoKit, HintOrBrowser) {
  for (const bool open : {false, true}) {
    CardBench narrow(status_of("failed"), {700.0f, 400.0f});
    // The bench needs a status to be built, so it is removed afterwards and the body is drawn
    // again without one. The inner width is 684, below the wide limit of 760.
    narrow.status.reset();
    narrow.state.browser_open = open;
    narrow.frame();
    EXPECT_NE(narrow.text("Pick a kit: click the kit name above"), nullptr);
    // The browser doesn't fit in a narrow body, so the open flag changes nothing there and the
    // hint stays.
    EXPECT_EQ(narrow.text("KITS"), nullptr);
  }
  ThrumelBench wide({1280.0f, 800.0f});
  wide.frame();
  EXPECT_NE(wide.text("KITS"), nullptr);
  EXPECT_NE(wide.text("No kit loaded"), nullptr);
  thrumel::State s;
  s.kit_id = "no-such-kit-here";
  wide.set_state(s);
  wide.frames(2);
  // No name is known for this kit, so one is made from its id: hyphens become spaces and each word
  // gets a capital.
  EXPECT_NE(wide.text("No Such Kit Here"), nullptr);  // the status name in the header
  EXPECT_NE(wide.text("Getting No Such Kit Here\u2026"), nullptr);
}

TEST(ThrumelNarrowBody, NameKnobsAndHint) {
  ThrumelBench b({716.0f, 300.0f});  // W 700, H 248
  b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
  b.frame();
  // Nothing was clicked. The frame itself selects the first pad, which in this kit is note 36, so
  // the body has a pad to name.
  EXPECT_EQ(b.state.selected_note, 36);
  ASSERT_NE(b.text("Pad0"), nullptr);
  EXPECT_NE(b.text("EXPAND FOR THE FULL KIT"), nullptr);
  EXPECT_NE(b.text("GLUE"), nullptr);
  EXPECT_NE(b.text("ROOM"), nullptr);
  EXPECT_EQ(b.text("KIT BUS"), nullptr);
  b.state.selected_note = 99;  // not a pad: back to 36
  b.frame();
  EXPECT_EQ(b.state.selected_note, 36);
  // The header and margins take 52 of the height, leaving 200 here against 248 above. At that
  // height the kit knobs are left out, not squeezed in.
  ThrumelBench low({716.0f, 252.0f});  // H 200: no room for the kit knobs
  low.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
  low.frame();
  EXPECT_EQ(low.text("GLUE"), nullptr);
}

}  // namespace
}  // namespace brovane::thrumel_panel_test

namespace brovane::thrumel_panel_test {
namespace {

// Every size down to nothing draws finite shapes only, and nothing at all without room.
TEST(ThrumelSizes, DegenerateSizesDrawFiniteShapesOrNothing) {
  // The list holds sizes at the margins (16), sizes about as high as the header, and 776, which is
  // exactly the 760 of the wide layout inside. Widths and heights below zero after the margins are
  // the likely source of NaN or infinite shapes.
  const Vec2 sizes[] = {{0, 0}, {1, 1}, {16, 16}, {16, 60}, {60, 46}, {300, 47}, {776, 60}, {776, 120}, {430, 300}, {1280, 140}};
  for (const bool with_kit : {false, true}) {
    for (const Vec2 size : sizes) {
      ThrumelBench b(size);
      // Eight mics and twelve pads make the layout divide its space into the most parts, which is
      // where tiny sizes are hardest.
      if (with_kit) b.use_kit(thrumel_kit_json("kit-a", "Kit A", 12, {"a", "b", "c", "d", "e", "f", "g", "h"}));
      // The second frame runs on the state the first one left behind, such as a selected pad.
      b.frames(2);
      for (const DrawOp& op : b.rec().ops()) {
        const bool finite = std::isfinite(op.rect.left) && std::isfinite(op.rect.right) && std::isfinite(op.rect.top) &&
                            std::isfinite(op.rect.bottom);
        EXPECT_TRUE(finite) << size.x << " x " << size.y << " " << op.text;
        for (const Vec2 q : op.points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y)) << size.x << " x " << size.y;
      }
      // At 16 or less in one direction the two margins of 8 use up all of it, so there is no
      // inside to draw in.
      if (size.x <= 16.0f || size.y <= 16.0f) {
        // The count takes in every recorded shape, the panel's own fill included, which is why one
        // is allowed.
        std::size_t beyond_fill = b.rec().ops().size();
        EXPECT_LE(beyond_fill, 1u) << size.x << " x " << size.y;  // the panel fill alone
      }
    }
  }
}

}  // namespace
}  // namespace brovane::thrumel_panel_test
