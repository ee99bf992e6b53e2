// The drum panel's kit bus section, its mic mixer and their knobs against FakeEditor, read
// from the recorded draw calls.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/thrumel_panel/thrumel_bench.hpp"

namespace brovane::thrumel_kit_bus_test {
namespace {

using testing::ThrumelBench;
using testing::begin_of;
using testing::end_of;
using testing::expect_events;
using testing::thrumel_kit_json;
using testing::value_of;

// Studio sets glue to 0.6, so its knob should read "60 %" while the editor's parameter still sits
// at its default. Dry has no bus block.
const char* const kTwoMixes = R"([{"name": "Studio", "about": "Polished.", "bus": {"glue": 0.6}},
                                 {"name": "Dry", "about": ""}])";

// Both halves of a two-way switch can be on screen at once, so a test tells the chosen one by this
// fill and not by the text being there.
Rgba selected_label() { return lighten_toward_white(tml::kAccent, 0.35f); }

// --- Kit bus section ---

struct KitBusBench : ThrumelBench {
  // Mics are named "close", "mic1", "mic2" and so on, and the mic commands carry these names. The
  // frame at the end is needed before G() is called, because G() reads the mic count from the kit
  // in the view.
  explicit KitBusBench(std::size_t mics = 1, std::string_view mixes = kTwoMixes) : ThrumelBench({1280.0f, 800.0f}) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < mics; ++i) names.push_back(i == 0 ? "close" : "mic" + std::to_string(i));
    use_kit(thrumel_kit_json("kit-a", "Kit A", 12, names, mixes));
    frame();
  }
  // The inner rectangle is (8, 8, 1272, 792).
  float G() const { return 792.0f - (state.view.kit->mics.size() < 2 ? 258.0f : 398.0f); }
  // Right edge of the left column: 0.4 * 1264 = 505.6 lies between the limits, so C() is 513.6 and
  // b() is 505.6.
  float C() const { return 8.0f + std::clamp(0.4f * 1264.0f, 380.0f, 600.0f); }
  float a() const { return 16.0f; }
  float b() const { return C() - 8.0f; }
  // The section boxes under the pad grid.
  std::vector<const DrawOp*> bus_boxes() const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rects_filled(tml::kSection)) {
      // The filter ignores x, so boxes of the right column may be in the list too. Callers
      // therefore rely on draw order, with the kit bus first and the mic mixer second, and check
      // no exact count.
      if (op->rect.top > G()) out.push_back(op);
    }
    return out;
  }
  // Seven equal slots share the width left after 24 points on the right are set aside, where GR is
  // drawn. GLUE is i = 1: 465.6 / 7 * 1.5 + 16 puts its centre near x = 115.8.
  Vec2 first_row_knob(int i) const { return {a() + (b() - a() - 24.0f) / 7.0f * (static_cast<float>(i) + 0.5f), G() + 8.0f + 41.0f}; }
};

TEST(ThrumelKitBus, BoxesRowsAndMeter) {
  KitBusBench one;
  const auto boxes = one.bus_boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NEAR(boxes[0]->rect.top, one.G() + 8.0f, 1e-3f);
  EXPECT_NEAR(boxes[0]->rect.bottom, one.G() + 258.0f, 1e-3f);
  EXPECT_NE(one.text("KIT BUS"), nullptr);
  EXPECT_EQ(one.texts_starting("MIC MIXER").size(), 0u);
  ASSERT_NE(one.text("GLUE"), nullptr);
  EXPECT_NEAR(one.text("GLUE")->rect.center().x, one.first_row_knob(1).x, 0.5f);
  EXPECT_NEAR(one.text("GLUE")->rect.center().y, one.first_row_knob(1).y + 15.0f + 9.0f, 0.5f);
  // The tone knobs take four slots in the left 0.6 of the row, and the last slot's centre is 3.5
  // slots in, here about x = 273. VOICES is also fourth of four, but over the full width, at
  // 444.4.
  EXPECT_NEAR(one.text("AIR 10K")->rect.center().x, 16.0f + 0.6f * (one.b() - 16.0f) / 4.0f * 3.5f, 0.5f);
  EXPECT_NEAR(one.text("VOICES")->rect.center().x, 16.0f + (one.b() - 16.0f) / 4.0f * 3.5f, 0.5f);
  EXPECT_NEAR(one.text("GR")->rect.center().x, one.b() - 6.0f, 0.5f);
  EXPECT_EQ(one.text("60 %") != nullptr, true);  // the Studio mix's glue

  KitBusBench two(2);
  const auto boxes2 = two.bus_boxes();
  ASSERT_GE(boxes2.size(), 2u);
  // With two mics G() is 792 - 398 = 394, so the bus box starts at 402 and the mixer box at 660.
  EXPECT_NEAR(boxes2[0]->rect.top, two.G() + 8.0f, 1e-3f);
  EXPECT_NEAR(boxes2[1]->rect.top, two.G() + 266.0f, 1e-3f);
  EXPECT_NEAR(boxes2[1]->rect.bottom, 792.0f, 1e-3f);
  EXPECT_NE(two.text("MIC MIXER  \u00b7  2 MICS ON EVERY PAD"), nullptr);
}

