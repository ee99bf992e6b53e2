// The LFO picture: the three sweeps against their formulas (point forms) and their run
// forms against the scalar twins, the value axis, the curve sampler, the shapes of the
// picture and its per-thread cache.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/devices/modulation/lfo_sweeps.hpp"
#include "panels/devices/modulation/curve_sample_points.hpp"
#include "panels/devices/modulation/lfo_shape_view.hpp"
#include "panels/devices/modulation/lfo_wave_mesh.hpp"

namespace brovane::lfo_picture_test {
namespace {

// Checks the LFO drawing chain from the numbers up: sweep functions give a value per phase, a
// value axis turns it into a y, the sampler strings such points together, and the shape list is
// tessellated into a mesh. Expected values are worked out by hand in tables, while the run forms
// are also held to the bits of their scalar twins. NaN and infinity go through most stages,
// because one such value would spoil a whole mesh. The cache test depends on its order of calls,
// since each step relies on the entries left by the one before.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(LfoSweeps, PointFormsFollowTheFormulas) {
  // The third value delays the right channel: with 0.25, channel 1 at phase 0 reads the sweep at
  // 0.25, where the cosine is zero and the centre of 800 Hz comes out. Depth 0.7 scales a reach of
  // 2.5 octaves to 1.75 either way.
  const PhaserSweep defaults{800.0f, 0.7f, 0.25f};
  const PhaserSweep flat{800.0f, 0.0f, 0.0f};
  const PhaserSweep full{1000.0f, 1.0f, 0.0f};
  const FlangerSweep plain{2.5f, 0.8f, 0.0f, false};
  const FlangerSweep bottom{2.5f, 1.0f, 0.0f, false};
  const FlangerSweep zero{2.5f, 0.8f, 0.0f, true};
  struct Case {
    const char* what;
    float got;
    float want;
  } cases[] = {
      {"phaser defaults, left at phase 0", phaser_sweep(defaults, 0.0f, 0), 800.0f * std::exp2(-1.75f)},
      {"phaser defaults, left at 0.5", phaser_sweep(defaults, 0.5f, 0), 800.0f * std::exp2(1.75f)},
      {"phaser defaults, right a quarter later", phaser_sweep(defaults, 0.0f, 1), 800.0f},
      {"phaser without depth", phaser_sweep(flat, 0.37f, 0), 800.0f},
      {"phaser depth 1, lowest at 0", phaser_sweep(full, 0.0f, 0), 1000.0f / std::exp2(2.5f)},
      {"phaser depth 1, highest at 0.5", phaser_sweep(full, 0.5f, 1), 1000.0f * std::exp2(2.5f)},
      {"phaser phase -1 reads as 0", phaser_sweep(full, -1.0f, 0), 1000.0f / std::exp2(2.5f)},
      {"flanger defaults at 0", flanger_sweep(plain, 0.0f, 0), 2.5f},
      {"flanger defaults at 0.5", flanger_sweep(plain, 0.5f, 0), 0.5f},
      {"flanger depth 1 bottoms at 0.02 ms", flanger_sweep(bottom, 0.5f, 0), 0.02f},
      {"through zero at 0", flanger_sweep(zero, 0.0f, 0), -2.0f},
      {"through zero at 0.25", flanger_sweep(zero, 0.25f, 0), 0.0f},
      {"through zero at 0.75", flanger_sweep(zero, 0.75f, 0), 0.0f},
      {"through zero at 0.5", flanger_sweep(zero, 0.5f, 0), 2.0f},
      {"tremolo mix 0", tremolo_gain({0, 0.0f, 1.0f, 0.0f}, 0.3f, 0).gain, 1.0f},
      {"tremolo defaults at 0", tremolo_gain({0, 1.0f, 0.6f, 0.0f}, 0.0f, 0).gain, 0.4f},
      {"tremolo defaults at 0.5", tremolo_gain({0, 1.0f, 0.6f, 0.0f}, 0.5f, 0).gain, 1.0f},
      {"triangle starts low", tremolo_gain({1, 1.0f, 1.0f, 0.0f}, 0.0f, 0).gain, 0.0f},
      {"square first half", tremolo_gain({2, 1.0f, 1.0f, 0.0f}, 0.25f, 0).gain, 1.0f},
      {"square second half", tremolo_gain({2, 1.0f, 1.0f, 0.0f}, 0.75f, 0).gain, 0.0f},
      {"saw falls", tremolo_gain({3, 1.0f, 1.0f, 0.0f}, 0.75f, 0).gain, 0.25f},
      {"an unknown shape is the sine", tremolo_gain({9, 1.0f, 1.0f, 0.0f}, 0.0f, 0).gain, 0.0f},
      {"right channel half a cycle on", tremolo_gain({2, 1.0f, 1.0f, 0.5f}, 0.25f, 1).gain, 0.0f},
      {"dry floor", tremolo_gain({0, 0.25f, 1.0f, 0.0f}, 0.0f, 0).floor, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tolerance is absolute up to 1 and relative above it. The 5657 Hz peak may be off by
    // about 0.057, which float rounding needs, while a gain of 0.4 must agree within 1e-5.
    EXPECT_NEAR(c.got, c.want, 1e-5f * std::max(1.0f, std::fabs(c.want)));
  }
  // No depth setting takes the plain flanger below its floor.
  for (float depth : {0.0f, 0.5f, 1.0f}) {
    // Depth 1 is the critical setting: at phase 0.5 the delay of 0.3 ms would shrink to 0, so the
    // result there comes from the 0.02 ms floor.
    for (float p = 0.0f; p < 1.0f; p += 0.05f) EXPECT_GE(flanger_sweep({0.3f, depth, 0.0f, false}, p, 0), 0.02f);
  }
}

TEST(LfoSweeps, FractionOfAnyPhase) {
  // The case -1e-9 matters because p - floor(p) rounds to exactly 1.0f in float, outside the
  // half-open range. At 3e7 floats are whole numbers, so the fraction is 0. Phases that are not
  // finite read as 0.
  const float cases[][2] = {{0.25f, 0.25f}, {1.25f, 0.25f}, {-0.25f, 0.75f}, {-1.0f, 0.0f}, {-1e-9f, 0.0f},
                            {3e7f, 0.0f},   {kNaN, 0.0f},   {kInf, 0.0f},   {-kInf, 0.0f}};
  for (const auto& c : cases) {
    const float f = sweep_fraction(c[0]);
    EXPECT_GE(f, 0.0f) << c[0];
    EXPECT_LT(f, 1.0f) << c[0];
    EXPECT_NEAR(f, c[1], 1e-6f) << c[0];
  }
}

// The run forms give their scalar twins' bits, and the point forms within a few units
// in the last place, over phases that cover both cycles, negatives, a partial group and
// phases that are not finite.
TEST(LfoSweeps, RunFormsMatchTheirTwinsAndThePointForms) {
  std::vector<float> phases;
  // Steps of 0.05 run from about -0.9987 to 2.0013. The small offset keeps the ramp off whole and
  // half cycles, where the square and the saw jump; 0.5 itself is added by hand below.
  for (int i = 0; i < 61; ++i) phases.push_back(-1.0f + 3.0f * static_cast<float>(i) / 60.0f + 0.0013f);
  phases.insert(phases.end(), {kNaN, kInf, 0.5f});  // 64 + the partial group below
  phases.push_back(0.999f);
  // 61 ramp values, three special ones and 0.999 make 65, so a run that works in groups of 2, 4, 8
  // or 16 is left with one value at the end.
  const std::size_t n = phases.size();
  // The callers bind the sweep settings inside variadic lambdas, so one body serves sweeps of
  // different types. Run and twin take phases, channel, output and count; the point form takes one
  // phase and a channel.
  auto check = [&](const char* what, auto run, auto twin, auto point, float tolerance) {
    SCOPED_TRACE(what);
    for (int channel : {0, 1}) {
      std::vector<float> a(n), b(n);
      run(phases.data(), channel, a.data(), n);
      twin(phases.data(), channel, b.data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        // Comparing bits also tells 0 from -0 and lets equal NaN patterns match, neither of which
        // a float comparison does.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << i;
        const float want = point(phases[i], channel);
        // EXPECT_NEAR fails on NaN, so this also demands a finite result for the NaN and infinite
        // phases in the list.
        EXPECT_NEAR(a[i], want, tolerance * std::max(1.0f, std::fabs(want))) << i;
      }
    }
  };
  const PhaserSweep ph{800.0f, 0.7f, 0.25f};
  check(
      "phaser", [&](auto... a) { phaser_sweep_run(ph, a...); }, [&](auto... a) { phaser_sweep_run_scalar(ph, a...); },
      [&](float p, int c) { return phaser_sweep(ph, p, c); }, 2e-5f);
  // Through zero uses a different formula, from -2 to 2 ms with these settings, and has no 0.02 ms
  // floor, so both modes need their own pass.
  for (bool tz : {false, true}) {
    const FlangerSweep fl{2.5f, 0.8f, 0.125f, tz};
    check(
        tz ? "flanger through zero" : "flanger", [&](auto... a) { flanger_sweep_run(fl, a...); },
        [&](auto... a) { flanger_sweep_run_scalar(fl, a...); }, [&](float p, int c) { return flanger_sweep(fl, p, c); },
        1e-6f);
  }
  // The run form writes one float per phase, which is compared with the gain member; the floor
  // member is covered by the point form's table.
  for (int shape : {0, 1, 2, 3}) {
    const TremoloSweep tr{shape, 0.8f, 0.6f, 0.25f};
    check(
        "tremolo", [&](auto... a) { tremolo_gain_run(tr, a...); }, [&](auto... a) { tremolo_gain_run_scalar(tr, a...); },
        [&](float p, int c) { return tremolo_gain(tr, p, c).gain; }, 2e-6f);
  }
}

TEST(ValueAxis, PlacesValuesOnTheEdges) {
  // The axis is upside down in screen terms: the maximum sits at y 100 and the minimum at 300. A
  // value of 1 on 0..2 is half way, 300 - 0.5 * 200 = 200.
  const ValueAxis lin{false, 0.0f, 2.0f};
  const ValueAxis log{true, 1e-6f, 1.0f};
  const ValueAxis hz{true, 50.0f, 16000.0f};
  struct Case {
    const char* what;
    ValueAxis axis;
    float v;
    float y;  // on a 100..300 axis
  } cases[] = {
      {"middle", lin, 1.0f, 200.0f},
      {"below the minimum", lin, -5.0f, 300.0f},
      {"above the maximum", lin, 5.0f, 100.0f},
      {"NaN on the bottom", lin, kNaN, 300.0f},
      {"infinity on the bottom", lin, kInf, 300.0f},
      {"minus infinity on the bottom", lin, -kInf, 300.0f},
      {"log: 1e-9 counts as 1e-6", log, 1e-9f, 300.0f},
      {"log: 0 counts as 1e-6", log, 0.0f, 300.0f},
      {"log: 1e-3 halfway", log, 1e-3f, 200.0f},
      {"log: Hz maximum", hz, 16000.0f, 100.0f},
      {"log: NaN on the bottom", hz, kNaN, 300.0f},
      {"no span", ValueAxis{false, 1.0f, 1.0f}, 1.0f, 300.0f},
      {"log axis from 0", ValueAxis{true, 0.0f, 1.0f}, 0.5f, 300.0f},
  };
  // Finite values outside the range are held at the nearer edge, but infinity goes to the bottom
  // with NaN instead of the top. An axis without a span, or a log axis starting at 0, has no
  // usable scale and also gives the bottom.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(value_axis_y(c.axis, 100.0f, 300.0f, c.v), c.y, 1e-3f);
    float y = 0.0f, twin = 0.0f;
    // A run of one value must agree with the point form within the tolerance and with its scalar
    // twin to the bit.
    value_axis_y_run(c.axis, 100.0f, 300.0f, &c.v, &y, 1);
    value_axis_y_run_scalar(c.axis, 100.0f, 300.0f, &c.v, &twin, 1);
    EXPECT_NEAR(y, c.y, 1e-3f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(twin));
  }
}

// Stands in for a curve: the value is the argument plus the extra number, so each expected point
// can be worked out by hand.
void linear_fill(const float* args, int extra, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = args[i] + static_cast<float>(extra);
}

TEST(CurveSamplePoints, SpansTheRangeIndexByIndex) {
  const ValueAxis axis{false, 0.0f, 4.0f};
  // Both end indices are included, so 0 to 8 gives nine points. They lie 80 / 8 = 10 apart in x;
  // the values run from 1 to 3, which puts y between 30 and 10.
  const auto pts = curve_sample_points(CurveSpan{0, 8, 8, 10.0f, 90.0f, 0.0f, 40.0f, 2.0f}, 1, linear_fill, axis);
  ASSERT_EQ(pts.size(), 9u);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    EXPECT_FLOAT_EQ(pts[i].x, 10.0f + 10.0f * static_cast<float>(i));
    // value = 2 i / 8 + 1 on 0..4 over 40 points of height.
    EXPECT_NEAR(pts[i].y, 40.0f - 10.0f * (0.25f * static_cast<float>(i) + 1.0f), 1e-4f);
  }
  // A range part way: the indices keep their places.
  const auto part = curve_sample_points(CurveSpan{4, 5, 8, 10.0f, 90.0f, 0.0f, 40.0f, 2.0f}, 1, linear_fill, axis);
  // Indices 4 and 5 of 8 give two points starting at x = 10 + 4 * 10 = 50, so a partial redraw
  // lines up with the full curve.
  ASSERT_EQ(part.size(), 2u);
  EXPECT_FLOAT_EQ(part[0].x, 50.0f);
  // A first index past the last gives no points, and neither does a segment count of 0, which
  // would otherwise be a divisor.
  EXPECT_TRUE(curve_sample_points(CurveSpan{5, 4, 8, 0, 1, 0, 1, 1}, 0, linear_fill, axis).empty());
  EXPECT_TRUE(curve_sample_points(CurveSpan{0, 8, 0, 0, 1, 0, 1, 1}, 0, linear_fill, axis).empty());
}

