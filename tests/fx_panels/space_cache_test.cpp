// The space cache: a picture is built once per stamp and pixel scale and replayed, the
// map empties itself at its bound, degenerate sizes store nothing, and the overlays
// (ducking shade) read the cached bars.
#include "panels/devices/space/space_cache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panels/devices/space/space_picture_inputs.hpp"
#include "space_picture_fixture.hpp"

namespace brovane::space_cache_test {
namespace {

using testing::device_defaults;
using testing::mesh_finite;
using testing::Recording;
using testing::SpaceCacheTest;

// Exercises the per-id store of tessellated pictures that delay_view and reverb_view fill while
// painting. A draw whose id, stamp and pixel scale match an entry replays its mesh; otherwise, if
// there is room to draw, the picture is rebuilt and the entry replaced, and the rebuild counter
// goes up. The overlays, space_cache_peek and draw_space_pulse, look their entry up by id, so they
// need the picture drawn first. Entries outlive a single call, which is why the fixture clears
// them around each test and the loops that reuse ids clear them again.
constexpr Rect kArea{0, 0, 992, 300};

using SpaceCache = SpaceCacheTest;

TEST_F(SpaceCache, TheSameStampAndScaleReplayTheBuiltPicture) {
  const ParamMap params = device_defaults("delay");
  DelayViewInput in = delay_picture_input(11, kArea, params, 120.0, false, 1.0f);
  // The answer is 2 with no entry for the id, 1 when the entry has another stamp or scale, and 0
  // when it can be replayed.
  EXPECT_EQ(space_cache_has(11, in.stamp, 1.0f), 2);
  const std::uint64_t start = space_cache_rebuilds();
  Recording first;
  delay_view(in, first.painter);
  EXPECT_EQ(space_cache_rebuilds(), start + 1);
  EXPECT_EQ(space_cache_has(11, in.stamp, 1.0f), 0);
  ASSERT_EQ(first.recorder.ops().size(), 1u);  // one mesh
  // A reference into the first recording, which therefore has to stay alive until the last
  // comparison below.
  const DrawOp& built = first.recorder.ops()[0];
  ASSERT_EQ(built.kind, DrawKind::Mesh);

  Recording again;
  delay_view(in, again.painter);
  EXPECT_EQ(space_cache_rebuilds(), start + 1);  // no marks read, nothing tessellated
  ASSERT_EQ(again.recorder.ops().size(), 1u);
  EXPECT_EQ(again.recorder.ops()[0].vertices.size(), built.vertices.size());
  EXPECT_EQ(again.recorder.ops()[0].indices, built.indices);

  struct Change {
    const char* what;
    std::uint64_t stamp;
    float scale;
  } changes[] = {{"a new stamp", in.stamp + 1, 1.0f}, {"a new pixel scale", in.stamp + 1, 2.0f}};
  // The changes add up: the second case keeps the stamp stored by the first, so only the scale can
  // make its entry stale.
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const std::uint64_t before = space_cache_rebuilds();
    EXPECT_EQ(space_cache_has(11, c.stamp, c.scale), 1);
    in.stamp = c.stamp;
    in.pixels_per_point = c.scale;
    Recording r;
    delay_view(in, r.painter);
    EXPECT_EQ(space_cache_rebuilds(), before + 1);
    EXPECT_EQ(space_cache_has(11, c.stamp, c.scale), 0);
  }
  // The strokes' feathered edges are one pixel: at scale 2 the picture differs.
  Recording doubled;
  delay_view(in, doubled.painter);
  ASSERT_EQ(doubled.recorder.ops().size(), 1u);
  EXPECT_EQ(doubled.recorder.ops()[0].vertices.size(), built.vertices.size());
  EXPECT_NE(doubled.recorder.ops()[0].vertices[0].pos, built.vertices[0].pos);
}

TEST_F(SpaceCache, ANewIdBeyondTheBoundEmptiesTheMap) {
  const ParamMap params = device_defaults("delay");
  // Fills the map exactly to its bound of 96 entries, one per id.
  for (std::uint64_t id = 1; id <= 96; ++id) {
    Recording r;
    delay_view(delay_picture_input(id, kArea, params, 120.0, false, 1.0f), r.painter);
  }
  EXPECT_EQ(space_cache_size(), 96u);
  Recording r;
  delay_view(delay_picture_input(1, kArea, params, 90.0, false, 1.0f), r.painter);  // a known id is replaced
  EXPECT_EQ(space_cache_size(), 96u);
  // The 97th id finds the map full, so the other entries go first and it is left alone, hence a
  // size of 1.
  delay_view(delay_picture_input(97, kArea, params, 120.0, false, 1.0f), r.painter);
  EXPECT_EQ(space_cache_size(), 1u);
  EXPECT_EQ(space_cache_has(97, delay_picture_input(97, kArea, params, 120.0, false, 1.0f).stamp, 1.0f), 0);
  EXPECT_EQ(space_cache_head(5).found, false);
}

TEST_F(SpaceCache, DegenerateWindowsAndSizesDrawNothingAndStoreNothing) {
  const ParamMap delay = device_defaults("delay");
  const ParamMap reverb = device_defaults("reverb");
  struct Case {
    const char* what;
    Rect area;
    double horizon;  // < 0: keep the input's
    double span;
    bool delay_draws;  // the delay picture still has room
  } cases[] = {
      {"0 x 0", {0, 0, 0, 0}, -1, -1, false},
      {"a window of 0 s", kArea, 0.0, 0.0, false},
      {"a NaN window", kArea, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), false},
      {"no width left for the axis or plot", {0, 0, 30, 300}, -1, -1, false},
      {"no height left for the plot", {0, 0, 300, 40}, -1, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ids 1 and 2 return in each case, so an entry left by an earlier one would turn the expected
    // 2 into something else.
    space_cache_clear();
    DelayViewInput d = delay_picture_input(1, c.area, delay, 120.0, false, 1.0f);
    ReverbViewInput v = reverb_picture_input(2, c.area, reverb, 120.0, false, 1.0f);
    // NaN fails the >= 0 test, so it needs its own check to be passed on; -1 leaves the input's
    // window alone.
    if (c.horizon >= 0.0 || std::isnan(c.horizon)) d.horizon_s = c.horizon;
    if (c.span >= 0.0 || std::isnan(c.span)) v.span_s = c.span;
    Recording r;
    delay_view(d, r.painter);
    EXPECT_EQ(r.recorder.ops().size(), c.delay_draws ? 1u : 0u);
    EXPECT_EQ(space_cache_has(1, d.stamp, 1.0f), c.delay_draws ? 0 : 2);
    reverb_view(v, r.painter);
    // The count has not moved since the delay picture, so the reverb added no operation in any
    // case, even at 300 x 40.
    EXPECT_EQ(r.recorder.ops().size(), c.delay_draws ? 1u : 0u);
    EXPECT_EQ(space_cache_has(2, v.stamp, 1.0f), 2);
    for (const DrawOp& op : r.recorder.ops()) EXPECT_TRUE(mesh_finite(op));
  }
}

TEST_F(SpaceCache, EverySizeGivesFiniteVerticesAndNothingAtZero) {
  const ParamMap delay = device_defaults("delay", {{"ping_pong", 1.0}, {"wobble", 0.6}});
  const ParamMap reverb = device_defaults("reverb", {{"algo", 2.0}});
  const Vec2 sizes[] = {{0, 0}, {40, 30}, {300, 120}, {779, 420}, {1600, 900}};
  for (Vec2 s : sizes) {
    SCOPED_TRACE(::testing::PrintToString(s.x) + " x " + ::testing::PrintToString(s.y));
    space_cache_clear();
    const Rect area{0, 0, s.x, s.y};
    Recording r;
    const DelayViewInput d = delay_picture_input(1, area, delay, 120.0, false, 2.0f);
    const ReverbViewInput v = reverb_picture_input(2, area, reverb, 120.0, false, 2.0f);
    delay_view(d, r.painter);
    reverb_view(v, r.painter);
    space_cache_peek(1, d.half_height, 12.0f, d.centre_y, r.painter);
    draw_space_pulse(2, 0.5f, 0.25f, r.painter, -20.0f, v.plot);
    if (s.x == 0) EXPECT_TRUE(r.recorder.ops().empty());
    // One mesh each from the delay and the reverb is the least expected here; 40 x 30 is only
    // checked for finite coordinates.
    if (s.x >= 300) EXPECT_GE(r.recorder.of_kind(DrawKind::Mesh).size(), 2u);
    for (const DrawOp& op : r.recorder.ops()) {
      EXPECT_TRUE(mesh_finite(op));
      for (Vec2 p : op.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      EXPECT_TRUE(std::isfinite(op.rect.left) && std::isfinite(op.rect.bottom));
    }
  }
}

TEST_F(SpaceCache, DuckingShadesWhatItTakesOffEachBar) {
  const ParamMap params = device_defaults("delay", {{"ping_pong", 1.0}});
  const DelayViewInput in = delay_picture_input(3, kArea, params, 120.0, false, 1.0f);
  Recording built;
  delay_view(in, built.painter);
  SpaceShapeList shapes;
  std::vector<SpaceMark> marks;
  ASSERT_TRUE(delay_view_shapes(in, shapes, marks));

  Recording r;
  space_cache_peek(3, in.half_height, 12.0f, in.centre_y, r.painter);
  const std::vector<const DrawOp*> shades = r.recorder.of_kind(DrawKind::Rect);
  // The shades come in the order of the marks, which is what lets the loop pair them by index.
  ASSERT_EQ(shades.size(), marks.size());  // ping-pong: one drawn half each
  for (std::size_t k = 0; k < marks.size(); ++k) {
    SCOPED_TRACE(k);
    const SpaceMark& m = marks[k];
    const Rect& s = shades[k]->rect;
    EXPECT_EQ(shades[k]->fill, Rgba::premultiplied(10, 11, 12, 198));
    EXPECT_EQ(s.left, m.left);
    EXPECT_EQ(s.right, m.right);
    // Even bars rise from the centre line and odd ones hang below it, so the outer tip is the top
    // or the bottom in turn.
    const bool up = k % 2 == 0;
    const float tip = up ? m.top : m.bottom;
    EXPECT_EQ(up ? s.top : s.bottom, tip);
    const float shaded = s.bottom - s.top;
    // Height runs linearly over 60 dB, so a bar at -48 dB is 1 - 48/60 = 0.2 of the half height,
    // just what 12 dB takes off.
    if (m.level_db > -48.0f) {
      EXPECT_NEAR(shaded, 0.2f * in.half_height, 1e-3);  // 12 dB of 60
    } else {
      EXPECT_NEAR(shaded, m.bottom - m.top, 1e-3);  // within 12 dB of the floor: whole
    }
  }
  // Id 3 still has its entry, so the last two cases draw nothing because of the reduction alone.
  struct Quiet {
    const char* what;
    std::uint64_t id;
    float duck;
  } quiet[] = {
      {"no entry", 99, 12.0f},
      {"NaN reduction", 3, std::numeric_limits<float>::quiet_NaN()},
      {"infinite reduction", 3, std::numeric_limits<float>::infinity()},
  };
  for (const Quiet& q : quiet) {
    Recording none;
    space_cache_peek(q.id, in.half_height, q.duck, in.centre_y, none.painter);
    EXPECT_TRUE(none.recorder.ops().empty()) << q.what;
  }
}

}  // namespace
}  // namespace brovane::space_cache_test
