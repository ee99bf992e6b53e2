// Zarv's oscillator display: the preview's back layers spread over the table, the single
// frame's geometry, non-finite samples, the layer kept while its inputs stay, and the
// modulated curve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/synth/zarv_oscillator_display.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_oscillator_display_test {
namespace {

constexpr Rect kBox{10, 20, 290, 150};

// Frames whose curves tell which frame they are: sample 0 is 0 (the base line), sample 2
// the peak 1 and sample 4 (c + 1) / 128, so a curve's frame is read from its points alone.
zarv::WavetablePreview marked(std::size_t frames) {
  zarv::WavetablePreview p;
  p.frames = frames;
  p.samples.assign(frames * zarv::kPreviewSamples, 0.0f);
  for (std::size_t c = 0; c < frames; ++c) {
    p.samples[c * zarv::kPreviewSamples + 2] = 1.0f;
    p.samples[c * zarv::kPreviewSamples + 4] = static_cast<float>(c + 1) / 128.0f;
  }
  return p;
}

long frame_of(std::span<const Vec2> curve) {
  const float unit = curve[0].y - curve[1].y;
  return std::lround(128.0f * (curve[0].y - curve[2].y) / unit) - 1;
}

// The frames of the 128-point curves in drawing order (each back layer's line, then the
// front frame's glow and line).
std::vector<long> curve_frames(const ShapeList& s) {
  std::vector<long> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const ShapeList::View v = s.shape(i);
    if (v.points.size() == kPreviewCurvePoints) out.push_back(frame_of(v.points));
  }
  return out;
}

TEST(ZarvTablePreviewPainter, BackLayersFromTheLastFrameToTheFirstThenTheFront) {
  std::vector<long> every_third;
  for (long c = 63; c >= 0; c -= 3) every_third.push_back(c);
  const struct {
    std::size_t frames, front;
    std::vector<long> back;
    long shown;
  } cases[] = {{64, 10, every_third, 10}, {5, 2, {4, 3, 2, 1, 0}, 2}, {2, 9, {1, 0}, 1}, {1, 3, {0}, 0}};
  for (const auto& c : cases) {
    ShapeList s;
    render_table_preview(s, kBox, marked(c.frames), c.front, Rgba::hex(0x4fb3c8), true);
    std::vector<long> want = c.back;
    want.insert(want.end(), {c.shown, c.shown});  // the glow under the front line
    EXPECT_EQ(curve_frames(s), want) << c.frames;
    // The horizon (a four-vertex band first) only with two frames or more.
    EXPECT_EQ(s.shape(0).vertices.size() == 4, c.frames >= 2) << c.frames;
  }
  // One frame: the back layer and the front on one geometry, centred, 0.36 of the height.
  ShapeList s;
  render_table_preview(s, kBox, marked(1), 0, Rgba::hex(0x4fb3c8), false);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const ShapeList::View v = s.shape(i);
    if (v.points.size() != kPreviewCurvePoints) continue;
    EXPECT_FLOAT_EQ(v.points[0].y, (kBox.top + kBox.bottom) / 2 + 4);
    EXPECT_FLOAT_EQ(v.points[0].y - v.points[1].y, 0.36f * kBox.height());
    EXPECT_FLOAT_EQ(v.points[0].x, kBox.left + 10);
  }
}

TEST(ZarvTablePreviewPainter, NonFiniteSamplesCountAsZero) {
  zarv::WavetablePreview p = marked(3);
  const float inf = std::numeric_limits<float>::infinity();
  float* frame1 = p.samples.data() + zarv::kPreviewSamples;
  frame1[2] = inf;  // this frame's peak sample
  frame1[6] = std::numeric_limits<float>::quiet_NaN();
  frame1[8] = -inf;
  p.samples[10] = 0.5f;
  EXPECT_FLOAT_EQ(table_preview_peak(p), 1.0f);
  ShapeList s;
  render_table_preview(s, kBox, p, 1, Rgba::hex(0x4fb3c8), true);
  std::size_t curves = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const ShapeList::View v = s.shape(i);
    for (const Vec2 q : v.points) ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
    for (const MeshVertex& q : v.vertices) ASSERT_TRUE(std::isfinite(q.pos.x) && std::isfinite(q.pos.y));
    // Frame 1's curve: its non-finite samples lie on the base line with sample 0.
    if (v.points.size() == kPreviewCurvePoints && i + 1 == s.size()) {
      ++curves;
      for (const std::size_t j : {1, 3, 4}) EXPECT_FLOAT_EQ(v.points[j].y, v.points[0].y) << j;
    }
  }
  EXPECT_EQ(curves, 1u);
  PaintRecorder rec;
  PaintTarget target{nullptr, &rec, nullptr};
  Painter painter(&target, {0, 0, 400, 400});
  draw_frame_curve(painter, kBox, p, 0.4f, table_preview_peak(p));
  ASSERT_EQ(rec.of_kind(DrawKind::Path).size(), 2u);
  for (const Vec2 q : rec.of_kind(DrawKind::Path)[1]->points) ASSERT_TRUE(std::isfinite(q.y));
}