TEST(ThrumelKitBus, RawGreysTheBusButNotTheLevel) {
  KitBusBench b(1, "");
  for (const std::string_view id : {"level_db", "glue", "room", "parallel", "bus_drive", "room_size", "room_decay_s",
                                    "bus_low_db", "bus_mid_db", "bus_presence_db", "bus_air_db"}) {
    // Each of the eleven parameters is moved to a value that gives its knob a visible arc, so the
    // counts below cover every one of them.
    b.editor.set_value(id, id.ends_with("_db") ? -3.0 : 0.5);
  }
  b.hover({1200.0f, 790.0f});
  auto arcs = [&](Rgba c) {
    int n = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      // Paths with only two points are straight strokes and not arcs, so they are left out of the
      // count.
      n += op->stroke.colour == c && op->stroke.width >= 1.0f && op->rect.top > b.G() && op->rect.right < b.C() &&
           op->points.size() > 2;  // the kit bus's, not the pad editor's
    }
    return n;
  };
  EXPECT_EQ(arcs(tml::kAccent), 11);
  thrumel::State s = b.state.view.state;
  s.raw = true;
  b.set_state(s);
  b.frame();
  EXPECT_NE(b.text("KIT BUS  \u00b7  BYPASSED IN RAW (LEVEL STAYS)"), nullptr);
  // The arc that keeps the accent is LEVEL's, as Raw leaves the level working.
  EXPECT_EQ(arcs(tml::kAccent), 1);
  EXPECT_EQ(arcs(tml::kDim), 10);
}

TEST(ThrumelKitBus, RoundRobinModeShowsAndWrites) {
  struct Case {
    double value;
    std::string_view shown;
  };
  // 0.4 and 0.6 lie either side of the change from Cycle to Random, and -1 lies below the range
  // but must still select Cycle.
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
  expect_events(b.editor.events(), {begin_of(rr), value_of(rr, 1.0), end_of(rr)});
}

TEST(ThrumelKitBus, MixerMuteSendsTheOtherState) {
  KitBusBench b(2);
  thrumel::State s = b.state.view.state;
  // Only mic1 has a stored mute. "close" has no entry and counts as unmuted, so the same click
  // must send true for one and false for the other.
  s.mics["mic1"]["mute"] = 1.0;
  b.set_state(s);
  b.frame();
  const auto ms = b.rec().texts("M");
  ASSERT_EQ(ms.size(), 2u);
  b.click(ms[0]->rect.center());
  b.click(ms[1]->rect.center());
  const auto sent = b.commands_named("thrumel_mic_set");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args, nlohmann::json({{"track", "plugin"}, {"mic", "close"}, {"mute", true}}));
  EXPECT_EQ(sent[1].args, nlohmann::json({{"track", "plugin"}, {"mic", "mic1"}, {"mute", false}}));
  // A muted mic's name is dim.
  EXPECT_EQ(b.text("mic1")->fill, tml::kDim);
  EXPECT_EQ(b.text("close")->fill, tml::kText);
}

