// The drum panel's pad side headless against FakeEditor: the pad controls' pure rules,
// the PADS grid (banks, tiles, badges, clicks, dropped files) and the pad knob rows.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/drawn_corners.hpp"
#include "tests/thrumel_panel/thrumel_bench.hpp"

namespace brovane::thrumel_pad_test {
namespace {

using testing::ThrumelBench;
using testing::thrumel_kit_json;

// --- Pure rules ---

TEST(ThrumelPadRules, ClickVelocityFollowsTheHeight) {
  struct Case {
    std::optional<float> y;
    int velocity;
  };
  // Velocity runs in a straight line from 127 at the top to 40 at the bottom: halfway is 83.5,
  // rounded to 84. Heights outside the pad are held to the ends, and without a pointer height the
  // result is 110.
  const Case cases[] = {{100.0f, 127}, {200.0f, 40}, {150.0f, 84}, {90.0f, 127}, {260.0f, 40}, {std::nullopt, 110}};
  for (const Case& c : cases) EXPECT_EQ(pad_click_velocity(100.0f, 200.0f, c.y), c.velocity) << c.y.value_or(-1.0f);
  EXPECT_EQ(pad_click_velocity(100.0f, 100.0f, 100.0f), 110);  // no height
}

TEST(ThrumelPadRules, BusFormatters) {
  struct Case {
    std::string (*format)(double);
    double x;
    std::string_view text;
  };
  // The pairs sit near the rounding limits: -0.04 must lose its minus sign once it rounds to zero,
  // and an amount of 0.004 reads "off" whereas the plain percent format still writes "0 %".
  const Case cases[] = {
      {bus_format_level, -0.04, "0.0 dB"}, {bus_format_level, -0.1, "-0.1 dB"}, {bus_format_level, 3.0, "+3.0 dB"},
      {bus_format_amount, 0.004, "off"},   {bus_format_amount, 0.6, "60 %"},   {bus_format_percent, 0.0, "0 %"},
      {bus_format_seconds, 1.5, "1.50 s"}, {bus_format_loosen, 0.04, "off"},   {bus_format_loosen, 2.0, "2.0 ms"},
      {bus_format_vary, 0.5, "\u00b112"},  {bus_format_xfade, 0.49, "hard"},   {bus_format_xfade, 12.0, "12 vel"},
      {bus_format_count, 32.0, "32"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.format(c.x), c.text) << c.x;
}

TEST(ThrumelPadRules, HitEnvelopeGain) {
  // An infinite decay time stands for decay switched off: the gain then never falls.
  const double off = std::numeric_limits<double>::infinity();
  struct Case {
    std::string_view what;
    HitEnvelope e;
    float x;
    float gain;
  };
  // The fields are the start as a fraction of the plot, the plotted seconds, the playback rate,
  // then attack, hold and decay in seconds. Decay is the time to fall to 0.001: x = 0.5 of 2 s is
  // one second in, which gives 0.001. At rate 2 the same point is reached at x = 1. Decay begins
  // only after attack and hold, so 0.3 s is still at full gain in the last case.
  const Case cases[] = {
      {"before the start", {0.25, 2.0, 1.0, 0.0, 0.0, off}, 0.2f, 0.0f},
      {"at the start, decay off", {0.25, 2.0, 1.0, 0.0, 0.0, off}, 0.25f, 1.0f},
      {"late, decay off", {0.25, 2.0, 1.0, 0.0, 0.0, off}, 1.0f, 1.0f},
      {"one second after the start, decay 1 s", {0.0, 2.0, 1.0, 0.0, 0.0, 1.0}, 0.5f, 0.001f},
      {"an octave up plays the span in half the time", {0.0, 2.0, 2.0, 0.0, 0.0, 1.0}, 1.0f, 0.001f},
      {"half way up the attack", {0.0, 1.0, 1.0, 0.1, 0.0, off}, 0.05f, 0.5f},
      {"held after the attack", {0.0, 1.0, 1.0, 0.1, 0.2, 1.0}, 0.3f, 1.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(hit_envelope_gain(c.e, c.x), c.gain, 2e-5f) << c.what;
  EXPECT_EQ(unity_curve_gain(0.7f), 1.0f);
}

TEST(ThrumelPadRules, KnobRowSlotsAndDragRounding) {
  // One knob of 30 in 200 points gets a slot of 40 + 30 = 70, centred on 200. Three knobs in 90
  // points get 30 each, which uses up the width and leaves the start at 0.
  const auto [slot1, start1] = pad_knob_slots({100.0f, 0.0f, 300.0f}, 30.0f, 1);
  EXPECT_FLOAT_EQ(slot1, 70.0f);  // never wider than 40 + d
  EXPECT_FLOAT_EQ(start1 + slot1 * 0.5f, 200.0f);
  const auto [slot3, start3] = pad_knob_slots({0.0f, 0.0f, 90.0f}, 30.0f, 3);
  EXPECT_FLOAT_EQ(slot3, 30.0f);
  EXPECT_FLOAT_EQ(start3, 0.0f);

  struct Case {
    std::string_view control;
    float dy;
    bool shift;
    double value;
  };
  // A drag of 40 points up gives about a quarter semitone per point and lands on a whole 10. With
  // Shift the same drag is finer and lands on a tenth, 1.9. Dragging 1000 points down stops at
  // -24, and a small drag leaves the choke at a whole -1.
  const Case cases[] = {
      {"tune_st", -40.0f, false, 10.0}, {"tune_st", -40.0f, true, 1.9}, {"tune_st", 1000.0f, false, -24.0},
      {"cents", -37.0f, false, 39.0},   {"choke", -5.0f, true, -1.0},
  };
  for (const Case& c : cases) {
    const std::size_t i = *thrumel::pad_setting_index(c.control);
    // Tune and cents start at 0, but the choke starts at -1, the setting that follows the kit.
    EXPECT_NEAR(pad_knob_drag_value(i, 0.0 + (c.control == "choke" ? -1.0 : 0.0), c.dy, c.shift), c.value, 1e-9)
        << c.control << " " << c.dy;
  }
}

TEST(ThrumelPadRules, HoverText) {
  thrumel::PadDef pad;
  pad.note = 38;
  pad.name = "Snare";
  pad.layers.resize(1);
  EXPECT_EQ(pad_hover_text(pad), "Snare \u00b7 note 38 \u00b7 1 layer \u00b7 click to play (higher on the pad = "
                                 "harder), drop an audio file to replace");
  // The word changes with the count: one layer is singular, three are plural.
  pad.layers.resize(3);
  EXPECT_NE(pad_hover_text(pad).find("3 layers"), std::string::npos);
}

// --- Pad grid ---

// The wide panel at 1280 x 778 with one mic: the grid card is (8, 44, 513.6, 512).
struct GridBench : ThrumelBench {
  explicit GridBench(std::size_t pads, Vec2 size = {1280.0f, 778.0f}) : ThrumelBench(size) {
    use_kit(thrumel_kit_json("kit-a", "Kit A", pads, {"main"}));
  }
  Rect content() const {
    // Repeats the panel's wide layout: the left column is 0.4 of the inner width, held between 380
    // and 600. The 258 points taken off the bottom belong to the kit bus of a one-mic kit, so a
    // kit with more mics would need another figure. At the default size the result is (16, 68,
    // 505.6, 506).
    const float C = 8.0f + std::clamp(0.4f * (panel.width() - 16.0f), 380.0f, 600.0f);
    const float G = B() - 258.0f;
    return {L() + 8.0f, T() + 36.0f + 24.0f, C - 8.0f, G - 6.0f};
  }
  // Tiles count from the bottom left, four to a row with gaps of 6, so rows are turned over with 3
  // - i / 4. At the default size a tile is 117.9 by 105, and tile 5 is the second column in the
  // second row from the bottom.
  Rect tile(int i) const {
    const Rect c = content();
    const float w = (c.width() - 18.0f) / 4.0f, h = (c.height() - 18.0f) / 4.0f;
    const float x = c.left + static_cast<float>(i % 4) * (w + 6.0f), y = c.top + static_cast<float>(3 - i / 4) * (h + 6.0f);
    return {x, y, x + w, y + h};
  }
  std::size_t outlines_only() const {
    std::size_t n = 0;
    for (const DrawOp* op : rec().of_kind(DrawKind::Rect)) {
      // An empty slot has the outline and no fill. The width check keeps out other outlined boxes
      // of the panel, so this counts the slots of the bank that hold no pad: 16 - 12 = 4 for
      // twelve pads.
      n += op->stroke.colour == tml::kOutline && op->fill.a == 0 && std::fabs(op->rect.width() - tile(0).width()) < 0.01f;
    }
    return n;
  }
};

TEST(ThrumelPadGrid, TilesBottomLeftFirstWithNotesAndClicksPlayByHeight) {
  GridBench b(12);
  b.frame();
  ASSERT_NE(b.text("PADS  \u00b7  12"), nullptr);
  EXPECT_EQ(b.text("A"), nullptr);  // one bank: no selector
  ASSERT_NE(b.text("Pad0"), nullptr);
  EXPECT_TRUE(b.tile(0).contains(b.text("Pad0")->rect.center()));
  EXPECT_TRUE(b.tile(11).contains(b.text("Pad11")->rect.center()));
  ASSERT_NE(b.text("D2 38"), nullptr);
  EXPECT_TRUE(b.tile(2).contains(b.text("D2 38")->rect.center()));
  EXPECT_EQ(b.text("D2 38")->font_size, 9.0f);
  EXPECT_EQ(b.outlines_only(), 4u);

  const Rect t = b.tile(5);  // note 41
  struct Case {
    float y;
    int velocity;
  };
  // A quarter point inside each edge keeps the pointer on the tile and moves the velocity by only
  // about 0.2, so the ends still round to 127 and 40.
  const Case cases[] = {{t.top + 0.25f, 127}, {t.center().y, 84}, {t.bottom - 0.25f, 40}};
  for (const Case& c : cases) {
    // y grows from case to case, so the clock moves forward by about 52 seconds between clicks.
    b.editor.set_now(3.0 + c.y);
    // A cell picked earlier belongs to whichever pad was shown then, so it is set here to prove
    // that clicking a tile clears it.
    b.state.selected_cell = PickedCell{1, 1};
    b.click({t.center().x, c.y});
    const auto sent = b.commands_named("thrumel_audition");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().args, nlohmann::json({{"track", "plugin"}, {"pad", 41}, {"velocity", c.velocity}}));
    EXPECT_EQ(b.state.selected_note, 41);
    EXPECT_FALSE(b.state.selected_cell);
    EXPECT_GE(b.state.pad_clicked_at[41], 3.0);
  }
  EXPECT_EQ(b.commands_named("thrumel_audition").size(), 3u);
  b.frame();
  // The selected tile's outline.
  bool selected = false;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
    // Colour and width single out the selection outline, and the left edge ties it to tile 5's
    // column.
    selected |= op->stroke.colour == Rgba::hex(0xf2ddb7) && op->stroke.width == 1.5f && op->rect.left == t.left;
  }
  EXPECT_TRUE(selected);
}

TEST(ThrumelPadGrid, BanksOfSixteen) {
  GridBench b(17);
  b.frame();
  ASSERT_NE(b.text("A"), nullptr);
  ASSERT_NE(b.text("B"), nullptr);
  for (const DrawOp* op : b.texts("C")) EXPECT_FALSE(b.content().contains(op->rect.center()));  // a centred pan only
  EXPECT_EQ(b.text("Pad16"), nullptr);
  b.click(b.text("B")->rect.center());
  // Banks count from zero, so "B" is 1 and its first tile, bottom left, shows the seventeenth pad.
  EXPECT_EQ(b.state.bank, 1u);
  b.frame();
  ASSERT_NE(b.text("Pad16"), nullptr);
  EXPECT_TRUE(b.tile(0).contains(b.text("Pad16")->rect.center()));
  for (const DrawOp* op : b.texts("Pad0")) EXPECT_FALSE(b.content().contains(op->rect.center()));  // the editor's header only
  EXPECT_EQ(b.outlines_only(), 15u);

  GridBench small(4);
  // Four pads fill one bank only. An index of 3 would point past them and leave the grid without
  // tiles, so drawing must bring it back to 0.
  small.state.bank = 3;  // left from a larger kit
  small.frame();
  EXPECT_EQ(small.state.bank, 0u);
  EXPECT_NE(small.text("Pad0"), nullptr);
}

TEST(ThrumelPadGrid, SoloMuteBadgesAndTheUsersSample) {
  GridBench b(4);
  // Pad 36 is both soloed and muted, 37 is soloed and 38 has neither. This covers the two rules
  // for a dim name: a mute wins over the pad's own solo, and any solo silences the pads without
  // one.
  thrumel::State s = thrumel::thrumel_state_from_json(*b.snapshot.state_text);
  s.pads[36]["solo"] = 1.0;
  s.pads[36]["mute"] = 1.0;
  s.pads[37]["solo"] = 1.0;
  s.samples.push_back(thrumel::Assign{36, "/tmp/mine.wav"});
  b.set_state(s);
  b.frame();
  ASSERT_TRUE(b.state.view.kit) << b.snapshot.state_text.value_or("none");
  for (std::string_view name : {"mine", "Pad1", "Pad2"}) ASSERT_NE(b.text(name), nullptr) << name;
  EXPECT_EQ(b.text("Pad1")->fill, tml::kText);  // soloed
  EXPECT_EQ(b.text("Pad2")->fill, tml::kDim);   // silenced by the others' solo
  EXPECT_EQ(b.text("mine")->fill, tml::kDim);   // muted; the pad is named after the user's file
  const Rect t0 = b.tile(0), t1 = b.tile(1);
  std::vector<float> s_badges, m_badges;
  for (const DrawOp* op : b.texts("S")) s_badges.push_back(op->rect.center().x);
  for (const DrawOp* op : b.texts("M")) m_badges.push_back(op->rect.center().x);
  ASSERT_EQ(s_badges.size(), 2u);
  ASSERT_EQ(m_badges.size(), 1u);
  // A badge's centre lies 8 + 6.5 points from the tile's right edge, and a second badge is 16
  // points further left. Pad 36 has both, so its M is at 30.5 from the edge.
  EXPECT_NEAR(m_badges[0], t0.right - 8.0f - 16.0f - 6.5f, 0.5f);  // solo first from the right, mute beside it
  EXPECT_TRUE(std::any_of(s_badges.begin(), s_badges.end(), [&](float x) { return std::fabs(x - (t1.right - 14.5f)) < 0.5f; }));
  ASSERT_NE(b.text("YOUR SAMPLE"), nullptr);
  EXPECT_TRUE(t0.contains(b.text("YOUR SAMPLE")->rect.center()));

  GridBench narrow(4, {780.0f, 778.0f});  // tiles of about 86 points: no room for the mark
  narrow.set_state(s);
  narrow.frame();
  EXPECT_GT(narrow.tile(0).width(), 52.0f);
  EXPECT_EQ(narrow.text("YOUR SAMPLE"), nullptr);
  // The note text is still there, which shows that the mark alone was left out for lack of width.
  EXPECT_NE(narrow.text("C2 36"), nullptr);
}

TEST(ThrumelPadGrid, NarrowTilesShowTheNameOnly) {
  GridBench b(4, {400.0f, 300.0f});
  b.frame();
  ASSERT_NE(b.text("Pad0"), nullptr);
  // At this window size the tiles keep the pad's name in its own font size and leave out the note
  // line.
  EXPECT_EQ(b.text("Pad0")->font_size, 10.5f);
  EXPECT_EQ(b.text("C2 36"), nullptr);
}

TEST(ThrumelPadGrid, SevenRoundRobinsShowSixDotColumns) {
  std::string rr;
  // Builds seven hits for the upper layer, one more than the dots the tile draws in a row.
  for (int i = 0; i < 7; ++i) rr += std::string(i == 0 ? "" : ",") + "{\"files\": {\"main\": \"h" + std::to_string(i) + ".wav\"}}";
  ThrumelBench b;
  b.use_kit("{\"id\": \"kit-a\", \"name\": \"Kit A\", \"mics\": [\"main\"], \"pads\": [{\"note\": 36, \"name\": \"Kick\", "
            "\"layers\": [{\"vel\": [1, 60], \"rr\": [{\"files\": {\"main\": \"s.wav\"}}]}, {\"vel\": [61, 127], \"rr\": [" +
            rr + "]}]}]}");
  b.frame();
  std::vector<Vec2> dots;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
    // The dots are told from the panel's other circles by this exact fill, alpha included.
    if (op->fill == Rgba{0x58, 0x5e, 0x66, 0xcc}) dots.push_back(op->rect.center());
  }
  ASSERT_EQ(dots.size(), 7u);  // six of the last layer, one of the first
  // y grows downwards, so the lowest row on screen has the largest y.
  float lowest = dots[0].y, highest = dots[0].y;
  for (const Vec2& d : dots) {
    lowest = std::max(lowest, d.y);
    highest = std::min(highest, d.y);
  }
  // Rows of dots are 5 points apart, one row for each layer.
  EXPECT_NEAR(lowest - highest, 5.0f, 1e-3f);
  EXPECT_EQ(std::count_if(dots.begin(), dots.end(), [&](Vec2 d) { return d.y == lowest; }), 6);  // the last layer lowest
}

TEST(ThrumelPadGrid, DroppedFilesAssignTheFirstToTheTileUnderThePointer) {
  GridBench b(4);
  b.frame();
  const Rect t = b.tile(2);  // note 38
  b.editor.set_files_dragged_over(true);
  b.hover(t.center());
  EXPECT_NE(b.text("DROP TO REPLACE"), nullptr);
  // Files that only hover change the picture; the command waits for the drop.
  EXPECT_TRUE(b.commands_named("thrumel_sample_assign").empty());
  b.editor.set_files_dragged_over(false);
  // The pointer still rests on tile 2 from the hover, and the next frame reads the drop there. Two
  // of the three files must go unused, and the drop must be gone afterwards so that a later frame
  // cannot assign it again.
  b.editor.drop_files({"/a/one.wav", "/a/two.wav", "/a/three.wav"});
  b.state.selected_cell = PickedCell{0, 1};
  b.frame();
  const auto sent = b.commands_named("thrumel_sample_assign");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, nlohmann::json({{"track", "plugin"}, {"pad", 38}, {"file", "/a/one.wav"}}));
  EXPECT_EQ(b.state.selected_note, 38);
  EXPECT_FALSE(b.state.selected_cell);
  EXPECT_FALSE(b.editor.dropped_files());