struct DisplayBench : testing::ZarvBench {
  DisplayBench() : ZarvBench({400, 300}) {
    draw = [this](EditorSurface& e, Ui& ui) {
      const ZarvFrame f{e, ui, state, live, "plugin", snapshot};
      zarv_oscillator_display(f, box, 0, colour, on);
    };
  }
  std::size_t morphed_curves() const {
    std::size_t n = 0;
    for (const DrawOp* op : rec().of_kind(DrawKind::Path)) n += op->stroke.width == 1.4f ? 1 : 0;
    return n;
  }
  Rect box = kBox;
  Rgba colour = Rgba::hex(0x4fb3c8);
  bool on = true;
  ZarvLive live;
};

TEST(ZarvOscillatorDisplay, KeepsItsLayerWhileThePictureStaysTheSame) {
  DisplayBench b;
  const std::size_t frames = zarv::wavetable_catalogue(0)->frames;
  ASSERT_GE(frames, 3u);
  const double step = 1.0 / static_cast<double>(frames - 1);
  b.editor.set_value("osc1_table", 0);
  b.editor.set_value("osc1_pos", step);
  b.frame();
  ASSERT_EQ(b.state.layers.built(), 1u);
  const struct {
    const char* what;
    std::function<void(DisplayBench&)> change;
    bool built;
  } steps[] = {
      {"nothing", [](DisplayBench&) {}, false},
      {"within the frame", [&](DisplayBench& d) { d.editor.set_value("osc1_pos", 1.3 * step); }, false},
      {"the next frame", [&](DisplayBench& d) { d.editor.set_value("osc1_pos", 2.0 * step); }, true},
      {"10.2 to 10.4", [](DisplayBench& d) { d.box.left = 10.4f; }, false},
      {"to 10.6", [](DisplayBench& d) { d.box.left = 10.6f; }, true},
      {"colour", [](DisplayBench& d) { d.colour = Rgba::hex(0x4fb3c9); }, true},
      {"off", [](DisplayBench& d) { d.on = false; }, true},
      {"table", [](DisplayBench& d) { d.editor.set_value("osc1_table", 1); }, true},
  };
  for (const auto& s : steps) {
    const std::uint64_t built = b.state.layers.built();
    s.change(b);
    b.frame();
    EXPECT_EQ(b.state.layers.built(), built + (s.built ? 1 : 0)) << s.what;
    EXPECT_FALSE(b.rec().of_kind(DrawKind::Mesh).empty()) << s.what;
  }
  // Another pixel scale builds again, with the same state.
  const std::uint64_t built = b.state.layers.built();
  UiHarness twice({400, 300}, FontOptions{.scale = 2.0f, .system_fonts = false, .sizes = {9.5f}});
  twice.frame([&](Ui& ui) { b.draw(b.editor, ui); });
  EXPECT_EQ(b.state.layers.built(), built + 1);
}

TEST(ZarvOscillatorDisplay, TheModulatedCurveOnlyBeyondItsThresholdAndWhenOn) {
  const struct {
    double amount;
    bool on, live;
    std::size_t curves;
  } cases[] = {{0.003, true, true, 0}, {0.006, true, true, 1}, {-0.006, true, true, 1},
               {0.3, false, true, 0},  {0.3, true, false, 0}};
  for (const auto& c : cases) {
    DisplayBench b;
    b.editor.set_value("osc1_table", 0);
    b.editor.set_value("osc1_pos", 0.5);
    b.on = c.on;
    b.live.live = c.live;
    b.live.row_store[0] = {0, 5, *zarv::param_index("osc1_pos"), c.amount, 0};
    b.live.row_count = 1;
    b.live.sources[5] = 1.0f;
    b.frame();
    EXPECT_EQ(b.morphed_curves(), c.curves) << c.amount << " " << c.on << " " << c.live;
  }
}

TEST(ZarvOscillatorDisplay, ASteadyViewBuildsItsLayersOnceAPreviewPerOscillator) {
  for (const Vec2 size : {Vec2{1280, 778}, Vec2{760, 420}}) {
    testing::ZarvBench b(size);
    b.tap(5, 0.2f, 0.6f, 0.9f);
    b.frame();
    const std::uint64_t built = b.state.layers.built();
    EXPECT_GE(built, 3u) << size.x;
    b.frames(2);
    EXPECT_EQ(b.state.layers.built(), built) << size.x;
    EXPECT_EQ(b.state.layers.reused(), 2 * built) << size.x;
    // Each oscillator's preview under its own id.
    for (std::uint64_t x = 0; x < 3; ++x) EXPECT_NE(b.state.layers.stored_key(zarv_layer_id("swell", x)), nullptr) << x;
  }
}

}  // namespace
}  // namespace brovane::zarv_oscillator_display_test
