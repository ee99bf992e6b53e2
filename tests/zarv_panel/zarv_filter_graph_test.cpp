// Zarv's filter graph: the curve is the engine's response at 48 kHz on the graph's axes,
// each filter that is on draws its own curve (the focused one filled), both off says so,
// the modulated curve appears only while modulation moves the filter, and the still part
// is a layer kept while what it shows stays the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/synth/zarv_filter_graph.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_filter_graph_test {
namespace {

// The graph is 400 wide and 200 high. With 4 points kept free at top and bottom, 192 points carry
// the range of 66 dB: -42 dB lies at y 226 and +24 dB at y 34.
constexpr Rect kGraph{20, 30, 420, 230};

// The draw callback reads `graph` anew on each frame, so a test can move the graph between frames.
// It also keeps the curves computed from the same rows and rect, which `layer()` turns back into
// shapes; call `frame()` before `layer()`.
struct GraphBench : testing::ZarvBench {
  explicit GraphBench(std::size_t focused) : ZarvBench({440, 260}) {
    draw = [this, focused](EditorSurface& e, Ui& ui) {
      const ZarvFrame f{e, ui, state, live, "plugin", snapshot};
      zarv_filter_section(f, graph, focused, 0);
      curves = zarv_filter_curves(f, graph, focused);
    };
  }
  // The layer's shapes for the frame's rows.
  ShapeList layer() const {
    // The recorded surface holds the whole layer as one mesh, where a line can no longer be found
    // by width and colour. Rebuilding the shape list keeps the lines and areas apart.
    ShapeList s;
    draw_filter_curves(s, curves);
    return s;
  }
  // The spans own no points, so the list passed in must outlive the result; the tests hold it in a
  // local.
  static std::vector<std::span<const Vec2>> lines_of(const ShapeList& s, float width, Rgba colour) {
    std::vector<std::span<const Vec2>> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const ShapeList::View v = s.shape(i);
      if (!v.points.empty() && v.stroke.width == width && v.stroke.colour == colour) out.push_back(v.points);
    }
    return out;
  }
  static std::size_t meshes_of(const ShapeList& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) n += s.shape(i).vertices.empty() ? 0 : 1;
    return n;
  }
  // This searches the recorded frame, not the layer, because the modulated curve is drawn as a
  // path of its own on top of the still part.
  std::vector<const DrawOp*> paths_of(float width, Rgba colour) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Path)) {
      if (op->stroke.width == width && op->stroke.colour == colour) out.push_back(op);
    }
    return out;
  }
  Rect graph = kGraph;
  ZarvFilterCurves curves;
  ZarvLive live;
};

TEST(ZarvFilterGraph, CurveIsTheResponseOnTheAxes) {
  GraphBench b(0);
  b.editor.set_value("filter1_on", 1);
  b.editor.set_value("filter2_on", 0);
  b.editor.set_value("filter1_type", 1);
  b.editor.set_value("filter1_cutoff", 800);
  b.editor.set_value("filter1_res", 0.7);
  b.frame();
  const ShapeList layer = b.layer();
  const auto glow = GraphBench::lines_of(layer, 1.8f, zv::kAccent);
  ASSERT_EQ(glow.size(), 1u);
  ASSERT_EQ(glow[0].size(), kFilterCurvePoints);
  // Fields not set here keep the struct's defaults, so the match relies on the panel's untouched
  // rows giving the same response.
  zarv::ZarvFilterSettings s;
  s.filter_type = 1;
  s.cutoff_hz = 800;
  s.res = 0.7f;
  const ZarvFilterAxes axes{kGraph};
  // The points are spaced evenly in log frequency: i = 0 is 20 Hz, i = 60 about 632 Hz and i = 120
  // is 20 kHz. The axis itself runs from 16 Hz to 24 kHz, so the curve starts at x 32.2 and ends
  // near x 410, short of both edges.
  for (std::size_t i = 0; i < kFilterCurvePoints; i += 12) {
    const float hz = 20.0f * std::pow(1000.0f, static_cast<float>(i) / 120.0f);
    const float db = std::clamp(zarv::zarv_filter_response(s, 48000, hz), -42.0f, 24.0f);
    EXPECT_NEAR(glow[0][i].x, kGraph.left + 400.0f * std::log(hz / 16.0f) / std::log(1500.0f), 1e-3) << i;
    EXPECT_NEAR(glow[0][i].y, 226.0f - 192.0f * (db + 42.0f) / 66.0f, 1e-3) << i;
  }
  EXPECT_EQ(GraphBench::meshes_of(layer), 1u);  // the focused filter's area
  EXPECT_EQ(b.rec().of_kind(DrawKind::Mesh).size(), 1u);  // the whole layer
  // Levels beyond the range are pinned to the inner edges, y 226 and y 34, rather than leaving the
  // graph.
  EXPECT_FLOAT_EQ(axes.y(-90), kGraph.bottom - 4);
  EXPECT_FLOAT_EQ(axes.y(60), kGraph.top + 4);
}

