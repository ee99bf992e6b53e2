// Zarv's envelope graph: the breakpoints from the time shares, the segment shapes, the
// handles' drags over a quarter of the graph (a fifth with Shift, nothing on a graph with
// no width), the double-click reset, the SYNTH view's four handles, and the curve's layer:
// what it draws, what rebuilds it, and the SYNTH view's own.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/synth/zarv_envelope_graph.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_envelope_graph_test {
namespace {

constexpr Rect kGraph{14, 20, 434, 220};  // inner 28 .. 420 across, 32 .. 208 down: q = 98

// attack, hold, decay, sustain, release, three curves
constexpr ZarvEnvelopeValues kPlain = {0, 0, 300, 0.5, 400, 0, 0, 0};

struct EnvBench : testing::ZarvBench {
  explicit EnvBench(bool editor = false) : ZarvBench({460, 260}) {
    draw = [this, editor](EditorSurface& e, Ui& ui) {
      const ZarvFrame f{e, ui, state, live, "plugin", snapshot};
      zarv_envelope_graph(f, graph, 0, editor);
    };
  }
  Rect graph = kGraph;
  ZarvLive live;
};

constexpr std::array<std::string_view, 8> kRows = {"env1_attack_ms",   "env1_hold_ms",     "env1_decay_ms",
                                                   "env1_sustain",     "env1_release_ms",  "env1_attack_curve",
                                                   "env1_decay_curve", "env1_release_curve"};

TEST(ZarvEnvelope, BreakpointsFromTheShares) {
  const ZarvEnvelopeGeometry g = zarv_envelope_geometry(kGraph, 0, kPlain);
  EXPECT_FLOAT_EQ(g.quarter, 98);
  EXPECT_NEAR(g.xa - g.x0, 0.02f * 98, 1e-4);  // attack 0 still takes 0.02 q
  EXPECT_FLOAT_EQ(g.xh, g.xa);                // hold 0: no hold segment
  EXPECT_FLOAT_EQ(g.xs - g.xd, 0.14f * 392);
  EXPECT_FLOAT_EQ(g.ys, 208 - 176 * 0.5f);
  ZarvEnvelopeValues held = kPlain;
  held[1] = 5000;
  EXPECT_NEAR(zarv_envelope_geometry(kGraph, 0, held).xh - g.xa, 0.6f * 98, 1e-4);
  ZarvEnvelopeValues silent = kPlain;
  silent[3] = 0;
  const auto pts = envelope_curve_points(zarv_envelope_geometry(kGraph, 0, silent), silent);
  for (std::size_t i = 2 * kEnvelopeSegmentPoints + 1; i < pts.size(); ++i) EXPECT_FLOAT_EQ(pts[i].y, 208) << i;
  EXPECT_FLOAT_EQ(pts[2 * kEnvelopeSegmentPoints].y, 208);  // the decay ends on the bottom line
}

TEST(ZarvEnvelope, SegmentShapes) {
  EXPECT_FLOAT_EQ(envelope_segment_shape(0.3f, 0.0009f), 0.3f);
  EXPECT_FLOAT_EQ(envelope_segment_shape(0.3f, -0.0009f), 0.3f);
  EXPECT_GT(envelope_segment_shape(0.3f, 0.5f), 0.3f);  // fast first
  EXPECT_LT(envelope_segment_shape(0.3f, -0.5f), 0.3f);
  EXPECT_NEAR(envelope_segment_shape(1.0f, 0.7f), 1.0f, 1e-6);
}

TEST(ZarvEnvelope, HandleDragSpans) {
  const std::size_t attack = *zarv::param_index("env1_attack_ms");
  const ParamSpec& spec = zarv::param_rows()[attack];
  EXPECT_DOUBLE_EQ(envelope_handle_value(0, 0, spec.min, 98, 0, false, 98, 176), spec.max);
  const double fifth = envelope_handle_value(0, 0, spec.min, 98, 0, true, 98, 176);
  EXPECT_NEAR(zarv::param_to_unit(attack, static_cast<float>(fifth)), 0.2, 1e-5);
  EXPECT_DOUBLE_EQ(envelope_handle_value(0, 3, 0.5, 0, -88, false, 98, 176), 1.0);
  // A graph with no width or height moves nothing (no NaN reaches the row).
  EXPECT_DOUBLE_EQ(envelope_handle_value(0, 0, 120, 50, 0, false, 0, 176), 120);
  EXPECT_DOUBLE_EQ(envelope_handle_value(0, 3, 0.4, 0, 30, false, 98, 0), 0.4);
}

TEST(ZarvEnvelope, DragWritesOneGestureAndDoubleClickResets) {
  EnvBench b;
  for (std::size_t k = 0; k < kRows.size(); ++k) b.editor.set_value(kRows[k], kPlain[k]);
  b.frame();
  ZarvEnvelopeGeometry g = zarv_envelope_geometry(kGraph, 0, kPlain);
  b.drag({g.xa, g.inner.top}, {g.xa + 98, g.inner.top}, 6);
  EXPECT_DOUBLE_EQ(b.editor.get_param("env1_attack_ms"), 10000);
  const std::size_t attack = b.index("env1_attack_ms");
  std::size_t begins = 0, ends = 0;
  for (const UiEventRecord& ev : b.editor.events()) {
    begins += ev.kind == UiEventKind::GestureBegin && ev.param_index == attack;
    ends += ev.kind == UiEventKind::GestureEnd && ev.param_index == attack;
  }
  EXPECT_EQ(begins, 1u);
  EXPECT_EQ(ends, 1u);
  ZarvEnvelopeValues now = kPlain;
  now[0] = 10000;
  now[3] = 0.3;
  b.editor.set_value("env1_attack_ms", 10000);
  b.editor.set_value("env1_sustain", 0.3);
  b.frame();
  g = zarv_envelope_geometry(kGraph, 0, now);
  const Vec2 plateau{(g.xd + g.xs) / 2, g.y(0.3f)};
  b.click(plateau);
  b.click(plateau);
  EXPECT_DOUBLE_EQ(b.editor.get_param("env1_sustain"), 1.0);
}

TEST(ZarvEnvelope, SynthViewShowsFourHandlesTheEditorFive) {
  for (const bool editor : {false, true}) {
    EnvBench b(editor);
    b.frame();
    std::size_t handles = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) handles += op->radius == 4.0f && op->stroke.width == 1.5f;
    EXPECT_EQ(handles, editor ? 4u : 3u);  // points only: the plateau draws nothing at rest
  }
}

