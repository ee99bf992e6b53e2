// The equalizer's graph: evaluation points and responses, the gain grid, band curves and
// totals, bypassed and split bands, the readout card, and every size without a NaN.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <functional>

#include "eq_panel_fixture.hpp"
#include "panels/devices/eq/eq_graph_paint.hpp"
#include "panels/devices/eq/eq_response_points.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {
namespace {

using testing::EqBandSetup;
using testing::EqBench;
using testing::strokes;

// Reads the graph back from the recorded drawing operations. Curves are picked out by stroke width
// and colour, and their points are compared with the map or with the response functions called
// directly. Some tests skip the panel and call the evaluation or paint functions on a map of their
// own. The tap supplies live offsets per band, so dynamic bands can be checked without running
// audio. Amber is the colour of band index 0, the light tone marks the total and grey marks a
// bypassed band.
constexpr Rgba kAmber = Rgba::hex(0xe3a545);
constexpr Rgba kTotal = Rgba::hex(0xf4f1ea);
constexpr Rgba kGrey = Rgba::hex(0x6e757f);

// The y of a polyline at the point nearest to x.
float y_near(const DrawOp& op, float x) {
  // The nearest point is taken without interpolation, so callers allow half a point of error. The
  // polyline must not be empty, because front is read before the loop.
  const Vec2* best = &op.points.front();
  for (const Vec2& p : op.points) {
    if (std::fabs(p.x - x) < std::fabs(best->x - x)) best = &p;
  }
  return best->y;
}

// There is a point for every 2 units of width plus the last one: 600 / 2 + 1 = 301 and 1016 / 2 +
// 1 = 509. The count never falls below 33 in these cases, though 40 would give 21 and 0 would give
// 1.
TEST(EqGraph, EvaluationPointsFollowTheWidth) {
  const struct {
    float width;
    std::size_t points;
  } cases[] = {{600.0f, 301}, {40.0f, 33}, {1016.0f, 509}, {0.0f, 33}};
  for (const auto& c : cases) {
    EqEvalPoints pts;
    eq_eval_points(EqGraphMap({10.0f, 0.0f, 10.0f + c.width, 300.0f}, 12.0f), 48000.0, pts);
    EXPECT_EQ(pts.x.size(), c.points) << c.width;
    EXPECT_FLOAT_EQ(pts.x.front(), 10.0f);
    // The last point must meet the right edge, or the curve would stop short of it.
    EXPECT_FLOAT_EQ(pts.x.back(), 10.0f + c.width);
  }
}

TEST(EqGraph, ResponseAtEveryPointIsTheEnginesResponse) {
  EqEvalPoints pts;
  eq_eval_points(EqGraphMap({0.0f, 0.0f, 1016.0f, 505.0f}, 12.0f), 44100.0, pts);
  const struct {
    EqBandType type;
    double gain;
    double slope;
  } bands[] = {{EqBandType::Bell, 6.0, 12.0},     {EqBandType::LowShelf, -4.0, 12.0},
               {EqBandType::HighShelf, 3.0, 12.0}, {EqBandType::LowCut, 0.0, 18.0},
               {EqBandType::HighCut, 0.0, 96.0},   {EqBandType::Notch, 0.0, 12.0},
               {EqBandType::BandPass, 0.0, 12.0},  {EqBandType::Tilt, 5.0, 12.0}};
  for (const auto& b : bands) {
    EqBand band;
    band.type = b.type;
    band.freq = 700.0;
    band.q = 1.3;
    band.slope = b.slope;
    EqBandFilter filter;
    // The return value is the number of sections written into the array, and the filter is not
    // complete until count holds it.
    filter.count = eq_band_filter(band, 44100.0, b.gain, filter.sections.data());
    std::vector<double> got(pts.t.size());
    eq_band_response(filter, pts.t, got);
    for (std::size_t i = 0; i < got.size(); ++i) {
      // The comparison is exact: evaluating all points in one call must give the same doubles as
      // evaluating them one by one.
      ASSERT_EQ(got[i], eq_response_at(filter, pts.t[i])) << static_cast<int>(b.type) << " at " << i;
    }
  }
  EqBandFilter empty;
  // The buffer starts at 7, so a filter without sections has to write 0 dB into it. Leaving the
  // buffer alone would fail.
  std::vector<double> flat(pts.t.size(), 7.0);
  eq_band_response(empty, pts.t, flat);
  for (double d : flat) EXPECT_EQ(d, 0.0);
}

// Curves are kept between frames: after every change the band's outline and its live
// curve are those a first frame at the new settings draws.
TEST(EqGraph, KeptCurvesFollowEveryChange) {
  struct Want {
    EqBand still;  // band 0, static
    EqBand moving;  // band 1, dynamic; its live curve is drawn at gain + offset
    double offset = -2.0;
    double scale = 1.0;
    double rate = 48000.0;
  } want;
  want.still.type = EqBandType::Bell;
  want.still.freq = 1000.0;
  want.still.gain = 6.0;
  want.moving.freq = 4000.0;
  want.moving.gain = 3.0;
  want.moving.q = 2.0;

  EqBench b;
  // Copies a wanted band into the editor's parameters. It leaves offset, scale and rate alone, so
  // the steps set those elsewhere.
  auto write = [&](std::size_t i, const EqBand& band, double dyn_range) {
    EqBandSetup s{band.type, band.freq, band.gain, band.q};
    s.slope = band.slope;
    s.dyn_range = dyn_range;
    b.set_band(i, s);
  };
  write(0, want.still, 0.0);
  write(1, want.moving, -6.0);
  std::vector<float> readouts(25, 0.0f);
  // The slot index is the band index, so this is the live offset of band 1.
  readouts[1] = static_cast<float>(want.offset);
  b.make_tap(0, 2, {}, readouts);

  // Builds the expected curve from nothing at the current map and rate, with the functions the
  // graph's parts are made of. A curve kept from older settings cannot match it.
  auto curve = [&](const EqBand& band, double gain) {
    const EqGraphMap map = b.map();
    const double fs = eq_curve_rate(want.rate);
    EqEvalPoints pts;
    eq_eval_points(map, fs, pts);
    EqBandFilter filter;
    filter.count = eq_band_filter(band, fs, gain, filter.sections.data());
    std::vector<double> db(pts.t.size());
    eq_band_response(filter, pts.t, db);
    std::vector<Vec2> out;
    eq_curve_points(map, pts.x, db, out);
    return out;
  };
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    // One frame is enough for a change to appear, so a curve that lags by a frame fails.
    b.frame();
    // The scale applies to types that take a gain. Once band 0 becomes a low cut, the expected
    // gain is 0 whatever the scale is.
    const double still_gain = eq_type_takes_gain(want.still.type) ? want.still.gain * want.scale : 0.0;
    const auto still = strokes(b.painted(), 1.0f, at_alpha(kAmber, 140));
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0]->points, curve(want.still, still_gain));
    const auto live = strokes(b.painted(), 1.6f, Rgba::hex(0x57b894));
    ASSERT_EQ(live.size(), 1u);
    // The offset is added after scaling. At first this is 3 x 1 - 2 = 1 dB, and with the scale at
    // 0.5 it is 1.5 - 2 = -0.5 dB.
    EXPECT_EQ(live[0]->points, curve(want.moving, want.moving.gain * want.scale + want.offset));
  };
  const struct {
    const char* name;
    std::function<void()> change;
  } steps[] = {
      {"first frames", [&] { b.frame(); }},
      {"gain", [&] { want.still.gain = -3.0; }},
      {"frequency", [&] { want.still.freq = 250.0; }},
      {"q", [&] { want.still.q = 4.0; }},
      {"scale", [&] { want.scale = 0.5; b.editor.set_value("scale", 0.5); }},
      {"offset", [&] { want.offset = -4.5; }},
      {"offset back", [&] { want.offset = -2.0; }},
      {"eight sections", [&] { want.still.type = EqBandType::LowCut; want.still.slope = 96.0; }},
      {"two sections", [&] { want.still.slope = 24.0; }},
      {"range", [&] { b.eq().range_db = 6.0f; }},
      {"rate", [&] { want.rate = 96000.0; b.sample_rate = want.rate; }},
      {"size", [&] { b.panel = {0.0f, 0.0f, 800.0f, 500.0f}; }},
  };
  // The steps add up, so each starts from the settings the previous ones left. Going from eight
  // sections to two checks that no old section stays in use, and returning the offset to -2 checks
  // that the curve for -4.5 is dropped.
  for (const auto& step : steps) {
    step.change();
    write(0, want.still, 0.0);
    // The offsets used, -2 and -4.5, are exact as floats, so the narrowing does not disturb the
    // exact comparison of the points.
    b.tap->set_level(1, static_cast<float>(want.offset));
    check(step.name);
  }
}

