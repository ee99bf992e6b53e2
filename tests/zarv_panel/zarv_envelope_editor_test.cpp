// Zarv's envelope card: the caption by envelope and routes (and whether it fits), the tab
// choosing the rows the graph and the eight knobs edit, the editor's hold handle, and the
// card's place in the MOD view.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/mod/zarv_envelope_editor.hpp"
#include "panels/devices/zarv/mod/zarv_mod_view.hpp"
#include "panels/devices/zarv/synth/zarv_envelope_graph.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_envelope_editor_test {
namespace {

using testing::ZarvBench;

std::string env_id(std::size_t e, std::string_view what) { return "env" + std::to_string(e + 1) + "_" + std::string(what); }

struct EnvEditorBench : testing::ZarvCardBench {
  explicit EnvEditorBench(Rect r = {100, 100, 700, 460}) : ZarvCardBench(zarv_envelope_editor, r) {}
  ZarvEnvelopeGeometry graph(std::size_t e) const {
    const ZarvEnvelopeEditorLayout g = zarv_envelope_editor_layout(card);
    ZarvEnvelopeValues v{};
    static constexpr std::array<std::string_view, 8> kParts = {"attack_ms",    "hold_ms",     "decay_ms",
                                                               "sustain",      "release_ms",  "attack_curve",
                                                               "decay_curve",  "release_curve"};
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = editor.get_param(env_id(e, kParts[k]));
    return zarv_envelope_geometry(g.graph, e, v);
  }
};

TEST(ZarvEnvelopeEditor, CaptionByEnvelopeAndRoutes) {
  const std::string routed = "\u2192 FILTER1_CUTOFF, OSC1_POS";
  const struct {
    std::uint8_t tab;
    float width;
    bool routes;
    const char* text;  // nullptr: nothing beside the tabs
    Rgba colour;
  } cases[] = {
      {0, 600, true, "SHAPES EVERY NOTE'S LEVEL", zv::kAmp},  // envelope 1's routes are not named
      {1, 600, false, "NOT ROUTED YET", zv::kDim},
      {2, 600, true, routed.c_str(), zv::kAmp},  // not envelope 2's row between them
      {9, 600, true, "\u2192 OSC2_POS, OSC2_POS", zv::kAmp},  // read as envelope 4; one id per row
      {2, 460, true, nullptr, zv::kAmp},                      // a band of 154 px: too narrow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tab) + " " + std::to_string(c.width));
    EnvEditorBench b({100, 100, 100 + c.width, 460});
    if (c.routes) {
      b.route(0, 1, "osc1_level");
      b.route(3, 3, "filter1_cutoff");
      b.route(5, 2, "osc3_pos");
      b.route(7, 3, "osc1_pos");
      b.route(9, 4, "osc2_pos");
      b.route(11, 4, "osc2_pos");
    }
    b.state.envelope_tab = c.tab;
    b.frame();
    if (c.text) {
      const DrawOp* op = b.text(c.text);
      ASSERT_NE(op, nullptr);
      EXPECT_EQ(op->fill, c.colour);
      EXPECT_NEAR(op->rect.right, b.card.right - 10.0f, 2.0f);
    } else {
      EXPECT_EQ(b.text(routed), nullptr);
    }
  }
}

// The tab picks the rows: the sustain plateau's double-click writes the shown envelope's
// default (1 for the amp envelope, 0 for the others), and each knob edits its own row.
TEST(ZarvEnvelopeEditor, TabChoosesTheRowsOfGraphAndKnobs) {
  const struct {
    std::uint8_t tab;
    double sustain_default;
  } cases[] = {{0, 1.0}, {1, 0.0}, {3, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tab));
    EnvEditorBench b;
    for (std::size_t e = 0; e < 4; ++e) {
      b.editor.set_value(env_id(e, "sustain"), 0.4);
      b.editor.set_value(env_id(e, "release_curve"), 0.5);
    }
    b.state.envelope_tab = c.tab;
    b.frame();
    const ZarvEnvelopeGeometry g = b.graph(c.tab);
    const Vec2 plateau{(g.xd + g.xs) / 2.0f, g.ys};
    b.click(plateau);
    b.click(plateau);
    const ZarvEnvelopeEditorLayout l = zarv_envelope_editor_layout(b.card);
    const Vec2 knob = l.knob_centre(7);
    b.click(knob);
    b.click(knob);
    for (std::size_t e = 0; e < 4; ++e) {
      EXPECT_DOUBLE_EQ(b.editor.get_param(env_id(e, "sustain")), e == c.tab ? c.sustain_default : 0.4) << e;
      const double curve_default = zarv::param_rows()[*zarv::param_index(env_id(e, "release_curve"))].default_value;
      EXPECT_DOUBLE_EQ(b.editor.get_param(env_id(e, "release_curve")), e == c.tab ? curve_default : 0.5) << e;
    }
  }
}