  // Between tiles inside the card: taken and dropped without a command.
  b.editor.drop_files({"/a/four.wav"});
  // Gaps are 6 points wide, so 3 points past the tile's edge is the middle of a gap. The card
  // still consumes the drop there.
  b.hover({b.tile(0).right + 3.0f, b.tile(0).center().y});
  EXPECT_FALSE(b.editor.dropped_files());
  EXPECT_EQ(b.commands_named("thrumel_sample_assign").size(), 1u);

  // Outside the card: left for the rest of the panel.
  b.editor.drop_files({"/a/five.wav"});
  // x = 900 is well to the right of the grid card, which ends at 513.6.
  b.hover({900.0f, 300.0f});
  ASSERT_TRUE(b.editor.dropped_files());
  EXPECT_EQ(b.editor.dropped_files()->size(), 1u);
  EXPECT_EQ(b.commands_named("thrumel_sample_assign").size(), 1u);
}

// --- Pad knob rows (the narrow body's) ---

TEST(ThrumelPadKnobs, DragSendsWholeSemitonesUnderOneGesture) {
  GridBench b(4, {400.0f, 300.0f});
  b.frame();
  ASSERT_NE(b.text("TUNE"), nullptr);
  ASSERT_NE(b.text("LEVEL"), nullptr);
  // Knob diameter in the narrow body: the height left over three rows is 94 / 3 = 31.3, within the
  // limits of 18 and 32.
  const float k = std::clamp((248.0f - 154.0f) / 3.0f, 18.0f, 32.0f);
  // The label's centre lies 9 points below the knob's lower edge, so going up by 9 and half the
  // diameter gives the knob's centre.
  const Vec2 tune{b.text("TUNE")->rect.center().x, b.text("TUNE")->rect.center().y - 9.0f - k * 0.5f};
  b.drag(tune, {tune.x, tune.y - 40.0f}, 6);
  const auto first = b.commands_named("thrumel_pad_set");
  ASSERT_GE(first.size(), 2u);
  for (const auto& c : first) {
    EXPECT_EQ(c.args["pad"], 36);
    // All reports of one drag share an id, and the second drag below must get a new one, so that
    // the two can be told apart.
    EXPECT_EQ(c.args["gesture"], first[0].args["gesture"]);
    const double v = c.args["set"]["tune_st"].get<double>();
    EXPECT_EQ(v, std::round(v));
  }
  // The same 40 points give 10 semitones in the drag rule tested above, so the knob on screen and
  // the pure function agree.
  EXPECT_EQ(first.back().args["set"]["tune_st"], 10.0);
  b.drag(tune, {tune.x, tune.y - 20.0f}, 3);
  const auto both = b.commands_named("thrumel_pad_set");
  ASSERT_GT(both.size(), first.size());
  EXPECT_NE(both.back().args["gesture"], first[0].args["gesture"]);
}

TEST(ThrumelPadKnobs, DoubleClickResetsOnlyAnEditedValueAndMarksEditsUnderAMix) {
  GridBench b(4, {400.0f, 300.0f});
  b.frame();
  const float k = std::clamp((248.0f - 154.0f) / 3.0f, 18.0f, 32.0f);
  const Vec2 tune{b.text("TUNE")->rect.center().x, b.text("TUNE")->rect.center().y - 9.0f - k * 0.5f};
  const auto double_click = [&] {
    b.hover(tune);
    for (int i = 0; i < 2; ++i) {
      b.press();
      b.release();
    }
  };
  double_click();
  // A reset with nothing to reset sends no command. The EQ handles differ here: they send on a
  // double-click even when the values match the kit's.
  EXPECT_TRUE(b.commands_named("thrumel_pad_set").empty());  // shown equals kit value

  thrumel::State s = thrumel::thrumel_state_from_json(*b.snapshot.state_text);
  s.pads[36]["tune_st"] = 5.0;
  b.set_state(s);
  // Puts the view's build time far in the past, so the next frame builds it again from the new
  // state and does not show the old tune.
  b.state.view.built_at = -1.0e300;
  b.frame();
  EXPECT_NE(b.text("+5 st"), nullptr);
  double_click();
  const auto sent = b.commands_named("thrumel_pad_set");
  ASSERT_EQ(sent.size(), 1u);
  // The reset sends the kit's own value of 0 and no gesture id.
  EXPECT_EQ(sent[0].args, nlohmann::json({{"track", "plugin"}, {"pad", 36}, {"set", {{"tune_st", 0.0}}}}));
  const auto marker = [&] {
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
      // The edit marker sits at the knob's right edge. Only x is compared, so the height is not
      // checked here.
      if (op->fill == tml::kAccent && std::fabs(op->rect.center().x - (tune.x + k * 0.5f)) < 0.5f) return true;
    }
    return false;
  };
  EXPECT_FALSE(marker());  // no mix in use
  // The tune is still 5, as the test only records the reset command and never applies it. Naming a
  // mix is thus the one change that can bring up the marker.
  b.state.view.settings.mix = "Studio";
  b.frame();
  EXPECT_TRUE(marker());
}

}  // namespace
}  // namespace brovane::thrumel_pad_test