TEST(ThrumelKitBus, EightMicsKeepTheirSmallestKnobs) {
  KitBusBench b(8);
  const float w = (b.b() - b.a()) / 8.0f;
  // Guards the premise: a column is 61.2 points wide and 0.3 of it is 18.4, below the smallest
  // knob of 22, so the minimum has to apply for the positions below to match.
  ASSERT_LT(0.3f * w, 22.0f);
  std::vector<const DrawOp*> levels = b.rec().texts("LEVEL");
  std::erase_if(levels, [&](const DrawOp* op) { return op->rect.left > b.C(); });  // the pad editor's
  ASSERT_EQ(levels.size(), 9u);  // the bus level and eight mics
  const float u = b.G() + 266.0f + 24.0f;
  for (std::size_t i = 1; i < levels.size(); ++i) {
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
  auto marker = [&] {
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
      if (op->fill == tml::kAccent && op->radius == 2.5f) return true;
    }
    return false;
  };
  EXPECT_FALSE(marker());
  // 19 points up is a tenth of the range.
  b.editor.clear_events();
  // The parameter starts at its default and the mix adds its own offset on display, so a tenth
  // more in the parameter turns "60 %" into "70 %".
  b.drag(glue, {glue.x, glue.y - 19.0f}, 4);
  b.frame();
  ASSERT_FALSE(b.editor.events().empty());
  EXPECT_EQ(b.editor.events().front().kind, UiEventKind::GestureBegin);
  EXPECT_EQ(b.editor.events().back().kind, UiEventKind::GestureEnd);
  EXPECT_NEAR(b.editor.value(g), def + 0.1, 1e-9);
  EXPECT_NE(b.text("70 %"), nullptr);
  EXPECT_TRUE(marker());
  b.editor.clear_events();
  b.hover(glue);
  b.press();
  b.release();
  b.press();
  b.release();
  EXPECT_NEAR(b.editor.value(g), def, 1e-12);
  b.frame();
  EXPECT_NE(b.text("60 %"), nullptr);
  // A difference of two millionths is enough to count as edited, although the shown text would not
  // change.
  b.editor.set_value("glue", def + 2e-6);
  b.frame();
  EXPECT_TRUE(marker());
}

TEST(ThrumelKnobs, MicKnobsSendTheMicCommand) {
  KitBusBench b(2);
  const float w = (b.b() - b.a()) / 2.0f;
  // The knob's size depends on the column width and the height left under the mixer's heading, so
  // the pointer position is worked out from the same function.
  const float d = mic_mixer_knob(w, 792.0f - 6.0f - (b.G() + 266.0f + 24.0f));
  const Vec2 level{b.a() + 0.3f * w, b.G() + 266.0f + 24.0f + 26.0f + d / 2.0f};
  b.drag(level, {level.x, level.y - 40.0f}, 4);
  const auto sent = b.commands_named("thrumel_mic_set");
  ASSERT_FALSE(sent.empty());
  for (const auto& c : sent) {
    EXPECT_EQ(c.args["mic"], "close");
    ASSERT_TRUE(c.args["gesture"].is_string());
    EXPECT_EQ(c.args["gesture"], sent[0].args["gesture"]);
    EXPECT_TRUE(c.args["level_db"].is_number());
  }
  EXPECT_TRUE(sent[0].args["gesture"].get<std::string>().starts_with("ui-"));
  EXPECT_GT(sent.back().args["level_db"].get<double>(), 0.0);
  // The double-click may add just one command. It carries 0 dB and no gesture id, unlike the
  // drag's reports.
  const std::size_t before = sent.size();
  b.hover(level);
  b.press();
  b.release();
  b.press();
  b.release();
  const auto after = b.commands_named("thrumel_mic_set");
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back().args, nlohmann::json({{"track", "plugin"}, {"mic", "close"}, {"level_db", 0.0}}));
  ASSERT_NE(b.text("C"), nullptr);
}

}  // namespace
}  // namespace brovane::thrumel_kit_bus_test