TEST(ZarvEnvelopeEditor, KnobsEndOnOneLineUnderTheGraph) {
  for (const float height : {200.0f, 360.0f, 600.0f}) {
    const ZarvEnvelopeEditorLayout l = zarv_envelope_editor_layout({0, 0, 640, height});
    EXPECT_GE(l.knob, 32.0f);
    EXPECT_LE(l.knob, 42.0f);
    EXPECT_FLOAT_EQ(l.graph.bottom, l.content.bottom - 34.0f - l.knob);
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_FLOAT_EQ(l.knob_centre(i).y + l.knob_diameter(i) / 2.0f, l.graph.bottom + 6.0f + l.knob) << i;
      EXPECT_FLOAT_EQ(l.knob_centre(i).x, l.content.left + (i + 0.5f) * l.content.width() / 8.0f);
    }
    EXPECT_FLOAT_EQ(l.knob_diameter(5), std::round(0.78f * l.knob));
  }
}

// With hold 0 the hold segment is gone but its handle sits 8 to the right of the attack's.
TEST(ZarvEnvelopeEditor, HoldHandleBesideTheAttackAtHoldZero) {
  EnvEditorBench b;
  b.editor.set_value("env2_hold_ms", 0.0);
  b.state.envelope_tab = 1;
  b.frame();
  const ZarvEnvelopeGeometry g = b.graph(1);
  ASSERT_FLOAT_EQ(g.xh, g.xa);
  const auto hold = b.circles(zv::kSecondary);
  std::size_t at = 0;
  for (const DrawOp* op : hold) {
    at += std::abs(op->rect.center().x - (g.xa + 8.0f)) < 0.01f && std::abs(op->rect.center().y - g.inner.top) < 0.01f;
  }
  EXPECT_EQ(at, 1u);
  b.drag({g.xa + 8.0f, g.inner.top}, {g.xa + 8.0f + g.quarter, g.inner.top}, 5);
  EXPECT_DOUBLE_EQ(b.editor.get_param("env2_hold_ms"), 5000.0);
}

TEST(ZarvEnvelopeEditor, SitsInTheModViewsEnvelopeRect) {
  for (const Vec2 size : {Vec2{1280, 778}, Vec2{860, 700}}) {
    ZarvBench b(size);
    b.state.view = ZarvView::Mod;
    b.frame();
    const Rect env = zarv_mod_layout(zarv_header_layout(b.panel).content).envelope;
    const DrawOp* tab = b.text("AMP ENV");
    ASSERT_NE(tab, nullptr) << size.x;
    EXPECT_TRUE(env.contains(tab->rect.center())) << size.x;
    // Stacked, the card is too narrow for the caption beside its tabs.
    EXPECT_EQ(b.text("SHAPES EVERY NOTE'S LEVEL") != nullptr, size.x > 1000) << size.x;
    for (const char* knob : {"ATTACK", "HOLD", "R CURVE"}) EXPECT_NE(b.text(knob), nullptr) << knob;
  }
}

}  // namespace
}  // namespace brovane::zarv_envelope_editor_test
