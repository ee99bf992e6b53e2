// Glorn's panel root: which body layout a rectangle gets, the header's thresholds, preset
// stepping (an empty bank included), the level meter and voice lamps, the compact strips
// and a size sweep that must stay finite and inside the rectangle.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/devices/glorn/glorn_panel.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/glorn_panel/glorn_bench.hpp"

namespace brovane::glorn_panel_test {
namespace {

using testing::GlornBench;

// Checks Glorn's whole panel, partly through its pure functions for layout, preset stepping and
// meter colour, and partly by drawing it. PanelBench supplies the three presets built here and a
// section that calls glorn_panel. A test sets parameters, the preset or tap slots, runs a frame,
// and then reads the recorded drawing or clicks at a point worked out from the same layout
// function. The clicks show up as written parameters or glorn_patch commands. The panel state
// lives in the bench and carries over from frame to frame, which the meter and sequencer tab tests
// rely on.
std::vector<GlornPreset> three_presets() {
  std::vector<GlornPreset> bank(3);
  const char* names[] = {"First Light", "Second Wind", "Third Rail"};
  for (int i = 0; i < 3; ++i) {
    bank[i].name = names[i];
    bank[i].category = "lead";
    bank[i].about = "one of three";
  }
  return bank;
}

// The base gets a surface of at least 1 x 1, while the member size keeps the requested value, so a
// zero width or height still reaches the panel. The section lambda captures this, so a bench must
// stay where it was constructed.
struct PanelBench : GlornBench {
  explicit PanelBench(Vec2 size = {1280.0f, 778.0f}) : GlornBench({std::max(size.x, 1.0f), std::max(size.y, 1.0f)}), size(size) {
    bank = three_presets();
    state.browser.factory = bank;
    // As the editor lends it: an area clipped to the panel's rectangle.
    section = [this](EditorSurface& e, Ui& ui, const PanelSnapshot&, GlornPanelState& st, const GlornLive&) {
      const Rect r{0, 0, this->size.x, this->size.y};
      Ui area = ui.child(r, "panel");
      // The unnamed snapshot argument is passed over for the bench's own member, the one
      // use_preset edits. The level hold is handed over by itself as well as inside the state.
      glorn_panel(e, area, r, "plugin", snapshot, st.level_hold, st);
    };
  }
  // Writes the JSON form that glorn_preset_in_use reads; the panel sees it at the next frame.
  void use_preset(std::string_view name) { snapshot.state_text = nlohmann::json{{"preset", name}}.dump(); }
  // Lists the presets asked for, in command order, skipping other commands. Each glorn_patch must
  // carry a string under "preset".
  std::vector<std::string> patched() const {
    std::vector<std::string> out;
    for (const auto& c : editor.commands()) {
      if (c.command == "glorn_patch") out.push_back(c.args["preset"].get<std::string>());
    }
    return out;
  }
  Vec2 size;
  std::vector<GlornPreset> bank;
};

TEST(GlornPanelLayout, BodyKindsByHeightAndWidth) {
  // The body is the rectangle less 52 at the top and 10 elsewhere; W is 20 less than the width.
  const struct {
    float w, body_h;
    GlornBody kind;
  } cases[] = {
      {1280, 390, GlornBody::Full},          {1280, 389.9f, GlornBody::ThreeColumns},
      {920, 389.9f, GlornBody::ThreeColumns}, {919, 389.9f, GlornBody::CompactStacked},
      {700, 360, GlornBody::CompactStacked}, {700, 359.9f, GlornBody::CompactSide},
      {600, 300, GlornBody::CompactSide},
  };
  for (const auto& c : cases) {
    // Adding 62, the 52 above and 10 below, turns the wanted body height into a panel height: 390
    // becomes 452.
    const GlornPanelLayout l = glorn_panel_layout({0, 0, c.w, c.body_h + 62.0f}, false);
    EXPECT_EQ(l.kind, c.kind) << c.w << " x " << c.body_h;
    EXPECT_NEAR(l.body.height(), c.body_h, 1e-3);
  }
  // The open browser wins at a size whose body, 778 - 62 = 716 high, would otherwise be Full.
  EXPECT_EQ(glorn_panel_layout({0, 0, 1280, 778}, true).kind, GlornBody::Browser);
  const struct {
    float w;
    bool category, description;
  } header[] = {{779, false, false}, {780, true, false}, {1120, true, false}, {1121, true, true}};
  for (const auto& h : header) {
    const GlornPanelLayout l = glorn_panel_layout({0, 0, h.w, 778}, false);
    EXPECT_EQ(l.show_category, h.category) << h.w;
    EXPECT_EQ(l.show_voicing, h.category) << h.w;
    EXPECT_EQ(l.show_description, h.description) << h.w;
  }
  // 1280 x 778: the full layout's body.
  EXPECT_EQ(glorn_panel_layout({0, 0, 1280, 778}, false).body, (Rect{10, 52, 1270, 768}));
}

TEST(GlornPanelHeader, CategoryVoicingAndDescriptionByWidth) {
  const struct {
    float w;
    bool category, voicing, description;
  } cases[] = {{779, false, false, false}, {780, true, true, false}, {1121, true, true, true}};
  for (const auto& c : cases) {
    PanelBench b({c.w, 778});
    b.use_preset("Second Wind");
    b.frame();
    EXPECT_EQ(b.text("lead") != nullptr, c.category) << c.w;
    EXPECT_EQ(b.text("Duo") != nullptr, c.voicing) << c.w;
    EXPECT_EQ(b.text("one of three") != nullptr, c.description) << c.w;
  }
  // This width has room for the category, so its absence must come from the preset's name not
  // being in the bank.
  PanelBench b({1280, 778});
  b.use_preset("My Own Sound");  // a user preset: no category
  b.frame();
  EXPECT_EQ(b.text("lead"), nullptr);
  EXPECT_NE(b.text("My Own Sound"), nullptr);
}

TEST(GlornPanelHeader, StepsWrapAndStartFromTheFirst) {
  const auto bank = three_presets();
  // Stepping wraps at both ends: back from index 0 gives 2, on from 2 gives 0. A name outside the
  // bank leads to 0 in either direction, so back from "Init" is 0 and not 2.
  const struct {
    std::optional<std::string> in_use;
    bool next;
    std::size_t target;
  } cases[] = {{"First Light", false, 2}, {"Third Rail", true, 0}, {"Second Wind", true, 2},
               {"Init", false, 0},        {"Someone's", true, 0},  {std::nullopt, false, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(glorn_step_target(bank, c.in_use.value_or("Init"), c.next), c.target);
  }
  // An empty bank yields no target at all, so a caller must check before indexing.
  EXPECT_FALSE(glorn_step_target({}, "Init", true).has_value());
  // Absent text, text that is not JSON and a null preset all fall back to "Init".
  EXPECT_EQ(glorn_preset_in_use(std::nullopt), "Init");
  EXPECT_EQ(glorn_preset_in_use("not json"), "Init");
  EXPECT_EQ(glorn_preset_in_use(R"({"preset":null})"), "Init");
  EXPECT_EQ(glorn_preset_in_use(R"({"preset":"Third Rail"})"), "Third Rail");

  // Through the buttons: the title is followed by "‹" and "›".
  PanelBench b;
  b.use_preset("First Light");
  b.frame();
  const DrawOp* prev = b.text("\u2039");
  const DrawOp* next = b.text("\u203a");
  ASSERT_NE(prev, nullptr);
  ASSERT_NE(next, nullptr);
  b.click(prev->rect.center());
  b.click(next->rect.center());
  // The snapshot still says "First Light" after the first click, because nothing here writes the
  // patch back. Both steps therefore start from index 0: back to the third preset, on to the
  // second.
  EXPECT_EQ(b.patched(), (std::vector<std::string>{"Third Rail", "Second Wind"}));
  EXPECT_EQ(b.editor.commands()[0].args, (nlohmann::json{{"track", "plugin"}, {"preset", "Third Rail"}, {"from", "panel"}}));

  // An empty bank: the buttons do nothing.
  PanelBench empty;
  empty.bank.clear();
  // The panel gets its presets through the state, so clearing the bench's own vector would not be
  // enough to empty its list.
  empty.state.browser.factory = {};
  empty.frame();
  empty.click(empty.text("\u203a")->rect.center());
  EXPECT_TRUE(empty.editor.commands().empty());
}

TEST(GlornPanelHeader, MeterColourVoiceLampsAndCpu) {
  // The level on a 48 dB scale: 0.7 is about -3.1 dB, so (48 - 3.1) / 48 is about 0.935. The
  // colour below then comes to 247, 183, 88.
  const float l07 = (20.0f * std::log10(0.7f) + 48.0f) / 48.0f;
  EXPECT_EQ(glorn_meter_colour(0.7f), (Rgba{static_cast<std::uint8_t>(std::lround(255 - 9 * l07)),
                                            static_cast<std::uint8_t>(std::lround(92 + 97 * l07)),
                                            static_cast<std::uint8_t>(std::lround(53 + 37 * l07)), 255}));
  // 0.7 is still on the gradient; just above it the colour jumps to plain red.
  EXPECT_EQ(glorn_meter_colour(0.71f), glorn_ui::kRed);

  const struct {
    float voices;
    std::size_t lit;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {1.5f, 2}};
  for (const auto& c : cases) {
    PanelBench b;
    // Slot 15 is the voice count, slot 0 the load shown as a percentage and slot 1 the peak level.
    b.slots({{15, c.voices}, {0, 0.123f}, {1, 0.5f}});
    b.frame();
    std::size_t lit = 0;
    // A lit lamp is known by its orange fill together with radius 3, as other circles may share
    // one of the two.
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) lit += op->fill == glorn_ui::kOrange && op->radius == 3.0f ? 1 : 0;
    EXPECT_EQ(lit, c.lit) << c.voices;
    EXPECT_NE(b.text("12.3%"), nullptr);
    EXPECT_EQ(b.tap->level(1), 0.0f);  // the peak was taken
    EXPECT_FLOAT_EQ(b.state.level_hold, 0.5f);
  }
  PanelBench b;
  b.frame();
  EXPECT_NE(b.text("0.0%"), nullptr);
  // Set by hand to watch the fall: with no tap there is no new peak, and each frame multiplies the
  // hold by 0.88.
  b.state.level_hold = 1.0f;
  b.frame();
  EXPECT_FLOAT_EQ(b.state.level_hold, 0.88f);
  b.slots({{1, NAN}});
  b.frame();
  EXPECT_FLOAT_EQ(b.state.level_hold, 0.88f * 0.88f);  // a non-finite peak counts as 0
}

TEST(GlornPanelCompact, OscillatorStripCyclesWaves) {
  // Oscillator 3 wraps after wave 5, while oscillator 1 goes on to 6 before returning to 0.
  const struct {
    int osc;
    double wave, written;
  } cases[] = {{3, 5, 0}, {1, 6, 0}, {1, 5, 6}, {2, 0, 1}};
  for (const auto& c : cases) {
    PanelBench b({700, 400});  // body 338 high: the filter on the left
    const std::string id = "osc" + std::to_string(c.osc) + "_wave";
    b.editor.set_value(id, c.wave);
    b.frame();
    const GlornPanelLayout l = glorn_panel_layout({0, 0, 700, 400}, false);
    // The click below uses this layout's geometry, so the test stops if the size ever selects
    // another one.
    ASSERT_EQ(l.kind, GlornBody::CompactSide);
    // Three equal cells: the 16 is 6 of padding on each side plus two gaps of 2.
    const float w = (l.b.width() - 16.0f) / 3.0f;
    b.click({l.b.left + 6.0f + static_cast<float>(c.osc - 1) * (w + 2.0f) + w / 2.0f, l.b.center().y});
    // Comparing the whole list also proves that one click writes exactly once.
    EXPECT_EQ(b.written(id), std::vector<double>{c.written}) << id << " " << c.wave;
  }
}

TEST(GlornPanelCompact, PatternStripCaptionAndLamp) {
  // With both switches on the sequencer wins the caption and the lamp. With both off the lamp
  // still belongs to seq_on, so a click there addresses the sequencer.
  const struct {
    double arp, seq;
    std::string_view caption;
    std::string_view bound;
  } cases[] = {{0, 0, "PATTERN OFF", "seq_on"}, {1, 0, "ARPEGGIO", "arp_on"}, {1, 1, "SEQUENCE", "seq_on"},
               {0, 1, "SEQUENCE", "seq_on"}};
  for (const auto& c : cases) {
    PanelBench b({700, 400});
    b.editor.set_value("arp_on", c.arp);
    b.editor.set_value("seq_on", c.seq);
    b.frame();
    const DrawOp* caption = b.text(c.caption);
    ASSERT_NE(caption, nullptr) << c.caption;
    EXPECT_EQ(caption->fill, c.arp + c.seq > 0 ? glorn_ui::kAmber : glorn_ui::kCaption);
    const GlornPanelLayout l = glorn_panel_layout({0, 0, 700, 400}, false);
    // The lamp's place, 30 in from the right edge of area c and 13 below its top. Only the number
    // of writes is checked, not the value.
    b.click({l.c.right - 30.0f, l.c.top + 13.0f});
    EXPECT_EQ(b.written(c.bound).size(), 1u) << c.caption;
  }
}

TEST(GlornPanelLayout, ThreeColumnsForceTheSequencerTab) {
  // A body of 380 - 62 = 318 and W = 980 select the three columns.
  PanelBench b({1000, 380});
  b.editor.set_value("seq_on", 1);
  b.frame();
  EXPECT_TRUE(b.state.show_sequencer);
  b.editor.set_value("seq_on", 0);
  b.frame();
  EXPECT_TRUE(b.state.show_sequencer);  // never cleared here
}

TEST(GlornPanelSweep, EverySizeStaysFiniteAndInside) {
  for (const bool with_tap : {false, true}) {
    // Eleven widths by eleven heights, each with and without a tap, make 242 benches. Zero is
    // included on both axes.
    for (float w = 0; w <= 1600; w += 160) {
      for (float h = 0; h <= 900; h += 90) {
        PanelBench b({w, h});
        if (with_tap) {
          b.slots({{0, 0.2f}, {1, 0.9f}, {2, 0.6f}, {3, 0.8f}, {4, 3000.0f}, {5, 3.0f}, {8, 1.0f}, {9, 64.0f},
                   {10, 71.0f}, {11, -0.4f}, {12, 0.9f}, {15, 2.0f}, {16, 1.0f}, {17, 0.7f}});
        }
        // The second frame runs on the state the first one left behind.
        b.frames(2);
        testing::expect_finite_inside(b.rec(), w, h);
      }
    }
  }
}

}  // namespace
}  // namespace brovane::glorn_panel_test
