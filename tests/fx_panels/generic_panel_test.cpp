// The generic effects panel: one control per spec row for the seven effects that use
// it, what a segment click writes, the labels from ids and help texts, what is left
// out when the card is short, and the views' frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/fx/generic_panel.hpp"
#include "panels/fx/generic_views.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane {
namespace {

// Panel (0, 0)..(1200, 600): card content from (18, 34) to (1182, 584), 1164 wide, so
// 46 px knobs at y 99, choice rows from y 166 every 28 px, controls from x 96.
constexpr Rect kPanel{0, 0, 1200, 600};
constexpr float kRow0 = 166.0f;
constexpr float kControlsX = 96.0f;

struct GenericBench : testing::Bench {
  explicit GenericBench(std::string_view id, Rect rect = kPanel)
      : Bench(id, {rect.right, rect.bottom}), panel(rect), state(fx_view_state_new()) {
    snapshot.plugin_id = std::string(id);
    draw = [this](EditorSurface& e, Ui& ui) {
      const FxPanelContext ctx{e.now(), &e, make_fx_context("plugin", 48000.0), state.get(), 0.75, true};
      generic_fx_panel(ctx, ui, panel, snapshot, tap.get());
    };
  }
  // Centre of segment k of a row of `count` segments at row `row`.
  static Vec2 segment(std::size_t row, std::size_t k, std::size_t count) {
    const float w = std::min(1164.0f - 80.0f, static_cast<float>(count) * 86.0f) / static_cast<float>(count);
    return {kControlsX + w * (static_cast<float>(k) + 0.5f), kRow0 + 28.0f * static_cast<float>(row) + 11.0f};
  }
  Rect panel;
  PanelSnapshot snapshot;
  std::unique_ptr<FxViewState> state;
  std::shared_ptr<MeterTap> tap;
};

struct Choice {
  const char* label;
  std::size_t count;
};

TEST(GenericPanel, OneControlPerSpecRowOfTheSevenEffects) {
  const struct {
    const char* id;
    const char* title;
    std::vector<const char*> knobs;
    std::vector<Choice> choices;
    std::vector<const char*> switches;
  } devices[] = {
      {"ott", "MULTIBAND SQUASH", {"AMOUNT", "ATTACK", "RELEASE", "MAKEUP", "MIX"}, {}, {}},
      {"pump", "PUMP", {"DEPTH", "SMOOTH", "MIX"}, {{"RATE", 15}, {"SHAPE", 7}, {"TRIGGER", 2}}, {}},
      {"gater", "GATER", {"DEPTH", "SMOOTH", "MIX"}, {{"RATE", 15}, {"PATTERN", 8}}, {}},
      {"shifter", "FREQUENCY SHIFTER", {"SHIFT", "FEEDBACK", "SPREAD", "MIX"}, {{"MODE", 2}}, {}},
      {"autowah", "AUTO-WAH", {"LOW", "RANGE", "SENSITIVITY", "RES", "SPEED", "MIX"},
       {{"DIRECTION", 2}, {"TYPE", 2}}, {}},
      {"distortion", "DISTORTION", {"DRIVE", "TONE", "MIX", "PRE", "DYNAMICS"}, {{"TYPE", 10}}, {}},
      {"shimmer", "SHIMMER REVERB", {"DECAY", "SIZE", "DAMPING", "SHIMMER", "MOD", "PREDELAY", "LOW CUT", "MIX"},
       {{"PITCH", 4}}, {"FREEZE"}},
  };
  for (const auto& d : devices) {
    SCOPED_TRACE(d.id);
    GenericBench b(d.id);
    b.frames(2);
    const PaintRecorder& rec = b.h.painted();
    EXPECT_EQ(rec.texts(d.title).size(), 1u);
    // Knob captions left to right on the knob row, in table order.
    float last_x = 0.0f;
    for (const char* k : d.knobs) {
      const auto t = rec.texts(k);
      ASSERT_EQ(t.size(), 1u) << k;
      EXPECT_GT(t[0]->rect.center().x, last_x) << k;
      last_x = t[0]->rect.center().x;
    }
    // Each choice row: its label on the row, and a click on the last segment writes
    // the row's maximum (so the row has exactly `count` segments).
    const BuiltinSpec* spec = find_builtin_spec(d.id);
    ASSERT_NE(spec, nullptr);
    for (std::size_t r = 0; r < d.choices.size(); ++r) {
      const Choice& c = d.choices[r];
      SCOPED_TRACE(c.label);
      const auto label = rec.texts(c.label);
      ASSERT_FALSE(label.empty());
      EXPECT_NEAR(label.back()->rect.center().y, kRow0 + 28.0f * static_cast<float>(r) + 11.0f, 1.0f);
      std::string id = c.label;
      std::transform(id.begin(), id.end(), id.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      const auto row = std::find_if(spec->params.begin(), spec->params.end(), [&](const ParamSpec& p) { return p.id == id; });
      ASSERT_NE(row, spec->params.end());
      b.editor.clear_events();
      b.click(GenericBench::segment(r, c.count - 1, c.count));
      ASSERT_FALSE(b.editor.events().empty());
      EXPECT_EQ(b.editor.get_param(row->id), row->max);
    }
    // Switches on the row after the choices, from the controls' left edge.
    for (std::size_t s = 0; s < d.switches.size(); ++s) {
      const auto t = rec.texts(d.switches[s]);
      ASSERT_EQ(t.size(), 1u);
      const float y = kRow0 + 28.0f * static_cast<float>(d.choices.size()) + 11.0f;
      EXPECT_NEAR(t[0]->rect.center().y, y, 1.0f);
      b.click({kControlsX + 96.0f * static_cast<float>(s) + 45.0f, y});
      std::string id = d.switches[s];
      std::transform(id.begin(), id.end(), id.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      EXPECT_EQ(b.editor.get_param(id), 1.0);
    }
  }
}

TEST(GenericPanel, SegmentOfAChoiceThatStartsAtOne) {
  // "rate" of the pump runs 1..15: value 7 selects segment 6 (a click there writes
  // nothing), segment 0 writes 1.
  GenericBench b("pump");
  b.editor.set_value("rate", 7.0);
  b.frames(2);
  b.editor.clear_events();
  b.click(GenericBench::segment(0, 6, 15));
  EXPECT_TRUE(b.editor.events().empty());
  b.click(GenericBench::segment(0, 0, 15));
  const std::size_t k = b.index("rate");
  testing::expect_events(b.editor.events(),
                         {testing::begin_of(k), testing::value_of(k, 1.0), testing::end_of(k)});
}

TEST(GenericPanel, ChoiceLabelsFromHelpTexts) {
  const struct {
    const char* help;
    std::vector<std::string> labels;
  } cases[] = {
      {"cycle length: 1 = 4 bars, 2 = 2 bars, 3 = 1 bar", {"4 bars", "2 bars", "1 bar"}},
      {"0 band-pass (classic wah), 1 low-pass (keeps the low end)", {"band-pass", "low-pass"}},
      // Commas inside a note split it too; the panel keeps only the first (max - min + 1).
      {"0 tempo, 1 sidechain (ducks when its source plays, e.g. the kick, instead of on the beat)",
       {"tempo", "sidechain", "e.g. the kick", "instead of on the beat)"}},
      {"+2 two, 3x three, 4294967296 big", {"two", "3x three", "4294967296 big"}},
      {"a: = = x, b = c = d", {"x", "d"}},
      {"no list", {"no list"}},
      {"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(choice_labels(c.help), c.labels) << c.help;
}

TEST(GenericPanel, KnobLabelsFromIds) {
  const struct {
    const char* id;
    const char* label;
  } cases[] = {
      {"attack_ms", "ATTACK"}, {"makeup_db", "MAKEUP"}, {"decay_s", "DECAY"}, {"low_cut", "LOW CUT"},
      {"mix", "MIX"},          {"a_db_ms", "A"},        {"x_ms_ms", "X"},     {"range_oct", "RANGE OCT"},
      {"shift_hz", "SHIFT"},   {"_s", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(generic_knob_label(c.id), c.label) << c.id;
}

TEST(GenericPanel, ShortCardsLeaveRowsAndTheViewOut) {
  // A 600 px panel has small knobs: the first row's top is 34 + 118 = 152 and the
  // content ends 16 px above the panel's bottom. A row is left out when its bottom
  // passes the content's; the view needs more than 70 px below the rows + 34.
  struct Case {
    const char* id;
    float height;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
    bool view;
  } cases[] = {
      // content bottom = height - 16; first row top = 34 + 118 = 152.
      {"pump", 196.0f, {"RATE"}, {"SHAPE", "TRIGGER"}, false},
      {"pump", 300.0f, {"RATE", "SHAPE", "TRIGGER"}, {}, false},  // view: 284 - 270 <= 70
      {"pump", 400.0f, {"RATE", "SHAPE", "TRIGGER", "LEVEL OVER ONE BAR"}, {}, true},
      {"shimmer", 196.0f, {"PITCH"}, {"FREEZE"}, false},
      {"shimmer", 218.0f, {"PITCH", "FREEZE"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.height));
    GenericBench b(c.id, Rect{0, 0, 600, c.height});
    b.frames(2);
    for (const char* t : c.shown) EXPECT_FALSE(b.h.painted().texts(t).empty()) << t;
    for (const char* t : c.hidden) EXPECT_TRUE(b.h.painted().texts(t).empty()) << t;
    int view_fills = 0;
    for (const DrawOp* op : b.h.painted().of_kind(DrawKind::Rect)) {
      if (op->fill == Rgba::hex(0x0d0e10) && op->corners == CornerRadii(4.0f) && op->rect.left == 18.0f) ++view_fills;
    }
    EXPECT_EQ(view_fills, c.view ? 1 : 0);
  }
}

TEST(GenericPanel, DimmedSnapshotGreysControlsAndDropsLiveMarks) {
  auto run = [](bool dimmed) {
    GenericBench b("pump");
    b.snapshot.dimmed = dimmed;
    b.tap = meter_tap_new(4, 0).tap;
    b.tap->set_level(0, 0.5f);
    b.frames(2);
    int accent = 0, marker = 0, dots = 0;
    for (const DrawOp& op : b.h.painted().ops()) {
      if (op.kind == DrawKind::Rect && op.rect.width() == 3.0f && op.fill == kGenericAccent) ++marker;
      else if (op.fill == kGenericAccent || op.stroke.colour == kGenericAccent) ++accent;
      if (op.kind == DrawKind::Circle && op.radius == 4.0f && op.fill == Rgba::hex(0xffffff)) ++dots;
    }
    return std::tuple{accent, marker, dots};
  };
  const auto [lit_accent, lit_marker, lit_dots] = run(false);
  const auto [grey_accent, grey_marker, grey_dots] = run(true);
  EXPECT_GT(lit_accent, 0);
  EXPECT_EQ(grey_accent, 0);
  EXPECT_EQ(lit_marker, 1);
  EXPECT_EQ(grey_marker, 1);  // the title marker keeps its colour
  EXPECT_EQ(lit_dots, 1);     // the playhead's level dot is a live mark
  EXPECT_EQ(grey_dots, 0);
}

TEST(GenericPanel, UnknownIdDrawsNothing) {
  GenericBench b("no-such-device");
  b.frames(2);
  EXPECT_TRUE(b.h.painted().ops().empty());
}

}  // namespace
}  // namespace brovane
