// The tube EQ panel: the gain range, the response rebuilt from the parameters against
// the cookbook's prototypes, the four handles on it (places, labels, drags) and the
// header texts. Panel 1040 x 618 at 48 kHz: the plot is (12, 33)..(1028, 420), 0 dB at
// y 222.5.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "colour_reference.hpp"
#include "effect_panel_bench.hpp"
#include "engine/devices/colour/tubeeq/tubeeq_response.hpp"
#include "panels/devices/colour/tube_eq_curve_grab.hpp"
#include "panels/devices/colour/tube_eq_panel.hpp"

namespace brovane {
namespace {

using testing::cookbook_db;
using testing::EffectBench;

// The defaults' response: low 60 Hz (+3 boost, 2 cut), high 10 kHz (+2, width 0.6),
// high cut at 20 kHz by 0 dB.
double default_total_db(double rate, double f) {
  return cookbook_db(BiquadKind::LowShelf, rate, 96.0, 1.1, 3.0, f) +
         cookbook_db(BiquadKind::LowShelf, rate, 240.0, 0.9, -1.2, f) +
         cookbook_db(BiquadKind::Peak, rate, 10000.0, 2.4 * std::pow(0.17, 0.6), 2.0, f) +
         cookbook_db(BiquadKind::HighShelf, rate, std::min(20000.0, 0.49 * rate), 0.55, 0.0, f);
}

const DrawOp* circle_near(const EffectBench& b, Vec2 at) {
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
    if (op->fill.a == 255 && std::fabs(op->points[0].x - at.x) < 0.01f && std::fabs(op->points[0].y - at.y) < 0.01f) {
      return op;
    }
  }
  return nullptr;
}

TEST(TubeEqPanel, RangeFollowsTheLargestGain) {
  struct Case {
    double lb, la, hb, ha;
    float range;
  } cases[] = {{3, 2, 2, 0, 6}, {-8, 4.5, 0, 0, 6}, {0, 0, 4.6, 0, 12}, {10, 0, 0, 0, 12}, {0, 0, 0, 10.1, 18}};
  for (const Case& c : cases) EXPECT_EQ(tube_eq_range(c.lb, c.la, c.hb, c.ha), c.range) << c.lb << " " << c.ha;

  EffectBench b("tubeeq");
  b.editor.set_value("low_boost_db", 11.0);
  b.frames(1);
  for (const char* label : {"-18", "-9", "+9", "+18"}) EXPECT_NE(b.text(label), nullptr) << label;
  const TubeEqView v = tube_eq_view(testing::kDefaultPanel, tube_eq_panel_settings(b.editor), 48000.0);
  EXPECT_EQ(v.response.range, 18.0f);
  EXPECT_FLOAT_EQ(v.response.per_db, (193.5f - 16.0f) / 18.0f);
}

TEST(TubeEqPanel, ResponseAgainstTheCookbook) {
  EffectBench b("tubeeq");
  const TubeEqView v = tube_eq_view(testing::kDefaultPanel, tube_eq_panel_settings(b.editor), 48000.0);
  const TubeEqGraph& g = v.response;
  EXPECT_EQ(g.range, 6.0f);
  EXPECT_NEAR(g.per_db, 29.58f, 0.005f);
  EXPECT_FLOAT_EQ(g.y0, 222.5f);
  struct Point {
    double f;
    double db;
  } points[] = {{30, 1.95}, {198, -1.26}, {10000, 2.00}};
  for (const Point& p : points) {
    EXPECT_NEAR(tube_eq_response_db(g.sections, 48000.0f, p.f), p.db, 0.01) << p.f;
    // Single-precision coefficients stay within 0.01 dB of the prototypes here.
    EXPECT_NEAR(tube_eq_response_db(g.sections, 48000.0f, p.f), default_total_db(48000.0, p.f), 0.01) << p.f;
  }

  // The drawn total: 509 points across the plot, on the response at each x.
  b.frames(1);
  const auto total = b.paths(509, 2.2f);
  ASSERT_EQ(total.size(), 1u);
  for (std::size_t i : {0u, 100u, 300u, 508u}) {
    const Vec2 pt = total[0]->points[i];
    EXPECT_NEAR(pt.x, 12.0f + 1016.0f * static_cast<float>(i) / 508.0f, 1e-3f);
    const double f = 16.0 * std::pow(1500.0, (pt.x - 12.0) / 1016.0);
    EXPECT_NEAR(pt.y, 222.5 - tube_eq_response_db(g.sections, 48000.0f, f) * g.per_db, 0.01) << i;
    EXPECT_NEAR(pt.y, 222.5 - default_total_db(48000.0, f) * g.per_db, 0.3) << i;
  }
  // The low and high parts drawn thin, each with its own sections.
  EXPECT_EQ(b.paths(509, 1.0f).size(), 2u);

  // A response beyond the range stays inside R + 2 dB of the 0 dB line.
  TubeEqGraph narrow = g;
  narrow.sections = tube_eq_sections({30.0f, 12.0f, 0.0f, 3000.0f, 12.0f, 1.0f, 20000.0f, 0.0f}, 48000.0f);
  const TubeEqCurves c = tube_eq_curves(narrow, 12.0f, 1028.0f, 100);
  float top = 1e9f;
  for (const Vec2& pt : c.total) top = std::min(top, pt.y);
  EXPECT_FLOAT_EQ(top, g.y0 - 8.0f * g.per_db);
  EXPECT_FLOAT_EQ(narrow.y_of(-40.0), g.y0 + 8.0f * g.per_db);
  for (const Vec2& pt : c.zero) EXPECT_EQ(pt.y, g.y0);
}

TEST(TubeEqPanel, HandlesSitOnTheTotalWithTheirLabels) {
  EffectBench b("tubeeq");
  b.frames(1);
  const TubeEqView v = tube_eq_view(testing::kDefaultPanel, tube_eq_panel_settings(b.editor), 48000.0);
  for (double f : {45.0, 198.0, 10000.0, 15000.0}) {
    const Vec2 at{v.response.x_of(f), static_cast<float>(222.5 - default_total_db(48000.0, f) * v.response.per_db)};
    const DrawOp* dot = circle_near(b, curve_grab_position(v.response, f));
    ASSERT_NE(dot, nullptr) << f;
    EXPECT_NEAR(dot->points[0].y, at.y, 0.3f) << f;
    EXPECT_NEAR(dot->points[0].x, at.x, 1e-3f) << f;
  }
  for (const char* label : {"BOOST +3.0", "CUT \u22122.0", "BOOST +2.0", "CUT 0"}) {
    EXPECT_EQ(b.rec().texts(label).size(), 1u) << label;
  }
  EXPECT_EQ(curve_grab_label("BOOST", 0.04, 1.0f), "BOOST 0");
  EXPECT_EQ(curve_grab_label("CUT", 2.5, -1.0f), "CUT \u22122.5");
  EXPECT_EQ(curve_grab_label("BOOST", NAN, 1.0f), "BOOST 0");
  // At a 20 Hz low section the boost handle sits at 15 Hz, left of the plot: its label
  // stays 34 points inside the clip while the circle follows the curve.
  EffectBench edge("tubeeq");
  edge.editor.set_value("low_freq", 0.0);
  edge.frames(1);
  const DrawOp* boost = edge.text("BOOST +3.0");
  ASSERT_NE(boost, nullptr);
  EXPECT_NEAR(boost->rect.center().x, 12.0f + 1.0f + 34.0f, 0.5f);
  EXPECT_LT(v.response.x_of(15.0), 12.0f);

  // At 22.05 kHz the high cut handle keeps its x and sits on the response at 0.49 fs.
  EffectBench low_rate("tubeeq");
  low_rate.sample_rate = 22050.0;
  low_rate.editor.set_value("high_atten_db", 6.0);
  low_rate.frames(1);
  const TubeEqView lv = tube_eq_view(testing::kDefaultPanel, tube_eq_panel_settings(low_rate.editor), 22050.0);
  const double at_edge = tube_eq_response_db(lv.response.sections, 22050.0f, 0.49 * 22050.0);
  const Vec2 want{lv.response.x_of(15000.0), lv.response.y_of(at_edge)};
  EXPECT_FLOAT_EQ(want.x, v.response.x_of(15000.0));
  EXPECT_NE(circle_near(low_rate, want), nullptr);
}

TEST(TubeEqPanel, HandleDragsAreOneGestureOfTheirGain) {
  struct Case {
    const char* what;
    const char* param;
    double freq;
    float dy;
    bool shift;
    double want;
  } cases[] = {
      {"boost up one dB", "low_boost_db", 45.0, -29.58f, false, 4.0},
      {"boost with Shift, a quarter", "low_boost_db", 45.0, -29.58f * 4.0f, true, 4.0},
      {"cut down one dB", "low_atten_db", 198.0, 17.75f, false, 3.0},
      // Past 4.5 dB the range doubles; the press's scale holds: three dB, not six.
      {"boost up three dB across the range change", "low_boost_db", 45.0, -3.0f * 29.58f, false, 6.0},
      {"high boost down one dB", "high_boost_db", 10000.0, 29.58f, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("tubeeq");
    b.frames(1);
    const TubeEqView v = tube_eq_view(testing::kDefaultPanel, tube_eq_panel_settings(b.editor), 48000.0);
    const Vec2 at = curve_grab_position(v.response, c.freq);
    b.hover(at);
    EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeVertical);
    b.editor.clear_events();
    b.h.set_shift(c.shift);
    b.drag(at, {at.x, at.y + c.dy}, 6);
    const auto& events = b.editor.events();
    ASSERT_GE(events.size(), 3u);
    const std::size_t i = b.index(c.param);
    EXPECT_EQ(events.front(), testing::begin_of(i));
    EXPECT_EQ(events.back(), testing::end_of(i));
    for (const auto& e : events) EXPECT_EQ(e.param_index, i);
    EXPECT_NEAR(events[events.size() - 2].value, c.want, 0.051);
    EXPECT_NEAR(b.editor.get_param(c.param), c.want, 0.051);
  }
}

TEST(TubeEqPanel, HeaderTexts) {
  struct Case {
    double drive;
    const char* text;
  } cases[] = {{0.01, "TUBE OFF"}, {0.5, "TUBE 50 %"}};
  for (const Case& c : cases) {
    EffectBench b("tubeeq");
    b.editor.set_value("drive", c.drive);
    b.frames(1);
    EXPECT_NE(b.text(c.text), nullptr) << c.text;
  }
  struct Tag {
    double boost, cut;
    const char* text;
  } tags[] = {{3, 2, "LOW: BOOST + CUT = DEEP AND TIGHT"}, {3, 0.5, "LOW: SHELF BOOST"}, {0, 2, "LOW: SHELF CUT"}};
  for (const Tag& t : tags) {
    EffectBench b("tubeeq");
    b.editor.set_value("low_boost_db", t.boost);
    b.editor.set_value("low_atten_db", t.cut);
    b.frames(1);
    EXPECT_NE(b.text(t.text), nullptr) << t.text;
  }
}

TEST(TubeEqPanel, NoHandlesWithoutPointsPerDb) {
  // A plot 32 points high or less has no dB scale (700 x 220 gives 25): no handle,
  // nothing dragged.
  for (float h : {300.0f, 220.0f}) {
    SCOPED_TRACE(h);
    EffectBench b("tubeeq", Rect{0, 0, 700, h});
    b.frames(1);
    const TubeEqView v = tube_eq_view(b.panel, tube_eq_panel_settings(b.editor), 48000.0);
    const bool handles = v.response.per_db > 0.0f;
    EXPECT_EQ(b.rec().texts("BOOST +3.0").size(), handles ? 1u : 0u);
    const Vec2 at = curve_grab_position(v.response, 45.0);
    b.editor.clear_events();
    b.drag(at, {at.x, at.y - 40.0f}, 4);
    testing::expect_finite(b.rec());
    if (!handles) {
      for (const auto& e : b.editor.events()) EXPECT_NE(e.param_index, b.index("low_boost_db"));
    }
  }
}

}  // namespace
}  // namespace brovane