namespace brovane::thrumel_pad_editor_test {
namespace {

using testing::ThrumelBench;

// Starts from the defaults and replaces the listed settings. Each key must name a real pad
// setting, because the index found for it is dereferenced without a check.
thrumel::PadValues values_with(std::initializer_list<std::pair<std::string_view, double>> set) {
  thrumel::PadValues v = thrumel::pad_defaults();
  for (const auto& [key, x] : set) v[*thrumel::pad_setting_index(key)] = x;
  return v;
}

TEST(ThrumelPadEditorRules, HitPlotSpanPointsAndStart) {
  struct Case {
    std::string_view what;
    thrumel::PadValues v;
    double length;
    double span;
    std::size_t points;
  };
  // The span is start + hold + 1.15 * decay, all times the playback rate: 50 + 100 + 115 ms gives
  // 0.265 s. The number of points is the span's share of the 1000 in the overview, rounded to a
  // whole point and never under 5 %: 0.0115 s would be 6 points, so 50 are shown.
  const Case cases[] = {
      {"decay off shows the whole hit", values_with({}), 2.0, 2.0, 1000},
      {"decay 100 ms on a 2 s hit", values_with({{"decay_ms", 100.0}}), 2.0, 0.115, 58},
      {"below 5 % still shows 5 %", values_with({{"decay_ms", 10.0}}), 2.0, 0.0115, 50},
      {"an octave up stretches the span", values_with({{"decay_ms", 100.0}, {"tune_st", 12.0}}), 2.0, 0.23, 115},
      {"start and hold add", values_with({{"decay_ms", 100.0}, {"hold_ms", 100.0}, {"start_ms", 50.0}}), 2.0, 0.265,
       133},
  };
  for (const Case& c : cases) {
    const std::optional<HitPlot> h = hit_plot(c.v, c.length, 1000);
    ASSERT_TRUE(h) << c.what;
    EXPECT_NEAR(h->span, c.span, 1e-9) << c.what;
    EXPECT_EQ(h->points, c.points) << c.what;
    // The plotted length follows from the whole number of points and not from the span, so it can
    // be longer: 50 points of a 2 s hit are 0.1 s, although the span is 0.0115 s.
    EXPECT_NEAR(h->plotted, c.length * static_cast<double>(c.points) / 1000.0, 1e-12) << c.what;
  }
  const auto h = hit_plot(values_with({{"start_ms", 30.0}, {"decay_ms", 100.0}}), 2.0, 1000);
  // The start is a fraction of what is plotted, the form in which the envelope takes it.
  EXPECT_NEAR(h->start, 0.03 / h->plotted, 1e-12);
  // Even an overview of one point yields a plot; with no points, as below, there is none.
  EXPECT_EQ(hit_plot(values_with({}), 2.0, 1)->points, 1u);
  EXPECT_FALSE(hit_plot(values_with({}), 0.0, 1000));  // a silent hit: nothing to divide by
  EXPECT_FALSE(hit_plot(values_with({}), 2.0, 0));
}

TEST(ThrumelPadEditorRules, RulerHeaderAndInfoTexts) {
  // The steps divide these spans into six to nine parts, for example 0.2 / 0.025 = 8 and 9 / 1 =
  // 9.
  const std::pair<double, double> steps[] = {{0.08, 0.01}, {0.2, 0.025}, {3.0, 0.5}, {9.0, 1.0}, {18.0, 2.0}, {40.0, 5.0}};
  for (const auto& [span, step] : steps) EXPECT_EQ(hit_ruler_step(span), step) << span;
  EXPECT_EQ(pad_note_text(38), "D2 \u00b7 38");
  thrumel::PadDef pad;
  pad.group = "snare";
  struct Case {
    std::optional<std::int64_t> kit;
    double shown;
    std::string_view text;
  };
  // A shown value of -1 follows the kit, where group 0 is written as 100 and no group adds
  // nothing. A shown 0 means no choke even if the kit has one, and 7.4 is rounded to 7.
  const Case cases[] = {{0, -1.0, "snare  \u00b7  CHOKE 100"}, {std::nullopt, -1.0, "snare"}, {3, -1.0, "snare  \u00b7  CHOKE 3"},
                        {3, 0.0, "snare"},                    {3, 7.4, "snare  \u00b7  CHOKE 7"}};
  for (const Case& c : cases) {
    pad.choke = c.kit;
    EXPECT_EQ(pad_group_text(pad, c.shown), c.text) << c.shown;
  }
  // From 1.5 s the text is in seconds with two decimals. Milliseconds lose the decimal at 250 and
  // keep it at 57.5.
  EXPECT_EQ(audible_length_text(1500.0), "1.50 s");
  EXPECT_EQ(audible_length_text(250.0), "250 ms");
  EXPECT_EQ(audible_length_text(57.5), "57.5 ms");
}

TEST(ThrumelPadEditorRules, DisplayedCellFallsBackToTheLastLayer) {
  thrumel::PadDef pad;
  // The layers end up with 0, 2 and 1 hits. Cell {1, 2} asks for a third hit of two and {5, 0} for
  // a layer that is not there; both give the first hit of the last layer, as does no pick at all.
  pad.layers.resize(3);
  pad.layers[1].rr.resize(2);
  pad.layers[2].rr.resize(1);
  EXPECT_EQ(displayed_cell(pad, PickedCell{1, 1}), (PickedCell{1, 1}));
  EXPECT_EQ(displayed_cell(pad, PickedCell{1, 2}), (PickedCell{2, 0}));
  EXPECT_EQ(displayed_cell(pad, PickedCell{5, 0}), (PickedCell{2, 0}));
  EXPECT_EQ(displayed_cell(pad, std::nullopt), (PickedCell{2, 0}));
  EXPECT_EQ(displayed_cell(thrumel::PadDef{}, std::nullopt), (PickedCell{0, 0}));
}

// The editor drawn on its own with a kit the test loads by hand: pad 38 "Snare" with three
// layers (1, 2 and 1 hits) of 2 s.
struct EditorBench : ThrumelBench {
  EditorBench() {
    use_kit(R"({"id": "kit-a", "name": "Kit A", "mics": ["main"], "pads": [{"note": 38, "name": "Snare",
      "group": "snare", "choke": 0, "layers": [
        {"vel": [1, 40], "rr": [{"files": {"main": "s/soft.wav"}}]},
        {"vel": [41, 90], "rr": [{"files": {"main": "s/mid-a.wav"}}, {"files": {"main": "s/mid-b.wav"}}]},
        {"vel": [91, 127], "rr": [{"files": {"main": "s/hard.wav"}}]}]}]})");
    // This frame still draws the panel, which reads the kit into the view. It has to run before
    // draw is replaced below, as the editor alone does not load it.
    frame();
    // Every note must lead either to an index into loaded.pads or to kNoPad, so the map is filled
    // first and note 38 then set to index 0.
    loaded.note_map.fill(thrumel::kNoPad);
    loaded.note_map[38] = 0;
    thrumel::LoadedPad pad;
    pad.note = 38;
    for (std::size_t hits : {1u, 2u, 1u}) {
      thrumel::LoadedLayer layer;
      for (std::size_t h = 0; h < hits; ++h) {
        thrumel::LoadedHit hit;
        hit.duration_s = 2.0;
        hit.peak = 0.5f;
        // The peaks shrink in a straight line from 0.5 to almost nothing, so the two ends of the
        // outline differ and a test can see whether it is drawn reversed.
        for (int i = 0; i < 1000; ++i) hit.overview.emplace_back(-0.5f * (1.0f - i / 1000.0f), 0.5f * (1.0f - i / 1000.0f));
        layer.hits.push_back(std::move(hit));
      }
      pad.layers.push_back(std::move(layer));
    }
    loaded.pads.push_back(std::move(pad));
    draw = [this](EditorSurface& e, Ui& ui) {
      if (state.view.kit) {
        // Passing a null kit stands for samples that are not in memory. The area and the flag are
        // read at each draw, so a test can change them between frames.
        pad_editor(e, ui, state, area, "plugin", state.view.kit->pads, 38, kit_in_memory ? &loaded : nullptr, false);
      }
    };
  }
  // Starts from the state held by the view, and the view is refreshed before returning, so edits
  // made one after another add up.
  void edit(std::string_view key, double v) {
    thrumel::State s = state.view.state;
    s.pads[38][std::string(key)] = v;
    set_state(s);
    state.view.built_at = -1.0e300;
    // The kit view reads the snapshot in the panel; here it is refreshed by hand.
    panel_kit_view(state.view, snapshot, 48000.0, 0.0);
  }
  // The waveform box starts 32 points under the editor's top, below the header, and is 140 points
  // high: (520, 76, 1272, 216).
  Rect box() const { return {area.left, area.top + 32.0f, area.right, area.top + 32.0f + 140.0f}; }
  Rect area{520.0f, 44.0f, 1272.0f, 500.0f};
  thrumel::LoadedKit loaded;
  bool kit_in_memory = true;
};