TEST(EqGraph, GainGridLinesAndNumbersByRange) {
  const struct {
    float range;
    // At 12 dB there are more lines than numbers: eight weak lines, but four numbers besides 0. At
    // 30 dB the six lines match the six numbers.
    std::size_t lines;  // weak lines (0 dB drawn apart)
    std::vector<std::string> numbers;
  } cases[] = {
      {12.0f, 8, {"-12", "-6", "0", "+6", "+12"}},
      {30.0f, 6, {"-30", "-20", "-10", "0", "+10", "+20", "+30"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    EqBench b;
    b.eq().range_db = c.range;
    b.frames(2);
    const EqGraphMap map = b.map();
    std::size_t weak = 0;
    for (const DrawOp* op : b.painted().of_kind(DrawKind::Path)) {
      // Two points with the same y that start at the left edge single out the horizontal lines.
      // The vertical frequency lines fail this test.
      if (op->stroke.colour == Rgba::hex(0x1a1c20) && op->points.size() == 2 && op->points[0].y == op->points[1].y &&
          op->points[0].x == map.rect.left) {
        ++weak;
      }
    }
    EXPECT_EQ(weak, c.lines);
    for (const std::string& n : c.numbers) {
      const auto t = b.painted().texts(n);
      ASSERT_EQ(t.size(), 1u) << n;
      EXPECT_EQ(t[0]->font_size, 8.5f);
    }
    // The top number sits 6.5 points above its line, inside the graph.
    const std::string top = eq_grid_label(c.range);
    // The half point puts the line at the centre of a pixel row, and the label's distance is
    // measured from there.
    const float line = std::round(map.y_of(c.range)) + 0.5f;
    const auto t = b.painted().texts(top);
    ASSERT_EQ(t.size(), 1u);
    // The middle of the text box is compared, which does not depend on the height of the font.
    EXPECT_NEAR((t[0]->rect.top + t[0]->rect.bottom) / 2.0f, line - 6.5f, 0.01f);
    EXPECT_GT(t[0]->rect.top, map.rect.top);
  }
}

TEST(EqGraph, BellCurveAndTotalPassThroughItsGain) {
  EqBench b;
  b.set_band(0, {EqBandType::Bell, 1000.0, 6.0, 1.0});
  b.frames(2);
  const EqGraphMap map = b.map();
  const float x = map.x_of(1000.0);
  const float want = map.y_of(6.0);
  // 6 dB is half of the 12 dB range, so the curve's peak lies half of 235.5 points, 117.75, above
  // the 0 dB line at 290.5.
  EXPECT_NEAR(want, 290.5f - 117.75f, 1e-3f);
  const auto band = strokes(b.painted(), 1.0f, at_alpha(kAmber, 140));
  ASSERT_EQ(band.size(), 1u);
  EXPECT_NEAR(y_near(*band[0], x), want, 0.5f);
  // The full panel's graph is 1016 wide, which gives 1016 / 2 + 1 points.
  EXPECT_EQ(band[0]->points.size(), 509u);
  const auto total = strokes(b.painted(), 2.0f, kTotal);
  ASSERT_EQ(total.size(), 1u);
  // With a single band the total has to follow that band's curve.
  EXPECT_NEAR(y_near(*total[0], x), want, 0.5f);
  // The channel labels belong to a split total and the hint to an empty graph, so neither may show
  // with one stereo band.
  EXPECT_TRUE(b.painted().texts("LEFT \u00b7 MID").empty());
  EXPECT_TRUE(b.painted().texts("Double-click to add a band").empty());
  EqBench empty;
  empty.frames(2);
  EXPECT_EQ(empty.count("Double-click to add a band"), 1u);
}

TEST(EqGraph, ScaleZeroFlattensOnlyTheGainTypes) {
  EqBench b;
  b.editor.set_value("scale", 0.0);
  b.set_band(0, {EqBandType::Bell, 1000.0, 9.0, 1.0});
  b.set_band(1, {EqBandType::LowCut, 200.0, 0.0, 0.7});
  b.frames(2);
  const EqGraphMap map = b.map();
  const auto bell = strokes(b.painted(), 1.0f, at_alpha(kAmber, 140));
  const auto cut = strokes(b.painted(), 1.0f, at_alpha(Rgba::hex(0x57b894), 140));
  ASSERT_EQ(bell.size(), 1u);
  ASSERT_EQ(cut.size(), 1u);
  // A bell scaled to 0 dB must lie on the centre line at every point, not just at its own
  // frequency.
  for (const Vec2& p : bell[0]->points) EXPECT_NEAR(p.y, map.cy, 1e-3f);
  // The y axis points down, so a larger y means less level. At 30 Hz the 200 Hz low cut must still
  // fall well below the centre.
  EXPECT_GT(y_near(*cut[0], map.x_of(30.0)), map.cy + 50.0f);
  // The handle follows the scaled gain, not the 9 dB stored in the parameter.
  EXPECT_NEAR(b.handle(0).y, map.cy, 1e-3f);
}

TEST(EqGraph, BypassedBandIsOutlinedGreyAndLeftOutOfTheTotal) {
  EqBench b;
  EqBandSetup s{EqBandType::Bell, 1000.0, 6.0, 1.0};
  s.bypass = true;
  b.set_band(0, s);
  b.frames(2);
  const EqGraphMap map = b.map();
  const auto grey = strokes(b.painted(), 1.0f, at_alpha(kGrey, 140));
  ASSERT_EQ(grey.size(), 1u);
  // The grey outline keeps the band's real shape and still peaks at 6 dB.
  EXPECT_NEAR(y_near(*grey[0], map.x_of(1000.0)), map.y_of(6.0), 0.5f);
  for (const DrawOp* op : b.painted().of_kind(DrawKind::Mesh)) {
    // The band's area must not be filled in its grey, which would look like a contribution to the
    // total.
    for (const MeshVertex& v : op->vertices) EXPECT_NE(v.colour, at_alpha(kGrey, 33));
  }
  const auto total = strokes(b.painted(), 2.0f, kTotal);
  ASSERT_EQ(total.size(), 1u);
  // The bypassed band is the only one here, so the total must be flat at 0 dB.
  for (const Vec2& p : total[0]->points) EXPECT_NEAR(p.y, map.cy, 1e-3f);
  bool outline = false, dark = false;
  const Vec2 h = b.handle(0);
  for (const DrawOp* op : b.painted().of_kind(DrawKind::Circle)) {
    // Circles around other centres are skipped. The ring and the dark centre may be separate
    // operations, so the two flags collect over the loop.
    if (op->points.empty() || op->points[0] != h) continue;
    // The ring keeps the band's own amber, so a bypassed band can still be recognised by its
    // handle.
    outline |= op->stroke.width == 1.5f && op->stroke.colour == at_alpha(kAmber, 204);
    dark |= op->fill == Rgba::hex(0x0d0e10) && op->radius == 8.0f;
  }
  EXPECT_TRUE(outline);
  EXPECT_TRUE(dark);
}

TEST(EqGraph, LeftAndRightBandsDrawTwoTotals) {
  EqBench b;
  // Q 3 keeps the two bells narrow enough that one is practically 0 dB at the other's frequency, a
  // decade away.
  EqBandSetup left{EqBandType::Bell, 300.0, 6.0, 3.0};
  left.place = EqPlace::Left;
  EqBandSetup right{EqBandType::Bell, 3000.0, -6.0, 3.0};
  right.place = EqPlace::Right;
  b.set_band(0, left);
  b.set_band(1, right);
  b.frames(2);
  const EqGraphMap map = b.map();
  const auto a = strokes(b.painted(), 2.0f, kTotal);
  // The second total has its own width and colour, which lets it be told apart from the first.
  const auto r = strokes(b.painted(), 1.4f, at_alpha(Rgba::hex(0x4fb3c8), 229));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(y_near(*a[0], map.x_of(300.0)), map.y_of(6.0), 0.5f);
  // The first total staying on the centre line at 3 kHz shows that the right band is not part of
  // it.
  EXPECT_NEAR(y_near(*a[0], map.x_of(3000.0)), map.cy, 0.5f);
  EXPECT_NEAR(y_near(*r[0], map.x_of(3000.0)), map.y_of(-6.0), 0.5f);
  EXPECT_EQ(b.count("LEFT \u00b7 MID"), 1u);
  EXPECT_EQ(b.count("RIGHT \u00b7 SIDE"), 1u);
  EXPECT_EQ(b.count("L"), 1u);  // the placement tag by the handle
}

TEST(EqGraph, ReadoutTextByType) {
  const struct {
    EqBandType type;
    std::string_view has;
    std::vector<std::string_view> lacks;
  } cases[] = {
      {EqBandType::Notch, "   Q 4.00", {"dB"}},
      {EqBandType::LowCut, "   24 dB/oct   Q 4.00", {"+6"}},
      {EqBandType::Bell, "   +6.0 dB   Q 4.00", {"oct"}},
  };
  // The band has the same gain, slope and Q in every case, so a value missing from the text was
  // left out because of the type.
  for (const auto& c : cases) {
    EqBand band;
    band.type = c.type;
    band.freq = 1000.0;
    band.gain = 6.0;
    band.q = 4.0;
    band.slope = 24.0;
    const std::string text = eq_readout_text(band);
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the frequency.
    EXPECT_EQ(text.rfind("1.00 kHz  ", 0), 0u) << text;
    EXPECT_NE(text.find(c.has), std::string::npos) << text;
    for (std::string_view l : c.lacks) EXPECT_EQ(text.find(l), std::string::npos) << text;
  }
}

TEST(EqGraph, HoveredBandShowsItsCardEvenWhenWiderThanTheGraph) {
  for (const Rect panel : {testing::kEditorPanel, Rect{0, 0, 120, 300}}) {
    EqBench b(panel);
    b.set_band(0, {EqBandType::Bell, 1000.0, 3.0, 1.0});
    b.frames(1);
    b.hover(b.handle(0));
    b.frame();
    // The card is recognised by its fill colour, and there must be exactly one.
    const auto cards = testing::filled_rects(b.painted(), Rgba::premultiplied(15, 16, 18, 235));
    ASSERT_EQ(cards.size(), 1u);
    const Rect g = b.map().rect;
    const float w = cards[0]->rect.width();
    // The card's centre stays half its width plus 4 points away from both sides of the graph.
    const float lo = g.left + w / 2.0f + 4.0f;
    const float hi = g.right - w / 2.0f - 4.0f;
    const float cx = cards[0]->rect.center().x;
    // For a card wider than the graph the two limits change places, so lo is above hi. Taking the
    // smaller and the larger of them keeps the check valid in both panels.
    EXPECT_GE(cx, std::min(lo, hi) - 0.01f);
    EXPECT_LE(cx, std::max(lo, hi) + 0.01f);
    // Makes sure that the narrow panel really produces the case where the card does not fit.
    if (panel.width() < 200.0f) EXPECT_GT(w, g.width());
  }
}

TEST(EqGraph, EverySizeDrawsFiniteGeometry) {
  for (const Vec2 size : {Vec2{0, 0}, Vec2{1, 1}, Vec2{60, 40}, Vec2{300, 70}, Vec2{700, 420}, Vec2{1600, 900}}) {
    for (bool tapped : {false, true}) {
      SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y) + (tapped ? " tap" : ""));
      EqBench b({0, 0, size.x, size.y});
      for (std::size_t i = 0; i < 6; ++i) {
        // The loop index doubles as the type, so the first six types are drawn side by side.
        EqBandSetup s{static_cast<EqBandType>(i), 100.0 * (i + 1), 4.0, 1.0};
        s.dyn_range = -6.0;
        b.set_band(i, s);
      }
      if (tapped) {
        std::vector<float> readouts(25, 0.0f);
        // Band 0 is selected and hovered below, so its NaN offset reaches the handle and the
        // readout as well as the curves.
        readouts[0] = std::nanf("");
        readouts[1] = -3.0f;
        // An infinite level in the last slot must not reach the geometry either.
        readouts[24] = std::numeric_limits<float>::infinity();
        b.make_tap(0, 2, {}, readouts);
      }
      b.eq().selected = 0;
      b.frames(2);
      b.hover(b.handle(0));
      b.frame();
      EXPECT_FALSE(b.h.output().failed);
      testing::expect_finite(b.painted());
    }
  }
}

