// Zarv's LFO editor: the routing text and whether it fits, the knob row with and without
// sync, the curve on the engine's preview points and what rebuilds its layer, the step
// areas and the step drag.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/mod/zarv_lfo_editor.hpp"
#include "panels/ui/harness.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_lfo_editor_test {
namespace {

using testing::begin_of;
using testing::end_of;

struct LfoBench : testing::ZarvCardBench {
  explicit LfoBench(Rect r = {100, 100, 700, 460}) : ZarvCardBench(zarv_lfo_editor, r) {}
};

TEST(ZarvLfoEditor, RoutingTextWhenItFits) {
  const std::string routed = "\u2192 FILTER1_CUTOFF, OSC1_POS";
  const struct {
    float width;
    bool routes;
    const char* text;
    bool drawn;
  } cases[] = {{600, false, "NOT ROUTED YET", true}, {600, true, routed.c_str(), true},
               {330, true, routed.c_str(), false}, {120, false, "NOT ROUTED YET", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    LfoBench b({100, 100, 100 + c.width, 460});
    if (c.routes) {
      b.route(3, 5, "filter1_cutoff");
      b.route(7, 5, "osc1_pos");
      b.route(9, 6, "osc2_pos");  // another LFO's row
    }
    b.frame();
    const DrawOp* op = b.text(c.text);
    EXPECT_EQ(op != nullptr, c.drawn);
    if (op) EXPECT_EQ(op->fill, c.routes ? zv::kModBlue : zv::kDim);
  }
}

TEST(ZarvLfoEditor, TabAboveThreeShowsLfoFour) {
  LfoBench b;
  b.route(0, 8, "osc1_pos");
  b.state.lfo_tab = 9;
  b.frame();
  EXPECT_NE(b.text("\u2192 OSC1_POS"), nullptr);
}

TEST(ZarvLfoEditor, SyncHidesRate) {
  for (const double sync : {0.0, 0.49, 0.5, 3.0}) {
    LfoBench b;
    b.editor.set_value("lfo1_sync", sync);
    b.frame();
    EXPECT_EQ(b.text("RATE") != nullptr, sync < 0.5) << sync;
    for (const char* label : {"PHASE", "FADE IN", "SMOOTH", "STEPS", "RETRIG", "POLY", "SYNC"}) {
      EXPECT_NE(b.text(label), nullptr) << label;
    }
  }
}

// The curve drawn is the engine's preview, point for point.
TEST(ZarvLfoEditor, CurveIsThePreviewOfEveryShape) {
  for (double shape = 0; shape < 8; ++shape) {
    LfoBench b;
    b.editor.set_value("lfo1_shape", shape);
    b.editor.set_value("lfo1_steps", 4);
    b.editor.set_value("lfo1_smooth", 0.25);
    for (int k = 0; k < 4; ++k) b.editor.set_value("lfo1_s" + std::to_string(k + 1), 0.5 * (k - 1.5));
    b.frame();
    const ZarvLfoLayout g = zarv_lfo_layout(b.card);
    const ZarvLfoPicture pic = zarv_lfo_picture(b.editor, 0);
    // The shaded area's top edge runs through the curve's points, in order.
    const std::vector<Vec2> curve = testing::mesh_points_of(b.rec(), at_alpha(zv::kModBlue, 51));
    ASSERT_EQ(curve.size(), 241u) << shape;
    for (int j = 0; j <= 240; ++j) {
      const auto pt = zarv::lfo_preview_point(j, pic.settings, pic.values, g.inner.left, g.inner.top, g.inner.width(),
                                              g.inner.height());
      ASSERT_FLOAT_EQ(curve[static_cast<std::size_t>(j)].x, pt.x);
      ASSERT_FLOAT_EQ(curve[static_cast<std::size_t>(j)].y, pt.y) << shape << " " << j;
    }
    // Two cycles: the second half repeats the first (S & H and Smooth included).
    for (std::size_t j = 0; j < 120; ++j) ASSERT_NEAR(curve[j].y, curve[j + 120].y, 1e-3f) << j;
  }
}

// The curve's layer is built again only when the picture's inputs change: the shape, the
// step count, smooth, a step value, the graph's whole-point rect or the pixel scale.
TEST(ZarvLfoEditor, CurveLayerRebuiltOnlyByWhatItShows) {
  const struct {
    const char* what;
    std::string_view row;  // empty: move the card by `move`
    double value;
    float move;
    bool built;
  } cases[] = {
      {"rate", "lfo1_rate", 7.0, 0, false},       {"phase", "lfo1_phase", 0.3, 0, false},
      {"fade", "lfo1_fade_ms", 200.0, 0, false},  {"sync", "lfo1_sync", 3.0, 0, false},
      {"retrig", "lfo1_retrig", 0.0, 0, false},   {"poly", "lfo1_poly", 1.0, 0, false},
      {"shape", "lfo1_shape", 7.0, 0, true},      {"steps", "lfo1_steps", 5.0, 0, true},
      {"smooth", "lfo1_smooth", 0.5, 0, true},    {"a step", "lfo1_s12", -0.4, 0, true},
      {"a fraction", "", 0, 0.2f, false},         {"a point", "", 0, 1.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LfoBench b;
    b.frames(2);
    const std::uint64_t built = b.state.layers.built();
    if (c.row.empty()) {
      b.card = {b.card.left + c.move, b.card.top, b.card.right + c.move, b.card.bottom};
    } else {
      b.editor.set_value(c.row, c.value);
    }
    b.frames(2);
    EXPECT_EQ(b.state.layers.built() - built, c.built ? 1u : 0u);
  }
  // Another pixel scale builds it again, once.
  LfoBench b;
  b.frame();
  UiHarness twice({1000, 800}, FontOptions{.scale = 2.0f, .system_fonts = false, .sizes = {9.5f, 11.0f}});
  const std::uint64_t built = b.state.layers.built();
  for (int n = 0; n < 2; ++n) twice.frame([&](Ui& ui) { b.draw(b.editor, ui); });
  EXPECT_EQ(b.state.layers.built() - built, 1u);
}

TEST(ZarvLfoEditor, StepAreasFillTheLeftHalfAndOneStepDrawsTwo) {
  const struct {
    double steps;
    std::size_t areas;
  } cases[] = {{4, 4}, {1, 2}, {16, 16}, {std::nan(""), 2}};
  for (const auto& c : cases) {
    LfoBench b;
    b.editor.set_value("lfo1_shape", 7);
    b.editor.set_value("lfo1_steps", c.steps);
    b.frame();
    const ZarvLfoLayout g = zarv_lfo_layout(b.card);
    EXPECT_EQ(zarv_lfo_picture(b.editor, 0).settings.steps, c.areas);
    const Rect last = zarv_lfo_step_rect(g.inner, c.areas, c.areas - 1);
    EXPECT_FLOAT_EQ(last.right, g.inner.left + g.inner.width() / 2.0f);
    EXPECT_FLOAT_EQ(last.width(), g.inner.width() / 2.0f / static_cast<float>(c.areas));
    EXPECT_EQ(b.circles(zv::kModBlue).size(), c.areas);
  }
}

TEST(ZarvLfoEditor, StepDragUpByHalfTheHeightReachesOneShiftAFifth) {
  for (const bool shift : {false, true}) {
    LfoBench b;
    b.editor.set_value("lfo1_shape", 7);
    b.editor.set_value("lfo1_steps", 8);
    b.frame();
    const ZarvLfoLayout g = zarv_lfo_layout(b.card);
    const Vec2 at = zarv_lfo_step_rect(g.inner, 8, 0).center();
    b.h.set_shift(shift);
    b.drag(at, {at.x, at.y - g.half}, 4);
    b.drag(at, {at.x, at.y - 2.0f * g.half}, 4);  // again: held at the top (Shift: +0.4)
    const double want = shift ? 0.6 : 1.0;
    EXPECT_NEAR(b.editor.get_param("lfo1_s1"), want, 1e-9);
    const std::size_t idx = b.index("lfo1_s1");
    const auto& ev = b.editor.events();
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.front(), begin_of(idx));
    EXPECT_EQ(ev.back(), end_of(idx));
    for (const auto& e : ev) EXPECT_EQ(e.param_index, idx);
  }
}

TEST(ZarvLfoEditor, FlatGraphWritesNothing) {
  // A card so short that the graph has no inner height: a step drag writes nothing.
  LfoBench b({100, 100, 700, 100 + 28 + 8 + 28 + 34 + 30 + 20});
  b.editor.set_value("lfo1_shape", 7);
  b.frame();
  const ZarvLfoLayout g = zarv_lfo_layout(b.card);
  ASSERT_LE(g.half, 0.0f);
  b.drag({g.inner.left + 4.0f, g.mid}, {g.inner.left + 4.0f, g.mid - 40.0f}, 4);
  EXPECT_TRUE(b.editor.events().empty());
}

TEST(ZarvLfoEditor, ActivityLevelsAndRoutes) {
  ZarvLive live;
  live.sources[5] = -0.5f;
  live.sources[8] = 0.25f;
  const auto list = [](const ZarvLfoLevels& l) { return std::vector<float>(l.view().begin(), l.view().end()); };
  EXPECT_EQ(list(lfo_activity_levels(live, 0, 4)), (std::vector<float>{0.5f, 0.0f, 0.0f, 0.25f}));
  live.live = false;
  EXPECT_EQ(list(lfo_activity_levels(live, 1, 3)), (std::vector<float>{0.0f, 0.0f}));
}

}  // namespace
}  // namespace brovane::zarv_lfo_editor_test