TEST(ThrumelPadEditor, HeaderButtonsAndTheirCommands) {
  EditorBench b;
  b.frame();
  ASSERT_NE(b.text("Snare"), nullptr);
  EXPECT_NE(b.text("D2 \u00b7 38"), nullptr);
  EXPECT_NE(b.text("snare  \u00b7  CHOKE 100"), nullptr);
  EXPECT_EQ(b.text("Kit sample"), nullptr);
  ASSERT_NE(b.text("Play"), nullptr);
  EXPECT_GT(b.text("Play")->rect.left, b.text("Reset pad")->rect.left);

  b.editor.set_now(7.0);
  b.click(b.text("Play")->rect.center());
  ASSERT_EQ(b.commands_named("thrumel_audition").size(), 1u);
  // The button has no height to take a velocity from, so it sends the fixed 110.
  EXPECT_EQ(b.commands_named("thrumel_audition")[0].args,
            nlohmann::json({{"track", "plugin"}, {"pad", 38}, {"velocity", 110}}));
  EXPECT_EQ(b.state.pad_clicked_at[38], 7.0);

  b.click(b.text("Replace sample\u2026")->rect.center());
  ASSERT_TRUE(b.editor.pending_file_picker());
  EXPECT_EQ(b.editor.pending_file_picker()->tag, "tm_pick_replace");
  EXPECT_EQ(b.editor.pending_file_picker()->title, "A sample for Snare");
  EXPECT_EQ(b.editor.pending_file_picker()->extensions.size(), 7u);
  // The picker answers later, so the pad it was opened for is kept in the state.
  EXPECT_EQ(b.state.pick_pad, 38);
  b.click(b.text("Add round robin\u2026")->rect.center());
  EXPECT_EQ(b.editor.pending_file_picker()->tag, "tm_pick_rr");

  b.click(b.text("Reset pad")->rect.center());
  ASSERT_EQ(b.commands_named("thrumel_pad_set").size(), 1u);
  // The reset is sent as one flag for the pad and not as a list of default values.
  EXPECT_EQ(b.commands_named("thrumel_pad_set")[0].args, nlohmann::json({{"track", "plugin"}, {"pad", 38}, {"reset", true}}));

  thrumel::State s = b.state.view.state;
  s.samples.push_back(thrumel::Assign{38, "/x/mine.wav"});
  b.set_state(s);
  panel_kit_view(b.state.view, b.snapshot, 48000.0, 0.0);
  // The picked cell may not fit the pad once the kit's own sample is back, so removing the user's
  // file has to clear it.
  b.state.selected_cell = PickedCell{1, 1};
  b.frame();
  ASSERT_NE(b.text("Kit sample"), nullptr);
  b.click(b.text("Kit sample")->rect.center());
  ASSERT_EQ(b.commands_named("thrumel_sample_assign").size(), 1u);
  EXPECT_EQ(b.commands_named("thrumel_sample_assign")[0].args["remove"], true);
  EXPECT_FALSE(b.state.selected_cell);
}