// Drawn straight onto a map without width or height: no curve, even where the panel
// would still call it.
TEST(EqGraph, AnUnusableMapDrawsNoCurve) {
  EqBench b;
  b.set_band(0, {EqBandType::Bell, 1000.0, 6.0, 1.0});
  b.set_band(1, {EqBandType::LowCut, 80.0, 0.0, 0.7});
  EqPanelValues v;
  eq_panel_values(b.editor, b.snapshot, nullptr, true, v);
  // A Rect holds edges, so the first two graphs are 0 and -6 wide. The other two are 34 and 19
  // high, and 34 points of height are used up by the margins around the gain range.
  for (const Rect graph : {Rect{12, 41, 12, 546}, Rect{12, 41, 6, 546}, Rect{12, 41, 1028, 75}, Rect{12, 41, 1028, 60}}) {
    SCOPED_TRACE(std::to_string(graph.width()) + "x" + std::to_string(graph.height()));
    const EqGraphMap map(graph, 12.0f);
    ASSERT_FALSE(map.usable());
    // The paint function is called directly, so it has to refuse the map on its own.
    b.h.frame([&](Ui& ui) { eq_paint_curves(ui.painter(), map, v, 0u, 48000.0, false); });
    EXPECT_TRUE(b.painted().ops().empty());
  }
}