LfoWaveInputs wave_inputs(Rect plot, float cycles = 2.0f, Rgba colour = Rgba::hex(0x57b894)) {
  // Static storage keeps the array alive after the return, in case the inputs only refer to it.
  // The values 5 and -1 lie outside the 0..1 axis on purpose, to show grid lines held at the
  // edges.
  static const float grid[] = {0.5f, 5.0f, -1.0f};
  LfoWaveInputs in;
  in.widget_id = 7;
  in.input_hash = 1;
  in.grid = grid;
  in.axis = {false, 0.0f, 1.0f};
  in.plot = plot;
  in.cycles = cycles;
  // Flat curves, 0.25 on the left and 0.75 on the right, make every expected y a constant. The
  // term 0.0f * p[i] leaves a finite argument without effect but turns a NaN or infinite one into
  // NaN.
  in.curve = [](const float* p, int c, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = c == 0 ? 0.25f : 0.75f + 0.0f * p[i];
  };
  in.colour = colour;
  return in;
}

TEST(LfoWaveShapes, GridDividersAndCurves) {
  struct Case {
    float width;
    float cycles;
    std::size_t segments;
    float third_divider;  // x of the third divider's line
  } cases[] = {
      {10.0f, 2.0f, 8, 110.5f},
      {600.0f, 2.0f, 300, 700.5f},
      {600.0f, 1.0f, 300, 1300.5f},
  };
  // Width 600 gives one segment per 2 pt. Width 10 would give 5 by that rule and gets 8 instead,
  // so a narrow plot still shows a curve.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const Rect plot{100.0f, 20.0f, 100.0f + c.width, 120.0f};
    const auto shapes = lfo_wave_shapes(wave_inputs(plot, c.cycles));
    ASSERT_EQ(shapes.size(), 3u + 3u + 3u);
    // Grid: 0.5 in the middle, 5 on the top edge, -1 on the bottom edge.
    EXPECT_FLOAT_EQ(shapes[0].points[0].y, 70.5f);
    EXPECT_FLOAT_EQ(shapes[1].points[0].y, 20.5f);
    EXPECT_FLOAT_EQ(shapes[2].points[0].y, 120.5f);
    // Grid lines stop 1 pt short of both sides, and the extra 0.5 in y centres a 1 pt stroke on a
    // pixel row at scale 1.
    EXPECT_FLOAT_EQ(shapes[0].points[0].x, 101.0f);
    EXPECT_FLOAT_EQ(shapes[0].points[1].x, plot.right - 1.0f);
    // Dividers from 6 above the plot to its bottom; the middle one brighter.
    EXPECT_FLOAT_EQ(shapes[3].points[0].x, 100.5f);
    EXPECT_FLOAT_EQ(shapes[4].points[0].x, std::round(100.0f + c.width / c.cycles) + 0.5f);
    // Dividers stand at 0, 1 and 2 cycles whatever the plot shows. With one cycle across 600 pt
    // the third lands at 100 + 1200 + 0.5, beyond the right edge of 700.
    EXPECT_FLOAT_EQ(shapes[5].points[0].x, c.third_divider);
    EXPECT_FLOAT_EQ(shapes[3].points[0].y, 14.0f);
    EXPECT_EQ(shapes[4].stroke.colour, Rgba::hex(0x25282d));
    EXPECT_EQ(shapes[5].stroke.colour, Rgba::hex(0x1a1c20));
    // Right curve, fill, main curve: N + 1 points from edge to edge.
    const auto& right = shapes[6];
    const auto& fill = shapes[7];
    const auto& main = shapes[8];
    ASSERT_EQ(right.points.size(), c.segments + 1);
    ASSERT_EQ(main.points.size(), c.segments + 1);
    // Each segment has its own quad of four vertices and two triangles, so neighbours share no
    // vertices.
    EXPECT_EQ(fill.vertices.size(), 4 * c.segments);
    EXPECT_EQ(fill.indices.size(), 6 * c.segments);
    EXPECT_FLOAT_EQ(main.points.front().x, plot.left);
    EXPECT_FLOAT_EQ(main.points.back().x, plot.right);
    // On the 100 pt high plot 0.25 gives 120 - 25 = 95, and 0.75 gives 45 for the right curve.
    EXPECT_FLOAT_EQ(main.points[3].y, 95.0f);
    EXPECT_FLOAT_EQ(right.points[3].y, 45.0f);
    EXPECT_EQ(right.stroke.width, 1.5f);
    EXPECT_EQ(right.stroke.colour, Rgba::premultiplied(0x47, 0xa1, 0xb4, 0xe5));
    EXPECT_EQ(main.stroke.width, 2.0f);
    // The fill runs from the curve (accent at 40) to the bottom (at 5).
    EXPECT_EQ(fill.vertices[0].colour, Rgba::from_straight(0x57, 0xb8, 0x94, 40));
    EXPECT_EQ(fill.vertices[2].colour, Rgba::from_straight(0x57, 0xb8, 0x94, 5));
    EXPECT_FLOAT_EQ(fill.vertices[2].pos.y, plot.bottom);
  }
}