TEST(ThrumelPadEditor, WaveformInfoRulerAndStartHandle) {
  EditorBench b;
  b.state.selected_cell = PickedCell{1, 0};
  b.frame();
  EXPECT_NE(b.text("LAYER 2 OF 3  \u00b7  HIT 1 OF 2"), nullptr);
  EXPECT_NE(b.text("mid-a.wav  \u00b7  sounds 2.00 s"), nullptr);
  EXPECT_NE(b.text("1000 ms"), nullptr);  // a 2 s span: steps of 0.25 s
  EXPECT_NE(b.text("250 ms"), nullptr);
  // The ruler leaves out the label at its very end.
  EXPECT_EQ(b.text("2000 ms"), nullptr);

  // The start handle: a long drag right stops at 500 ms, every report under one gesture.
  const Rect plot{b.box().left + 10.0f, b.box().top + 16.0f, b.box().right - 10.0f, b.box().bottom - 16.0f};
  // The start is 0 at first, so its handle is at the plot's left edge. The drag goes 200 points
  // past the right edge, yet the limit of 500 ms is only a quarter of the 2 s shown.
  b.drag({plot.left, b.box().center().y}, {plot.right + 200.0f, b.box().center().y}, 6);
  const auto sent = b.commands_named("thrumel_pad_set");
  ASSERT_GE(sent.size(), 2u);
  for (const auto& c : sent) {
    EXPECT_EQ(c.args["gesture"], sent[0].args["gesture"]);
    EXPECT_LE(c.args["set"]["start_ms"].get<double>(), 500.0);
  }
  EXPECT_EQ(sent.back().args["set"]["start_ms"], 500.0);

  b.edit("decay_ms", 100.0);
  b.edit("tune_st", 12.0);
  b.frame();
  // 100 ms of decay sound for 1.15 * 100 = 115 ms whatever the pitch, while an octave up reads
  // twice as much of the sample in that time.
  EXPECT_NE(b.text("mid-a.wav  \u00b7  sounds 115 ms"), nullptr);  // S = 0.23 s played an octave up

  // The hit fades from its start: reversed, the plot starts quiet and ends loud.
  const auto upper_ends = [&] {
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      if (op->stroke.colour == Rgba{0xc2, 0x91, 0x36, 0xcc}) return std::pair{op->points.front().y, op->points.back().y};
    }
    // If no outline is drawn, the zeros fail the check on the quiet end, because the box's centre
    // is at y = 146.
    return std::pair{0.0f, 0.0f};
  };
  b.edit("tune_st", 0.0);
  // With so long a decay the plot covers the whole hit, so its right end is the nearly silent end
  // of the overview.
  b.edit("decay_ms", 10000.0);
  b.frame();
  const float centre = b.box().center().y;
  const auto [loud, quiet] = upper_ends();
  EXPECT_LT(loud, centre - 40.0f);
  EXPECT_GT(quiet, centre - 5.0f);
  b.edit("reverse", 1.0);
  b.frame();
  const auto [first, last] = upper_ends();
  EXPECT_NEAR(first, quiet, 1.0f);
  EXPECT_NEAR(last, loud, 1.0f);
  b.edit("reverse", 0.0);

  // The cell is still picked, but without samples in memory neither the layer heading nor a
  // waveform may appear.
  b.kit_in_memory = false;
  b.frame();
  EXPECT_NE(b.text("No sample"), nullptr);
  EXPECT_TRUE(b.texts_starting("LAYER").empty());

  b.kit_in_memory = true;
  for (auto& layer : b.loaded.pads[0].layers) {
    // A duration of zero gives no plot, so the editor has to fall back to the same text and must
    // not draw a ruler starting at 0 ms.
    for (auto& hit : layer.hits) hit.duration_s = 0.0;  // a muted mic's silent hit
  }
  b.frame();
  EXPECT_NE(b.text("No sample"), nullptr);
  EXPECT_TRUE(b.texts_starting("LAYER").empty());
  EXPECT_TRUE(b.texts_starting("0 ms").empty());
}

