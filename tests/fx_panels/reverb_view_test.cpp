// The reverb picture: its decay envelopes, fill, grid, reflections and pre-delay
// bracket; the summary it leaves in the cache; the animated tail; the algorithm picker.
#include "panels/devices/space/reverb_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/devices/space/reverb/reverb_readers.hpp"
#include "panels/devices/space/nice_value.hpp"
#include "panels/devices/space/space_picture_inputs.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "space_picture_fixture.hpp"

namespace brovane::reverb_view_test {
namespace {

using testing::device_defaults;
using testing::Recording;
using testing::SpaceCacheTest;

// Picture::x and Picture::y hard-code this plot's 1000 by 270 size, so a change to the area means
// changing both helpers.
constexpr Rect kArea{0, 0, 1044, 316};  // plot 10..1010 x 30..300

// Holds one parameter map with the input and the shapes made from it. A test may alter `in` and
// call build() again; changing `params` alone has no effect on the shapes.
struct Picture {
  ParamMap params;
  ReverbViewInput in;
  SpaceShapeList shapes;
  std::vector<Vec2> low;
  explicit Picture(ParamMap p) : params(std::move(p)) {
    in = reverb_picture_input(5, kArea, params, 120.0, false, 1.0f);
    build();
  }
  // Shapes are cleared first, so a second build doesn't add its strokes to those of the first and
  // upset the counts.
  void build() {
    shapes.clear();
    built = reverb_view_shapes(in, shapes, low);
  }
  // Times outside the span are clamped to the plot's edges. With a 2.5 s span, 0.5 s lands at 10 +
  // 200 = 210, and 3 s at 1010.
  float x(double t) const { return in.plot.left + 1000.0f * static_cast<float>(std::clamp(t / in.span_s, 0.0, 1.0)); }
  // The scale runs downwards from 0 dB at the top to -60 dB at the bottom: -3 dB gives 30 + 13.5 =
  // 43.5. Levels outside that range are held at the edges.
  float y(double db) const { return in.plot.top + 270.0f * static_cast<float>(std::clamp(db / -60.0, 0.0, 1.0)); }
  // Strokes of one width and colour.
  std::vector<const SpaceShape*> strokes(float width, Rgba colour) const {
    // The pointers refer into `shapes`, so they must not be used after another build(). They keep
    // the drawing order, which the hall case relies on to pair lines with marks.
    std::vector<const SpaceShape*> out;
    for (const SpaceShape& s : shapes) {
      if (!s.is_mesh() && s.width == width && s.colour == colour) out.push_back(&s);
    }
    return out;
  }
  // This initialiser runs before the constructor's body, so the result build() stores there is
  // kept.
  bool built = false;
};

TEST(ReverbView, APlateAtItsDefaults) {
  const Picture p(device_defaults("reverb"));
  ASSERT_TRUE(p.built);
  EXPECT_NEAR(p.in.low_decay_s, 1.799, 5e-4);
  EXPECT_NEAR(p.in.high_decay_s, 1.376, 5e-4);
  EXPECT_NEAR(p.in.predelay_s, 0.02, 1e-12);
  const double onset = reverb_tail_onset(p.params);
  EXPECT_NEAR(onset, 0.0582, 5e-5);
  EXPECT_EQ(p.in.span_s, 2.5);  // nice_value(2.089)

  // Time lines every 0.5 s: 0, 0.5, 1, 1.5, 2.
  const std::vector<const SpaceShape*> grid = p.strokes(1.0f, Rgba::hex(0x1a1c20));
  std::vector<float> xs;
  for (const SpaceShape* s : grid) {
    // Only vertical lines have the same x at both ends, which separates the time lines from the
    // level lines of the same width and colour.
    if (s->points[0].x == s->points[1].x) xs.push_back(s->points[0].x);
  }
  ASSERT_EQ(xs.size(), 5u);
  // Grid lines sit on half pixels: the 0.5 s line is at 210.5, not 210.
  for (std::size_t k = 0; k < xs.size(); ++k) EXPECT_EQ(xs[k], std::round(p.x(0.5 * k)) + 0.5f) << k;
  EXPECT_EQ(grid.size(), 5u + 3u);  // and the -20, -40, -60 dB lines

  // Points 0 to 10 are the build-up from silence to the -3 dB peak; points 10 to 90 are the decay.
  // The checks below index the list on that split.
  ASSERT_EQ(p.low.size(), 91u);
  EXPECT_NEAR(p.low[0].x, p.x(0.02), 1e-3);
  EXPECT_EQ(p.low[0].y, p.in.plot.bottom);
  EXPECT_NEAR(p.low[10].x, p.x(0.02 + onset), 1e-3);
  EXPECT_NEAR(p.low[10].y, p.y(-3.0), 1e-3);
  // Point 5 is half way through the build-up: 1 - 0.5 cubed = 0.875 of the 57 dB rise, so -10.125
  // dB.
  EXPECT_NEAR(p.low[5].y, p.y(-60.0 + 57.0 * (1.0 - 0.125)), 1e-3);  // the cubic ease-out
  EXPECT_NEAR(p.low[90].x, p.x(0.02 + onset + p.in.low_decay_s), 1e-2);
  EXPECT_NEAR(p.low[90].x, p.x(1.877), 0.5);
  // The tail falls 60 dB from its -3 dB peak, which takes it past the scale's end; the clamp makes
  // an exact comparison possible.
  EXPECT_EQ(p.low[90].y, p.in.plot.bottom);  // -63 dB, held at the bottom edge

  // The fill: alpha 66 at the -3 dB point, 7 along the bottom.
  const SpaceShape* fill = nullptr;
  for (const SpaceShape& s : p.shapes) {
    if (s.is_mesh()) fill = &s;
  }
  ASSERT_NE(fill, nullptr);
  // The 91 points bound 90 segments with four vertices each, so vertex 4 * k lies on the envelope
  // at point k, while vertex 2 is on the bottom edge.
  ASSERT_EQ(fill->vertices.size(), 4u * 90u);
  const MeshVertex& peak = fill->vertices[4 * 10];
  EXPECT_EQ(peak.pos, p.low[10]);
  EXPECT_EQ(peak.colour.a, 66);
  EXPECT_EQ(peak.colour, Rgba::premultiplied(40, 32, 56, 66));
  EXPECT_EQ(fill->vertices[2].colour, Rgba::premultiplied(4, 3, 6, 7));
  EXPECT_EQ(fill->vertices[2].pos.y, p.in.plot.bottom);

  // Plate: no reflections; the bracket at 20 ms; the high envelope and the dry hit.
  EXPECT_TRUE(p.strokes(2.0f, lighten_opaque(kReverbAccent, 0.35)).empty());
  EXPECT_EQ(p.strokes(1.0f, Rgba::hex(0x9aa0a9)).size(), 2u);
  ASSERT_EQ(p.strokes(1.5f, Rgba::hex(0x4fb3c8)).size(), 1u);
  EXPECT_EQ(p.strokes(2.0f, Rgba::hex(0xd9dce1)).size(), 1u);
  ASSERT_EQ(p.strokes(2.0f, kReverbAccent).size(), 1u);
  // The outline must use exactly the points handed back in `low`, not a second calculation of
  // them.
  EXPECT_EQ(p.strokes(2.0f, kReverbAccent)[0]->points, p.low);
}

TEST(ReverbView, AlgorithmsAndPreDelayChangeTheMarks) {
  const Rgba reflection = lighten_opaque(kReverbAccent, 0.35);
  {
    SCOPED_TRACE("a hall: eight reflection marks, none drawn below -59 dB");
    const Picture p(device_defaults("reverb", {{"algo", 2.0}}));
    // Each mark pairs a time in seconds with a level in dB. The time excludes the pre-delay, hence
    // the 0.02 added below.
    const auto marks = reverb_reflection_marks(p.params);
    const std::vector<const SpaceShape*> lines = p.strokes(2.0f, reflection);
    ASSERT_EQ(lines.size(), 8u);
    ASSERT_EQ(marks.size(), 8u);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_NEAR(lines[k]->points[0].x, p.x(marks[k].first + 0.02), 1e-3) << k;
      // A quieter mark is raised to -59 dB, at y 295.5, which leaves a stub of 4.5 points above
      // the bottom edge.
      EXPECT_NEAR(lines[k]->points[0].y, p.y(std::max(marks[k].second, -59.0)), 1e-3) << k;
      EXPECT_LE(lines[k]->points[0].y, p.y(-59.0)) << k;
      EXPECT_EQ(lines[k]->points[1].y, p.in.plot.bottom) << k;
    }
  }
  {
    SCOPED_TRACE("classic: no marks, a build-up of 0.03 s");
    const Picture p(device_defaults("reverb", {{"algo", 0.0}}));
    EXPECT_TRUE(p.strokes(2.0f, reflection).empty());
    EXPECT_NEAR(p.low[10].x, p.x(0.02 + 0.03), 1e-3);
  }
  {
    SCOPED_TRACE("a pre-delay of 2 ms: no bracket, the dry hit stays");
    const Picture p(device_defaults("reverb", {{"predelay_ms", 2.0}}));
    EXPECT_TRUE(p.strokes(1.0f, Rgba::hex(0x9aa0a9)).empty());
    EXPECT_EQ(p.strokes(2.0f, Rgba::hex(0xd9dce1)).size(), 1u);
  }
  {
    SCOPED_TRACE("a decay longer than the span piles up at the right edge");
    Picture p(device_defaults("reverb"));
    // The span is overridden after the input was made, because the default input picks one long
    // enough for the tail. The tail ends at about 1.877 s, so it overruns 1 s.
    p.in.span_s = 1.0;
    p.build();
    EXPECT_EQ(p.low[90].x, p.in.plot.right);
    EXPECT_EQ(p.low[60].x, p.in.plot.right);
  }
}

using ReverbCache = SpaceCacheTest;

TEST_F(ReverbCache, TheCacheKeepsTheSummaryAndTheTailRipplesAndCarriesTheMarker) {
  const ParamMap params = device_defaults("reverb");
  const ReverbViewInput in = reverb_picture_input(21, kArea, params, 120.0, false, 1.0f);
  EXPECT_FALSE(space_cache_head(21).found);
  // Rebuilds are compared with this starting count, so earlier ones don't matter.
  const std::uint64_t start = space_cache_rebuilds();
  Recording built;
  reverb_view(in, built.painter);
  reverb_view(in, built.painter);
  EXPECT_EQ(space_cache_rebuilds(), start + 1);
  // Both calls paint the fill although only the first builds it; the second draws from the cache.
  ASSERT_EQ(built.recorder.of_kind(DrawKind::Mesh).size(), 2u);
  const SpaceCacheHead head = space_cache_head(21);
  ASSERT_TRUE(head.found);
  EXPECT_NEAR(head.first.x, 1.799, 5e-4);
  EXPECT_NEAR(head.first.y, 1.376, 5e-4);
  EXPECT_NEAR(head.second_x, 0.02, 1e-7);

  // One row per pulse. Ripple and marker are judged separately: a NaN phase or movement removes
  // only the ripple, a NaN level only the marker. Movement 0.01 still counts as rest and 0.02 does
  // not.
  struct Pulse {
    const char* what;
    float movement;
    float phase;
    float level;
    std::size_t ripples;
    bool marker;
  } pulses[] = {
      {"still: no ripple", 0.01f, 0.25f, -30.0f, 0, true},
      {"moving: a dashed copy of the tail", 0.02f, 0.25f, -30.0f, 40, true},
      {"below -59 dB: no marker", 0.5f, 0.0f, -59.0f, 40, false},
      {"NaN phase: no ripple", 0.5f, std::numeric_limits<float>::quiet_NaN(), -30.0f, 0, true},
      {"NaN level: no marker", 0.5f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 40, false},
      {"NaN movement: nothing moves", std::numeric_limits<float>::quiet_NaN(), 0.5f, -30.0f, 0, true},
  };
  const Rect& plot = in.plot;
  for (const Pulse& c : pulses) {
    SCOPED_TRACE(c.what);
    Recording r;
    draw_space_pulse(21, c.movement, c.phase, r.painter, c.level, plot);
    EXPECT_EQ(r.recorder.of_kind(DrawKind::Path).size(), c.ripples);
    const std::vector<const DrawOp*> circles = r.recorder.of_kind(DrawKind::Circle);
    // The marker is two circles, a dark disc and then a ring. The count is asserted because both
    // are indexed below.
    ASSERT_EQ(circles.size(), c.marker ? 2u : 0u);
    for (const DrawOp& op : r.recorder.ops()) {
      for (Vec2 q : op.points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
    }
    if (c.marker) {
      EXPECT_EQ(circles[0]->points[0].y, (plot.top + plot.bottom) * 0.5f);  // -30 dB: half way
      EXPECT_EQ(circles[0]->fill, Rgba::hex(0x0d0e10));
      EXPECT_EQ(circles[1]->stroke.width, 2.0f);
    }
  }
  // The ripple's offsets: 3 x movement x sin(2 pi phase + k 0.45) below the tail.
  Recording r;
  // A level of -70 dB leaves out the marker. Full movement at phase 0.25 puts the first offset at
  // the sine's crest: 3 points, then 3 x sin(pi / 2 + 0.45), about 2.70.
  draw_space_pulse(21, 1.0f, 0.25f, r.painter, -70.0f, plot);
  const std::vector<const DrawOp*> ripple = r.recorder.of_kind(DrawKind::Path);
  ASSERT_FALSE(ripple.empty());
  // The still tail is worked out afresh for comparison. The first dash starts at point 11, just
  // after the peak at point 10.
  const std::vector<Vec2> low = reverb_envelope_points(in, in.low_decay_s);
  EXPECT_NEAR(ripple[0]->points[0].y - low[11].y, 3.0f * std::sin(0.5f * 3.14159265f), 1e-4);
  EXPECT_NEAR(ripple[0]->points[1].y - low[12].y, 3.0f * std::sin(0.5f * 3.14159265f + 0.45f), 1e-4);
  EXPECT_EQ(ripple[0]->stroke.colour, Rgba::premultiplied(89, 89, 89, 89));

  // A delay entry (no points) is never animated.
  Recording none;
  // Movement 1 and a level of -10 dB would give key 21 both ripple and marker, so the empty
  // recording depends on the key alone.
  draw_space_pulse(404, 1.0f, 0.25f, none.painter, -10.0f, plot);
  EXPECT_TRUE(none.recorder.ops().empty());
}

TEST(ReverbPicker, ListsTheAlgorithmsWithClassicLast) {
  const std::vector<std::string_view> labels = reverb_algo_choices(kReverbPickerAlgos);
  const std::vector<std::string_view> want = {"Plate", "Hall", "Room", "Chamber", "Space", "Classic"};
  EXPECT_EQ(labels, want);
  // Pairs of algorithm value and picker position. Classic has value 0 but sits last, at 5, so the
  // others move down by one: Hall is value 2 at position 1.
  const int segments[][2] = {{0, 5}, {1, 0}, {2, 1}, {5, 4}};
  for (const auto& s : segments) EXPECT_EQ(reverb_picker_segment(s[0]), s[1]) << s[0];
}

TEST(NiceValue, TheDisplaySteps) {
  // Values round up to the next step, and a value already on a step stays: 0.5 is kept, 0.51
  // becomes 0.75. Results are held between 0.5 and 120, even for 1e9.
  const double cases[][2] = {{0.1, 0.5}, {0.5, 0.5}, {0.51, 0.75}, {2.089, 2.5}, {7, 8}, {100, 100}, {101, 120}, {1e9, 120}};
  for (const auto& c : cases) EXPECT_EQ(nice_value(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace brovane::reverb_view_test
