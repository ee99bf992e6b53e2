// The compressor panel through the headless toolkit and the fake editor: what each
// graph handle writes as the host sees it, where the knee handle shows and grabs, the
// curve at ratio 1, the detector dot, the panel without a meter tap, the grey flag, and
// sizes too small for the panel.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

#include "panel_bench.hpp"
#include "panels/devices/dynamics/compressor_panel.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane::compressor_panel_test {
namespace {

using testing::begin_of;
using testing::CompBench;
using testing::end_of;
using testing::on_transfer;

constexpr Rgba kWhite = Rgba::hex(0xffffff);
constexpr Rgba kHandleFill = Rgba::hex(0x0d0e10);

// Drags from `from` by (dx, dy) in four moves and returns the value the host ended
// with, checking that one gesture of `param` (and nothing else) reached it.
double drag_handle(CompBench& b, Vec2 from, Vec2 by, bool shift, std::string_view param) {
  b.frames(2);  // areas register; hover resolves against the previous frame
  b.editor.clear_events();
  b.h.set_shift(shift);
  b.drag(from, {from.x + by.x, from.y + by.y}, 4);
  b.frames(2);
  const std::size_t k = b.index(param);
  const auto& ev = b.editor.events();
  EXPECT_GE(ev.size(), 3u);
  if (ev.size() < 3) return std::nan("");
  EXPECT_EQ(ev.front(), begin_of(k));
  EXPECT_EQ(ev.back(), end_of(k));
  for (std::size_t i = 1; i + 1 < ev.size(); ++i) {
    EXPECT_EQ(ev[i].kind, UiEventKind::Value);
    EXPECT_EQ(ev[i].param_index, k);
  }
  EXPECT_DOUBLE_EQ(ev[ev.size() - 2].value, b.editor.get_param(param));
  return b.editor.get_param(param);
}

TEST(CompressorPanel, GraphHandlesWriteTheirParameters) {
  // Threshold -18 dB, ratio 3, knee 6 dB: the threshold line at x 176, the knee point
  // at -21 dB (164, 116), the ratio point at +3 dB in, -11 dB out (260, 76). The
  // history's plot is 243 points high (3.68 per dB).
  const float hist_per_db = 243.0f / 66.0f;
  struct Case {
    const char* what;
    Vec2 from;
    Vec2 by;
    bool shift;
    const char* param;
    double want;
  } cases[] = {
      {"threshold: 40 pt right is +10 dB", {176, 200}, {40, 0}, false, "threshold_db", -8.0},
      {"threshold: a quarter with Shift", {176, 200}, {40, 0}, true, "threshold_db", -15.5},
      {"threshold: it stops at the range end", {176, 200}, {200, 0}, false, "threshold_db", 0.0},
      {"knee: right narrows it by 2 dB per dB", {164, 116}, {8, 0}, false, "knee_db", 2.0},
      {"knee: left widens it", {164, 116}, {-8, 0}, false, "knee_db", 10.0},
      {"knee: no fine mode", {164, 116}, {-8, 0}, true, "knee_db", 10.0},
      {"ratio: down raises it", {260, 76}, {0, 8}, false, "ratio", 4.2},
      {"ratio: up lowers it (21 / 8, snapped)", {260, 76}, {0, -4}, false, "ratio", 2.6},
      {"ratio: held at 20 far down", {260, 76}, {0, 150}, false, "ratio", 20.0},
      {"ratio: held at 1 far up", {260, 76}, {0, -150}, false, "ratio", 1.0},
      {"history line: up raises the threshold", {500, 272.0f - 42.0f * hist_per_db},
       {0, -6.0f * hist_per_db}, false, "threshold_db", -12.0},
      {"history line: a quarter with Shift", {500, 272.0f - 42.0f * hist_per_db},
       {0, -8.0f * hist_per_db}, true, "threshold_db", -16.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompBench b;
    EXPECT_NEAR(drag_handle(b, c.from, c.by, c.shift, c.param), c.want, 0.051);
    for (std::string_view other : {"threshold_db", "knee_db", "ratio"}) {
      if (other != c.param) {
        EXPECT_EQ(b.editor.get_param(other), b.editor.params()[b.index(other)].default_value);
      }
    }
  }
}

TEST(CompressorPanel, RatioHandleUsesTheOverOfThisFramesThreshold) {
  // At threshold 0 the handle's over is 3 dB: the rise from ratio 3 is 1 dB less
  // 0.25 dB per point, so 2 points down give 3 / 0.5 = 6.
  CompBench b;
  b.editor.set_value("threshold_db", 0.0);
  const CompCurve curve{0.0f, 3.0f, 6.0f, 0.0f};
  const Vec2 at = on_transfer(3.0f, curve.out(3.0f));
  EXPECT_NEAR(drag_handle(b, at, {0, 2}, false, "ratio"), 6.0, 1e-9);
}

TEST(CompressorPanel, KneeHandleHidesOnTheThresholdLineYetStaysOnTop) {
  // Knee 0: the knee point sits on the threshold line at (176, 104).
  const Vec2 knee_point = on_transfer(-18.0f, -18.0f);
  struct Case {
    const char* what;
    double knee;
    bool hover;
    int rest_rings;    // radius 5 accent rings at the knee point
    int active_rings;  // radius 6 white rings
  } cases[] = {
      {"knee 0 at rest: hidden", 0.0, false, 0, 0},
      {"knee 0 hovered: shown active", 0.0, true, 0, 1},
      {"knee 3 (6 pt away) at rest: hidden", 3.0, false, 0, 0},
      {"knee 6 (12 pt away) at rest: shown", 6.0, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompBench b;
    b.editor.set_value("knee_db", c.knee);
    const Vec2 at = on_transfer(static_cast<float>(-18.0 - c.knee / 2.0), static_cast<float>(-18.0 - c.knee / 2.0));
    b.h.move_to(c.hover ? at : Vec2{600, 380});
    b.frames(3);
    int rest = 0, active = 0;
    for (const DrawOp* op : b.h.painted().of_kind(DrawKind::Circle)) {
      if (!testing::near(op->points[0], at)) continue;
      if (op->radius == 5.0f && op->stroke.colour == kCompressorAccent && op->stroke.width == 2.0f) ++rest;
      if (op->radius == 6.0f && op->stroke.colour == kWhite) ++active;
    }
    EXPECT_EQ(rest, c.rest_rings);
    EXPECT_EQ(active, c.active_rings);
  }

  // Pressing there drags the knee, not the threshold under it.
  CompBench b;
  b.editor.set_value("knee_db", 0.0);
  EXPECT_NEAR(drag_handle(b, knee_point, {-8, 0}, false, "knee_db"), 4.0, 1e-9);
  EXPECT_EQ(b.editor.get_param("threshold_db"), -18.0);
  // Elsewhere on the strip the threshold moves.
  CompBench c;
  c.editor.set_value("knee_db", 0.0);
  EXPECT_NEAR(drag_handle(c, {176, 230}, {-8, 0}, false, "threshold_db"), -20.0, 1e-9);
}

TEST(CompressorPanel, HandlesSetTheirCursors) {
  struct Case {
    Vec2 at;
    CursorShape cursor;
  } cases[] = {
      {{176, 230}, CursorShape::ResizeHorizontal},   // threshold strip
      {{164, 116}, CursorShape::ResizeHorizontal},   // knee point
      {{260, 76}, CursorShape::ResizeVertical},      // ratio point
      {{500, 272.0f - 42.0f * 243.0f / 66.0f}, CursorShape::ResizeVertical},  // history line
      {{60, 230}, CursorShape::Default},
  };
  for (const Case& c : cases) {
    CompBench b;
    b.h.move_to(c.at);
    b.frames(2);
    EXPECT_EQ(b.h.output().cursor, c.cursor) << c.at.x << "," << c.at.y;
  }
}

TEST(CompressorPanel, RatioOneDrawsTheUnityLineShiftedByMakeUp) {
  CompBench b;
  b.editor.set_value("ratio", 1.0);
  b.editor.set_value("makeup_db", 3.0);
  b.frames(2);
  const DrawOp* curve = nullptr;
  for (const DrawOp* op : b.h.painted().of_kind(DrawKind::Path)) {
    if (op->points.size() == 161) curve = op;
  }
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->stroke.width, 2.0f);
  for (std::size_t i = 0; i < curve->points.size(); ++i) {
    const float in = -60.0f + 66.0f * static_cast<float>(i) / 160.0f;
    const Vec2 want = on_transfer(in, in + 3.0f);
    EXPECT_NEAR(curve->points[i].x, want.x, 1e-3f) << i;
    EXPECT_NEAR(curve->points[i].y, std::max(want.y, 8.0f - 20.0f), 1e-3f) << i;
  }
  // The readout right of the ratio point's text anchor: (X(3) - 9, Y(out(3)) + 12); the
  // RATIO knob shows the same text under the knob.
  const Vec2 ratio_point = on_transfer(3.0f, 6.0f);
  int readouts = 0;
  for (const DrawOp* t : b.h.painted().texts("1.0:1")) {
    if (std::fabs(t->rect.right - (ratio_point.x - 9.0f)) < 0.5f &&
        std::fabs(t->rect.center().y - (ratio_point.y + 12.0f)) < 0.5f) {
      ++readouts;
    }
  }
  EXPECT_EQ(readouts, 1);
}

TEST(CompressorPanel, CurveIsTheGainComputerOfTheCompressor) {
  // The worked values of the compressor at -18 dB, 3:1, knee 6: a peak at -6 dBFS is
  // reduced by 8 dB, at -16 dBFS by 25/18 dB, at -21 dBFS (the knee's lower edge) not at
  // all; at ratio 1 or below nothing.
  const CompCurve c{-18.0f, 3.0f, 6.0f, 0.0f};
  EXPECT_NEAR(c.reduction(-6.0f), 8.0f, 1e-5f);
  EXPECT_NEAR(c.reduction(-16.0f), 25.0f / 18.0f, 1e-5f);
  EXPECT_NEAR(c.reduction(-21.0f), 0.0f, 1e-6f);
  EXPECT_EQ((CompCurve{-18.0f, 0.5f, 6.0f, 0.0f}.reduction(0.0f)), 0.0f);
  // Hard knee: nothing at the threshold, the full slope above.
  EXPECT_EQ((CompCurve{-18.0f, 4.0f, 0.0f, 0.0f}.reduction(-18.0f)), 0.0f);
  EXPECT_NEAR((CompCurve{-18.0f, 4.0f, 0.0f, 0.0f}.reduction(-10.0f)), 6.0f, 1e-5f);
}

TEST(CompressorPanel, DetectorDotFollowsTheTap) {
  const std::vector<float> loud{0.1f, 0.5f, 0.2f, 0.3f};  // peak -6.02 dBFS
  const std::vector<float> quiet(4, 0.0f);
  struct Case {
    const char* what;
    std::vector<float> lane0;
    std::vector<float> lane3;
    float gr;
    bool key_source;
    std::size_t lanes;
    bool dot;
    Vec2 at;
  } cases[] = {
      {"silence: no dot", quiet, quiet, 0.0f, false, 4, false, {}},
      {"just under -60 dB: no dot", {0.00099f}, quiet, 0.0f, false, 4, false, {}},
      {"not-a-number values are ignored", {std::nanf(""), std::nanf(""), 0.0f, 0.0f}, quiet, 0.0f, false, 4, false, {}},
      {"-6 dBFS with 4 dB of reduction", loud, quiet, 4.0f, false, 4, true, on_transfer(-6.02f, -10.02f)},
      {"with a key source the key lane is the detector", quiet, loud, 0.0f, true, 4, true, on_transfer(-6.02f, -6.02f)},
      {"without a source the key lane is not", quiet, loud, 0.0f, false, 4, false, {}},
      {"a source but no key lane: the input", loud, {}, 0.0f, true, 3, true, on_transfer(-6.02f, -6.02f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompBench b;
    MeterTapWriter w = meter_tap_new(c.lanes, 0);
    for (float v : c.lane0) w.tap->lane(0).push(v);
    if (c.lanes > 3) {
      for (float v : c.lane3) w.tap->lane(3).push(v);
    }
    w.tap->set_level(0, c.gr);
    b.tap = w.tap;
    if (c.key_source) b.snapshot.sidechain_source = "host";
    b.frames(2);
    const auto dots = testing::circles(b.h.painted(), 4.0f, kWhite);
    ASSERT_EQ(dots.size(), c.dot ? 1u : 0u);
    if (c.dot) {
      EXPECT_TRUE(testing::near(dots[0]->points[0], c.at, 0.05f));
    }
  }
}

TEST(CompressorPanel, WithoutATapThereIsNoGridTraceOrDotAndTheBarReadsZero) {
  auto count = [](CompBench& b, std::string_view text) { return b.h.painted().texts(text).size(); };
  CompBench none;
  none.frames(2);
  CompBench with;
  with.fill_tap(std::vector<float>(240, 0.5f), 3.3f);
  with.frames(2);
  // The history's grid labels come on top of the transfer graph's.
  EXPECT_EQ(count(none, "-12"), 1u);
  EXPECT_EQ(count(with, "-12"), 2u);
  // Fills: the curve's only; with a tap also the input level and the reduction.
  EXPECT_EQ(none.h.painted().of_kind(DrawKind::Mesh).size(), 1u);
  EXPECT_EQ(with.h.painted().of_kind(DrawKind::Mesh).size(), 3u);
  EXPECT_TRUE(testing::circles(none.h.painted(), 4.0f, kWhite).empty());
  EXPECT_EQ(count(none, "0.0"), 1u);
  EXPECT_EQ(count(with, "-3.3"), 1u);
  // The handles, the threshold line and the knobs stay.
  EXPECT_EQ(count(none, "-18.0 dB"), 2u);  // history threshold text and the knob
  EXPECT_NEAR(drag_handle(none, {176, 200}, {40, 0}, false, "threshold_db"), -8.0, 1e-9);
}

TEST(CompressorPanel, GreyFlagTurnsEveryAccentGrey) {
  std::set<std::tuple<int, int, int, int>> amber;
  for (int a = 1; a <= 255; ++a) {
    const Rgba c = at_alpha(kCompressorAccent, static_cast<std::uint8_t>(a));
    amber.insert({c.r, c.g, c.b, c.a});
  }
  auto amber_uses = [&](const PaintRecorder& rec) {
    int n = 0;
    auto is_amber = [&](Rgba c) { return amber.count({c.r, c.g, c.b, c.a}) != 0; };
    for (const DrawOp& op : rec.ops()) {
      if (is_amber(op.fill) || is_amber(op.stroke.colour)) ++n;
      for (const MeshVertex& v : op.vertices) n += is_amber(v.colour) ? 1 : 0;
    }
    return n;
  };
  CompBench lit;
  lit.fill_tap(std::vector<float>(240, 0.5f), 3.0f);
  lit.frames(2);
  EXPECT_GT(amber_uses(lit.h.painted()), 10);

  CompBench grey;
  grey.snapshot.dimmed = true;
  grey.fill_tap(std::vector<float>(240, 0.5f), 3.0f);
  grey.frames(2);
  EXPECT_EQ(amber_uses(grey.h.painted()), 0);
  // The curve, the threshold text and the knob arcs are drawn in the caption grey.
  int grey_curve = 0;
  for (const DrawOp* op : grey.h.painted().of_kind(DrawKind::Path)) {
    if (op->points.size() == 161 && op->stroke.colour == kDimmedAccent) ++grey_curve;
  }
  EXPECT_EQ(grey_curve, 1);
  const auto thr_text = grey.h.painted().texts("THRESH");
  ASSERT_EQ(thr_text.size(), 1u);
  EXPECT_EQ(thr_text[0]->fill, at_alpha(kDimmedAccent, 229));
}

TEST(CompressorPanel, SmallAndEmptyPanelsDrawNoNaN) {
  for (const Rect r : {Rect{0, 0, 0, 0}, Rect{0, 0, 40, 30}, Rect{0, 0, 300, 120}, Rect{0, 0, 1400, 140}}) {
    SCOPED_TRACE(std::to_string(r.right) + " x " + std::to_string(r.bottom));
    CompBench b(Rect{0, 0, std::max(r.right, 1.0f), std::max(r.bottom, 1.0f)});
    b.panel = r;
    b.fill_tap({0.5f, 0.5f}, 2.0f);
    b.frames(2);
    for (const DrawOp& op : b.h.painted().ops()) {
      for (const Vec2& p : op.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      for (const MeshVertex& v : op.vertices) EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
    }
    if (r.is_empty()) {
      EXPECT_TRUE(b.h.painted().ops().empty());
    }
  }
}

TEST(CompressorPanel, TitleAxisTextGivesWayOnANarrowGraph) {
  // At 700 x 390 the graph is 264 wide; a short panel makes it 80 wide.
  CompBench wide;
  wide.frames(2);
  EXPECT_EQ(wide.h.painted().texts("out / in dB").size(), 1u);
  CompBench shortp(Rect{0, 0, 700, 206});
  shortp.frames(2);
  EXPECT_EQ(shortp.h.painted().texts("TRANSFER").size(), 1u);
  EXPECT_TRUE(shortp.h.painted().texts("out / in dB").empty());
}

}  // namespace
}  // namespace brovane::compressor_panel_test