// The hit picture, the EQ curve and the knobs are kept between frames: after every edit a
// frame shows exactly what a painter drawing everything afresh shows (a recording painter
// keeps nothing), and once steady a frame allocates nothing.
TEST(ThrumelPadEditorFrames, KeptPicturesFollowEveryEditAndSteadyFramesAllocateNothing) {
  EditorBench kept, fresh;
  // Without the recorder this bench may reuse its kept pictures, while the other, still recording,
  // draws everything anew and serves as the reference.
  kept.h.context().set_recorder(nullptr);
  for (EditorBench* b : {&kept, &fresh}) {
    b->area.bottom = 770.0f;  // tall enough for the EQ graph
    // Parks both pointers at the same place outside the editor, so no hover effect can differ
    // between them.
    b->h.move_to({5.0f, 5.0f});
  }
  // The edits pile up and touch the envelope, the pitch, the direction, the EQ and the dynamics.
  // Each is compared at once, so a picture that misses a change is reported under the key that
  // caused it.
  const std::pair<std::string_view, double> edits[] = {
      {"decay_ms", 300.0}, {"attack_ms", 20.0}, {"tune_st", 5.0},     {"start_ms", 40.0},  {"reverse", 1.0},
      {"eq_mid1_db", -6.0}, {"eq_mid1_q", 3.0}, {"eq_high_hz", 6000.0}, {"comp_ratio", 4.0}, {"drive", 0.5}};
  for (const auto& [key, value] : edits) {
    for (EditorBench* b : {&kept, &fresh}) {
      b->edit(key, value);
      // The second frame comes after the picture has been redrawn for the edit, so the comparison
      // covers a frame that can reuse it.
      b->frames(2);
    }
    EXPECT_TRUE(testing::same_corners(testing::drawn_corners(kept.h.output()), testing::drawn_corners(fresh.h.output())))
        << key;
  }
  // Without these two checks the comparison above would also pass if nothing were ever kept.
  EXPECT_TRUE(kept.state.hit_picture.holds());
  EXPECT_TRUE(kept.state.eq_picture.holds());
  // Another hit of the pad shown: its own points, so drawn afresh.
  kept.state.selected_cell = PickedCell{1, 1};
  fresh.state.selected_cell = PickedCell{1, 1};
  // Both benches get the same altered point, so a bench that still showed the other hit's picture
  // would differ from the reference.
  kept.loaded.pads[0].layers[1].hits[1].overview[10].second = 0.9f;
  fresh.loaded.pads[0].layers[1].hits[1].overview[10].second = 0.9f;
  kept.frame();
  fresh.frame();
  EXPECT_TRUE(testing::same_corners(testing::drawn_corners(kept.h.output()), testing::drawn_corners(fresh.h.output())));

  // These frames let buffers and kept pictures settle after the last change; only the three frames
  // inside the scope are counted.
  kept.frames(3);
  testing::AllocationScope scope;
  kept.frames(3);
  EXPECT_EQ(scope.counts().allocations, 0u);
}

}  // namespace
}  // namespace brovane::thrumel_pad_editor_test