TEST(EqGraph, TwentyFourBandsPastSixtyFiveThousandVertices) {
  EqBench b({0, 0, 1600, 900});
  for (std::size_t i = 0; i < 24; ++i) {
    // The frequencies grow by 1.3 per band, from 30 Hz to about 12.5 kHz for the last one, and the
    // gains alternate, which spreads the curves over the graph.
    EqBandSetup s{EqBandType::Bell, 30.0 * std::pow(1.3, static_cast<double>(i)), i % 2 ? 5.0 : -5.0, 2.0};
    // Dynamic bands draw a live curve besides their outline, which adds to the number of vertices.
    s.dyn_range = 6.0;
    b.set_band(i, s);
  }
  std::vector<float> readouts(25, 2.0f);
  b.make_tap(0, 2, {}, readouts);
  b.frames(2);
  ASSERT_FALSE(b.h.output().failed);
  ASSERT_NE(b.h.output().draw_data, nullptr);
  // 65535 is the largest value a 16-bit index can hold, so this frame has more vertices than one
  // such index range can address. The total runs over all draw lists, and the frame must still
  // succeed.
  EXPECT_GT(b.h.output().draw_data->TotalVtxCount, 65535);
  testing::expect_finite(b.painted());
}

}  // namespace
}  // namespace brovane