TEST(ZarvFilterGraph, OnFlagsDecideTheCurves) {
  const struct {
    double on1, on2;
    std::size_t glowing, dim, meshes;
    bool words;
  } cases[] = {
      {0, 0, 0, 0, 0, true},
      {0, 1, 0, 1, 0, false},  // the focused filter is off: no area
      {1, 1, 1, 1, 1, false},
  };
  for (const auto& c : cases) {
    // A fresh bench per case keeps flags and layers from carrying over.
    GraphBench b(0);
    b.editor.set_value("filter1_on", c.on1);
    b.editor.set_value("filter2_on", c.on2);
    b.frame();
    const ShapeList layer = b.layer();
    EXPECT_EQ(GraphBench::lines_of(layer, 1.8f, zv::kAccent).size(), c.glowing);
    EXPECT_EQ(GraphBench::lines_of(layer, 1.2f, at_alpha(Rgba::hex(0x2e587f), 127)).size(), c.dim);
    EXPECT_EQ(GraphBench::meshes_of(layer), c.meshes);
    EXPECT_EQ(GraphBench::lines_of(layer, 1.0f, zv::kStroke).size(), 3u);  // the grid, whatever is on
    EXPECT_EQ(b.text("Both filters off: straight to the amp") != nullptr, c.words);
    EXPECT_NE(b.text("10k"), nullptr);
  }
}

TEST(ZarvFilterGraph, ModulatedCurveOnlyWhileTheFilterMoves) {
  GraphBench b(0);
  b.editor.set_value("filter1_on", 1);
  b.editor.set_value("filter2_on", 0);
  const Rgba modulated = at_alpha(Rgba::hex(0xc0cfe5), 229);
  b.frame();
  EXPECT_TRUE(b.paths_of(1.2f, modulated).empty());
  // lfo1 on filter1_cutoff, its source at rest: still nothing.
  b.live.row_store[0] = {0, 5, *zarv::param_index("filter1_cutoff"), 0.3, 0};
  b.live.row_count = 1;
  b.frame();
  EXPECT_TRUE(b.paths_of(1.2f, modulated).empty());
  // Slot 5 is the source that the row names, so the route now has a level to pass on.
  b.live.sources[5] = 0.5f;
  b.frame();
  EXPECT_EQ(b.paths_of(1.2f, modulated).size(), 1u);
  // The row and its level stay in place, which shows that the flag alone hides the curve.
  b.live.live = false;
  b.frame();
  EXPECT_TRUE(b.paths_of(1.2f, modulated).empty());
}

TEST(ZarvFilterGraph, TheLayerIsKeptWhileTheCurvesStayTheSame) {
  GraphBench b(0);
  b.editor.set_value("filter1_on", 1);
  b.editor.set_value("filter2_on", 1);
  b.frame();
  ASSERT_EQ(b.state.layers.built(), 1u);
  const struct {
    const char* what;
    std::function<void(GraphBench&)> change;
    bool built;
  } steps[] = {
      {"drive", [](GraphBench& g) { g.editor.set_value("filter1_drive", 0.8); }, false},
      {"keytrack", [](GraphBench& g) { g.editor.set_value("filter2_keytrack", 1.0); }, false},
      {"a move under half a point", [](GraphBench& g) { g.graph.left += 0.3f; }, false},
      {"cutoff", [](GraphBench& g) { g.editor.set_value("filter2_cutoff", 3000); }, true},
      {"morph", [](GraphBench& g) { g.editor.set_value("filter1_morph", 0.5); }, true},
      {"on", [](GraphBench& g) { g.editor.set_value("filter1_on", 0); }, true},
      {"a whole point", [](GraphBench& g) { g.graph.top += 1.0f; }, true},
  };
  // The steps add up on one bench, so their order matters: left stays at 20.3 after its move, and
  // a second 0.3 would pass the half point. Morph is changed while filter 1 is still on and its
  // curve is shown.
  for (const auto& s : steps) {
    const std::uint64_t built = b.state.layers.built();
    s.change(b);
    b.frame();
    EXPECT_EQ(b.state.layers.built(), built + (s.built ? 1 : 0)) << s.what;
  }
}

TEST(ZarvFilterGraph, TheSynthAndCompactGraphsKeepLayersOfTheirOwn) {
  GraphBench b(0);
  b.editor.set_value("filter1_on", 1);
  b.draw = [&](EditorSurface& e, Ui& ui) {
    const ZarvFrame f{e, ui, b.state, b.live, "plugin", b.snapshot};
    zarv_filter_section(f, kGraph, 0, 0);
    zarv_filter_section(f, {20, 30, 300, 130}, 1, 1);
  };
  b.frames(3);
  // The first frame builds both layers and the next two reuse both, giving 2 built and 4 reused.
  // With one shared slot the two graphs would replace each other's layer on every frame.
  EXPECT_EQ(b.state.layers.built(), 2u);
  EXPECT_EQ(b.state.layers.reused(), 4u);
}

}  // namespace
}  // namespace brovane::zarv_filter_graph_test