namespace brovane::thrumel_pad_layers_test {
namespace {

using testing::ThrumelBench;

TEST(ThrumelPadLayers, ColumnsFillTheWidth) {
  const std::array<std::array<double, 2>, 3> layers = {{{1, 40}, {41, 90}, {91, 127}}};
  // The first column starts after the card's 8-point margin and its own inset of 1.
  float expected_left = 100.0f + 8.0f + 1.0f;
  for (const auto& l : layers) {
    const LayerColumn c = layer_column(100.0f, 600.0f, l[0], l[1]);
    EXPECT_NEAR(c.left, expected_left, 1e-3f) << l[0];
    // Each left edge is predicted from the column before, so a gap or an overlap between
    // neighbours fails. With the check on the last right edge, the three together must fill the
    // card.
    expected_left = c.right + 2.0f;  // the next starts after both 1-point insets
  }
  EXPECT_NEAR(expected_left - 2.0f, 600.0f - 8.0f - 1.0f, 1e-3f);
  // One layer on its own is mixed 0.34 of the way from (23, 25, 29) to (242, 181, 68), which
  // rounds to (97, 78, 42).
  EXPECT_EQ(layer_cell_fill(0, 1, false, 1.0), (Rgba{static_cast<std::uint8_t>(std::round(0.34 * 219 + 23)),
                                                    static_cast<std::uint8_t>(std::round(0.34 * 156 + 25)),
                                                    static_cast<std::uint8_t>(std::round(0.34 * 39 + 29)), 255}));
  EXPECT_NE(layer_cell_fill(2, 3, false, 1.0), layer_cell_fill(0, 3, false, 1.0));  // later layers lighter
}

// A pad of three layers (1-40 with one hit, 41-90 with two, 91-127 with three) drawn by
// the card alone.
struct LayerBench : ThrumelBench {
  explicit LayerBench(std::size_t hits_of_last = 3) {
    pad.note = 38;
    pad.layers = {{{1, 40}, std::vector<thrumel::RrDef>(1)},
                  {{41, 90}, std::vector<thrumel::RrDef>(2)},
                  {{91, 127}, std::vector<thrumel::RrDef>(hits_of_last)}};
    draw = [this](EditorSurface& e, Ui& ui) {
      // The card takes its pad and values from this bench and not from a loaded kit, so tests can
      // change either directly between frames.
      velocity_layer_card(e, ui, state, card, "plugin", pad, values, displayed_cell(pad, state.selected_cell));
    };
  }
  Rect cell(std::size_t layer, std::size_t k) const {
    const LayerColumn c = layer_column(card.left, card.right, pad.layers[layer].vel[0], pad.layers[layer].vel[1]);
    const float m = static_cast<float>(std::max<std::size_t>(pad.layers[layer].rr.size(), 1));
    // The hits of a layer share 28 points of height with gaps of 2: three hits get (28 - 4) / 3 =
    // 8 points each, one gets all 28. A layer without hits counts as one, which avoids a division
    // by zero.
    const float h = (28.0f - 2.0f * (m - 1.0f)) / m;
    const float y = card.top + 26.0f + static_cast<float>(k) * (h + 2.0f);
    return {c.left, y, c.right, y + h};
  }
  thrumel::PadDef pad;
  thrumel::PadValues values = thrumel::pad_defaults();
  Rect card{520.0f, 300.0f, 1272.0f, 372.0f};
};

TEST(ThrumelPadLayers, CycleModeClickPlaysTheHitOnly) {
  LayerBench b;
  b.frame();
  EXPECT_NE(b.text("VELOCITY LAYERS  \u00b7  3 \u00d7 3 HITS"), nullptr);
  EXPECT_NE(b.text("CLICK A HIT TO HEAR IT"), nullptr);
  EXPECT_NE(b.text("41\u201390"), nullptr);
  b.click(b.cell(1, 1).center());
  EXPECT_TRUE(b.commands_named("thrumel_pad_set").empty());
  ASSERT_EQ(b.commands_named("thrumel_audition").size(), 1u);
  // The layer is played at 90, the top of its range, so the hit heard belongs to the cell clicked.
  // Hits count from 1 in the command, so the cell's index 1 is sent as 2.
  EXPECT_EQ(b.commands_named("thrumel_audition")[0].args,
            nlohmann::json({{"track", "plugin"}, {"pad", 38}, {"velocity", 90}, {"hit", 2}}));
  EXPECT_EQ(b.state.selected_cell, (PickedCell{1, 1}));
}

TEST(ThrumelPadLayers, OneHitModeSendsThePickedHit) {
  LayerBench b;
  b.state.selected_cell = PickedCell{2, 2};
  b.frame();
  b.click(b.text("One hit")->rect.center());
  const auto set = b.commands_named("thrumel_pad_set");
  ASSERT_EQ(set.size(), 1u);
  // Switching the mode pins the cell already picked, sent as its index plus one, and plays it. The
  // velocity of 110 lies inside this layer's 91 to 127.
  EXPECT_EQ(set[0].args["set"], nlohmann::json({{"hit", 3.0}}));
  ASSERT_EQ(b.commands_named("thrumel_audition").size(), 1u);
  EXPECT_EQ(b.commands_named("thrumel_audition")[0].args["velocity"], 110);

  // Here 38 is a position in the settings array, that of the pinned hit, and not the note 38. It
  // has to change if the settings are reordered.
  b.values[38] = 3.0;  // the engine took it
  b.frame();
  EXPECT_NE(b.text("CLICK A HIT TO PICK IT"), nullptr);
  b.click(b.cell(1, 0).center());
  ASSERT_EQ(b.commands_named("thrumel_pad_set").size(), 2u);
  // With a hit pinned, a click on a cell moves the pin, whereas in cycle mode the same click only
  // plays.
  EXPECT_EQ(b.commands_named("thrumel_pad_set")[1].args["set"], nlohmann::json({{"hit", 1.0}}));
}

TEST(ThrumelPadLayers, EightHitsLeaveNoRoomForText) {
  LayerBench b(8);
  b.frame();
  // Eight hits leave (28 - 14) / 8 = 1.75 points for each cell, too thin for the velocity range to
  // be written in it.
  EXPECT_NEAR(b.cell(2, 0).height(), 1.75f, 1e-6f);
  EXPECT_EQ(b.text("91\u2013127"), nullptr);
  LayerBench single(1);
  // With the middle layer cut down as well, every layer has one hit. There is then nothing to
  // cycle through or choose from, so the mode switch and the hint both disappear.
  single.pad.layers[1].rr.resize(1);
  single.frame();
  EXPECT_EQ(single.text("Cycle hits"), nullptr);
  EXPECT_TRUE(single.texts_starting("CLICK A HIT").empty());
}

}  // namespace
}  // namespace brovane::thrumel_pad_layers_test