TEST(LfoWaveShapes, TransparentColourAndDegeneratePlots) {
  const auto clear = lfo_wave_shapes(wave_inputs({0, 0, 100, 50}, 2.0f, Rgba::transparent()));
  // A transparent colour keeps all nine entries, so the indices hold. The main stroke gets width 0
  // and the fill turns transparent; the right curve has its own colour and is unaffected.
  ASSERT_EQ(clear.size(), 9u);
  EXPECT_EQ(clear[8].stroke.width, 0.0f);
  EXPECT_EQ(clear[7].vertices[0].colour, Rgba::transparent());
  EXPECT_EQ(clear[6].stroke.width, 1.5f);
  // No width, no height, reversed edges and a NaN edge: each must give an empty list, not shapes
  // with unusable coordinates.
  for (Rect plot : {Rect{10, 10, 10, 50}, Rect{10, 10, 50, 10}, Rect{50, 10, 10, 50}, Rect{0, 0, kNaN, 10}}) {
    EXPECT_TRUE(lfo_wave_shapes(wave_inputs(plot)).empty());
  }
}

// The mesh's fringe is one physical pixel: the same shapes at twice the scale have the
// outer vertices half as far from the line.
TEST(LfoWaveShapes, TessellationFollowsThePixelScale) {
  const auto shapes = lfo_wave_shapes(wave_inputs({0, 0, 100, 50}));
  const StrokeMesh one = lfo_wave_tessellate(shapes, 1.0f);
  const StrokeMesh two = lfo_wave_tessellate(shapes, 2.0f);
  // The first grid line, 1 pt: a centre line with a 1 pt fringe at scale 1, a 0.5 pt
  // core with a 0.5 pt fringe at scale 2; the vertices start with the outer fringe.
  EXPECT_NEAR(std::fabs(one.vertices[1].pos.y - one.vertices[0].pos.y), 1.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(two.vertices[1].pos.y - two.vertices[0].pos.y), 0.5f, 1e-5f);
  EXPECT_NE(one.vertices.size(), two.vertices.size());
  for (const auto& v : one.vertices) EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
  for (std::uint32_t i : one.indices) EXPECT_LT(i, one.vertices.size());
}