// The layer's shaded area runs along the curve's 77 points; the layer is built again for a
// new value or a new whole-point rect, and not for a fraction of a point or a live level.
TEST(ZarvEnvelope, LayerDrawsTheCurveAndIsRebuiltOnlyByItsInputs) {
  const Rgba fill = at_alpha(Rgba::hex(0x23352e), 56);
  {
    EnvBench b;
    for (std::size_t k = 0; k < kRows.size(); ++k) b.editor.set_value(kRows[k], kPlain[k]);
    b.frame();
    const auto want = envelope_curve_points(zarv_envelope_geometry(kGraph, 0, kPlain), kPlain);
    const std::vector<Vec2> drawn = testing::mesh_points_of(b.rec(), fill);
    ASSERT_EQ(drawn.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_FLOAT_EQ(drawn[i].x, want[i].x) << i;
      EXPECT_FLOAT_EQ(drawn[i].y, want[i].y) << i;
    }
  }
  const struct {
    const char* what;
    std::string_view row;  // empty: move the graph by `move`
    double value;
    float move;
    bool built;
  } cases[] = {
      {"attack", kRows[0], 40, 0, true},        {"hold", kRows[1], 10, 0, true},
      {"decay", kRows[2], 900, 0, true},        {"sustain", kRows[3], 0.2, 0, true},
      {"release", kRows[4], 30, 0, true},       {"attack curve", kRows[5], 0.4, 0, true},
      {"decay curve", kRows[6], -0.4, 0, true}, {"release curve", kRows[7], 0.7, 0, true},
      {"another envelope", "env2_decay_ms", 900, 0, false},
      {"a fraction", "", 0, 0.2f, false},       {"a point", "", 0, 1.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EnvBench b;
    b.frames(2);
    const std::uint64_t built = b.state.layers.built();
    if (c.row.empty()) {
      b.graph = {kGraph.left + c.move, kGraph.top, kGraph.right + c.move, kGraph.bottom};
    } else {
      b.editor.set_value(c.row, c.value);
    }
    b.live.sources[1] = 0.7f;  // the live level bar moves every frame; the layer stays
    b.frames(2);
    EXPECT_EQ(b.state.layers.built() - built, c.built ? 1u : 0u);
  }
}

// The SYNTH view's graph and the editor's keep layers of their own: drawn in turn from one
// cache, neither throws the other's out.
TEST(ZarvEnvelope, SynthViewAndEditorKeepTheirOwnLayers) {
  EnvBench b;
  const Rect editor_graph{14, 20, 300, 200};
  b.draw = [&b, editor_graph](EditorSurface& e, Ui& ui) {
    const ZarvFrame f{e, ui, b.state, b.live, "plugin", b.snapshot};
    zarv_envelope_graph(f, kGraph, 0, false);
    zarv_envelope_graph(f, editor_graph, 0, true);
  };
  b.frame();
  EXPECT_EQ(b.state.layers.built(), 2u);
  b.frames(3);
  EXPECT_EQ(b.state.layers.built(), 2u);
  EXPECT_EQ(b.state.layers.reused(), 6u);
  EXPECT_NE(b.state.layers.stored_key(zarv_layer_id("env", 0)), nullptr);
  EXPECT_NE(b.state.layers.stored_key(zarv_layer_id("env", 10)), nullptr);
}

}  // namespace
}  // namespace brovane::zarv_envelope_graph_test