TEST(LfoWaveCache, BuildsOncePerKeyAndEmptiesPastItsLimit) {
  Painter none;
  LfoWaveInputs in = wave_inputs({0, 0, 200, 80});
  in.widget_id = 1000;
  // The return value says whether a mesh was built: true for a new id or a changed hash, false
  // when the held mesh is reused.
  EXPECT_TRUE(lfo_wave_mesh(none, in));
  EXPECT_FALSE(lfo_wave_mesh(none, in));  // the same id and hash in one frame
  in.input_hash = 2;
  EXPECT_TRUE(lfo_wave_mesh(none, in));
  // The pixel scale is part of the view's key.
  const double values[] = {1.0, 2.0};
  EXPECT_NE(lfo_view_key(values, {0, 0, 10, 10}, false, 1.0f), lfo_view_key(values, {0, 0, 10, 10}, false, 2.0f));
  EXPECT_NE(lfo_view_key(values, {0, 0, 10, 10}, false, 1.0f), lfo_view_key(values, {0, 0, 10, 10}, true, 1.0f));
  EXPECT_NE(lfo_view_key(values, {0, 0, 10, 10}, false, 1.0f), lfo_view_key(values, {0, 0, 10, 11}, false, 1.0f));

  // Filling by size instead of by a fixed count allows for entries that earlier tests left on this
  // thread. Ids from 2001 up cannot meet 1000, which has to stay held for the next step.
  for (std::uint64_t id = 1; lfo_wave_cache_size() < kLfoWaveCacheLimit; ++id) {
    in.widget_id = 2000 + id;
    lfo_wave_mesh(none, in);
  }
  EXPECT_EQ(lfo_wave_cache_size(), kLfoWaveCacheLimit);
  in.widget_id = 1000;  // held: replaced in place
  in.input_hash = 3;
  EXPECT_TRUE(lfo_wave_mesh(none, in));
  EXPECT_EQ(lfo_wave_cache_size(), kLfoWaveCacheLimit);
  in.widget_id = 99999;  // the 97th id
  EXPECT_TRUE(lfo_wave_mesh(none, in));
  // A new id on a full cache drops what is held before it is stored, so the size is 1, neither 97
  // nor 0.
  EXPECT_EQ(lfo_wave_cache_size(), 1u);
}

// The result is optional: finite phases wrap into one cycle, so -0.25 becomes 0.75, and NaN or
// infinity gives no marker.
TEST(LfoMarkers, PhaseFromTheTap) {
  EXPECT_NEAR(*lfo_marker_phase(0.3f), 0.3f, 1e-6f);
  EXPECT_NEAR(*lfo_marker_phase(-0.25f), 0.75f, 1e-6f);
  EXPECT_NEAR(*lfo_marker_phase(2.5f), 0.5f, 1e-6f);
  EXPECT_FALSE(lfo_marker_phase(kNaN));
  EXPECT_FALSE(lfo_marker_phase(kInf));
}

}  // namespace
}  // namespace brovane::lfo_picture_test
