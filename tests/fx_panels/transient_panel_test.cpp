// The transient shaper's panel through the dispatcher and the fake editor: the modelled
// hit against the engine's hit model, the gain strip over the level history, the panel
// without a tap or with too few lanes, and short boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "dynamics_panel_bench.hpp"
#include "engine/devices/dynamics/transient/transient_hit_model.hpp"
#include "panels/devices/dynamics/dynamics_scenes.hpp"
#include "panels/devices/dynamics/transient_panel.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane::transient_panel_test {
namespace {

using testing::DynBench;
using testing::strokes;

constexpr Rgba kIn = Rgba::hex(0x6f7886);
constexpr Rgba kAmber = Rgba::hex(0xe3a545);
constexpr Rgba kRule = Rgba::hex(0x25282d);

struct HitPeak {
  float height = 0.0f;  // of the plot, 0 .. 1
  float time = 0.0f;    // seconds
};

// The highest point of a drawn curve, as a fraction of the plot height and the model
// time of its x (t = 0.3 u^2).
HitPeak peak_of(const DrawOp& curve, const Rect& plot) {
  HitPeak best;
  for (const Vec2& p : curve.points) {
    const float h = (plot.bottom - p.y) / plot.height();
    if (h > best.height) {
      const float u = (p.x - plot.left) / plot.width();
      best = {h, 0.3f * u * u};
    }
  }
  return best;
}

// The gain readout's text.
std::string readout(const DynBench& b) {
  for (const DrawOp* op : b.painted().of_kind(DrawKind::Text)) {
    if (op->text.rfind("GAIN ", 0) == 0) return op->text;
  }
  return "";
}

const DrawOp* only(const std::vector<const DrawOp*>& ops) {
  EXPECT_EQ(ops.size(), 1u);
  return ops.size() == 1 ? ops[0] : nullptr;
}

TEST(TransientPanel, HitCurvesFollowTheHitModel) {
  const TransientLayout layout = transient_layout(testing::kEditorPanel);
  const Rect& plot = layout.hit_plot;
  // The normaliser keeps a boosted attack inside the plot.
  EXPECT_NEAR(transient_hit_normaliser(12.0f), std::pow(10.0f, 0.6f) * 0.896f, 1e-5f);
  EXPECT_NEAR(transient_hit_normaliser(12.0f), 3.567f, 1e-3f);
  EXPECT_NEAR(transient_hit_normaliser(-12.0f), 0.896f, 1e-6f);

  struct Case {
    const char* what;
    double attack, sustain;
    float in_peak, out_peak;
  } cases[] = {
      {"flat: the output covers the input", 0.0, 0.0, 0.734f, 0.734f},
      {"attack +12: the hit shrinks to fit the boost", 12.0, 0.0, 0.1845f, 0.53f},
      {"attack -12: the peak moves out to the end of the attack", -12.0, 0.0, 0.734f, 0.480f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DynBench b("transient");
    b.editor.set_value("attack_db", c.attack);
    b.editor.set_value("sustain_db", c.sustain);
    b.frames(2);
    const DrawOp* in = only(strokes(b.painted(), 1.0f, at_alpha(kIn, 204)));
    const DrawOp* out = only(strokes(b.painted(), 2.0f, kTransientAccent));
    ASSERT_TRUE(in && out);
    ASSERT_EQ(in->points.size(), 269u);  // floor(402.72 / 1.5) + 1
    const HitPeak pin = peak_of(*in, plot);
    const HitPeak pout = peak_of(*out, plot);
    EXPECT_NEAR(pin.height, c.in_peak, 0.01f);
    EXPECT_NEAR(pout.height, c.out_peak, 0.01f);
    if (c.attack == 0.0) {
      EXPECT_NEAR(pin.time, 0.0088f, 0.0005f);
      EXPECT_EQ(in->points, out->points);
    }
    // Every point is the model's, from the panel's own plot.
    const float a = transient_hit_normaliser(static_cast<float>(c.attack));
    for (std::size_t j = 0; j < out->points.size(); j += 17) {
      const float u = static_cast<float>(j) / 268.0f;
      const float t = 0.3f * u * u;
      const float s = transient_hit_envelope(t) *
                      transient_hit_gain(t, static_cast<float>(c.attack), static_cast<float>(c.sustain)) / a;
      EXPECT_NEAR(out->points[j].y, plot.bottom - std::clamp(s, 0.0f, 1.0f) * plot.height(), 1e-3f) << j;
    }
  }

  // The sustain amount reaches the tail in full from 80 ms.
  for (float t : {0.08f, 0.15f, 0.3f}) {
    EXPECT_NEAR(transient_hit_gain(t, 5.0f, -12.0f), std::pow(10.0f, -0.6f), 1e-6f) << t;
  }
  EXPECT_NEAR(transient_hit_gain(0.0f, 5.0f, -12.0f), std::pow(10.0f, 0.25f), 1e-6f);
}

TEST(TransientPanel, DividerSitsAtThirtyMilliseconds) {
  const TransientLayout layout = transient_layout(testing::kEditorPanel);
  const Rect& plot = layout.hit_plot;
  DynBench b("transient");
  b.frames(2);
  const float want = plot.left + plot.width() * std::sqrt(0.1f);
  int dividers = 0;
  for (const DrawOp* op : strokes(b.painted(), 1.0f, kRule)) {
    const auto& p = op->points;
    if (p.size() == 2 && p[0].x == p[1].x && p[0].y == layout.hit.top + 20.0f && p[1].y == layout.hit.bottom) {
      EXPECT_NEAR(p[0].x, want, 1e-3f);
      ++dividers;
    }
  }
  EXPECT_EQ(dividers, 1);
  // t = 0.3 u^2 puts 30 ms there.
  EXPECT_NEAR(0.3f * 0.1f, kTransientHitAttackEnd, 1e-7f);
}

TEST(TransientPanel, GainStripHoldsGainsToTwelveDecibels) {
  // History box (446.72, 12)..(1028, 512): strip from 33 to 143, centre 88, 4.25 pt per dB.
  const TransientLayout layout = transient_layout(testing::kEditorPanel);
  ASSERT_FLOAT_EQ(layout.strip.top, 33.0f);
  ASSERT_FLOAT_EQ(layout.strip.bottom, 143.0f);
  ASSERT_FLOAT_EQ(layout.strip_per_db, 4.25f);
  DynBench b("transient");
  MeterTap& tap = b.make_tap(3, 0, std::vector<float>(240, 0.25f), {2.34f});
  for (float g : {20.0f, -20.0f, 5.0f, std::numeric_limits<float>::quiet_NaN()}) tap.lane(2).push(g);
  b.frames(2);
  const DrawOp* gain = only(strokes(b.painted(), 1.3f, kAmber));
  ASSERT_NE(gain, nullptr);
  ASSERT_EQ(gain->points.size(), 240u);
  const float want_y[] = {88.0f - 51.0f, 88.0f + 51.0f, 88.0f - 21.25f, 88.0f};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(gain->points[236 + i].y, want_y[i], 1e-3f) << i;
  EXPECT_NEAR(gain->points.back().x, layout.history.right, 1e-3f);
  EXPECT_NEAR(gain->points.front().x, layout.history.left, 1e-3f);
  EXPECT_EQ(readout(b), "GAIN +2.3 dB");
  // The band between the trace and the centre line.
  int bands = 0;
  for (const DrawOp* m : b.painted().of_kind(DrawKind::Mesh)) {
    if (!m->vertices.empty() && m->vertices[0].colour == at_alpha(kAmber, 76)) ++bands;
  }
  EXPECT_EQ(bands, 1);
}

TEST(TransientPanel, WithoutATapOrTheGainLane) {
  auto meshes = [](const DynBench& b) { return b.painted().of_kind(DrawKind::Mesh).size(); };
  DynBench none("transient");
  none.frames(2);
  EXPECT_EQ(meshes(none), 2u);            // the two hit fills only
  EXPECT_EQ(none.count("-24"), 0u);       // no level grid
  EXPECT_EQ(readout(none), "GAIN 0.0 dB");
  EXPECT_TRUE(strokes(none.painted(), 1.3f, kAmber).empty());
  EXPECT_TRUE(strokes(none.painted(), 1.2f, kTransientAccent).empty());

  DynBench two("transient");
  two.make_tap(2, 0, std::vector<float>(240, 0.25f));
  two.frames(2);
  EXPECT_EQ(meshes(two), 3u);  // plus the input level's fill
  EXPECT_EQ(two.count("-24"), 1u);
  EXPECT_EQ(strokes(two.painted(), 1.2f, kTransientAccent).size(), 1u);
  EXPECT_TRUE(strokes(two.painted(), 1.3f, kAmber).empty());
}

TEST(TransientPanel, ShortBoxesDrawWhatFits) {
  // The hit plot and the strip have no room on a short panel; a narrow plot has fewer
  // than one point step.
  struct Case {
    Rect panel;
    bool hit_curves;
    bool strip;
    bool levels;
  } cases[] = {
      {{0, 0, 1040, 618}, true, true, true},
      {{0, 0, 1040, 160}, false, true, false},  // graph 42 high: a 21 pt strip, no levels
      {{0, 0, 1040, 130}, false, false, false},
      {{0, 0, 30, 618}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.panel.right) + " x " + std::to_string(c.panel.bottom));
    const TransientLayout l = transient_layout(c.panel);
    EXPECT_EQ(!l.hit_plot.is_empty() && !transient_hit_curves(l.hit_plot, 0, 0).input.empty(), c.hit_curves);
    EXPECT_EQ(!l.strip.is_empty(), c.strip);
    EXPECT_EQ(!l.levels.is_empty(), c.levels);
    if (!l.strip.is_empty()) {
      EXPECT_LE(l.strip.bottom, l.history.bottom);
    }
  }
  // Under 1.5 pt of width there is no step.
  EXPECT_TRUE(transient_hit_curves({0, 0, 1.4f, 100}, 0, 0).input.empty());
  EXPECT_EQ(transient_hit_curves({0, 0, 1.5f, 100}, 0, 0).input.size(), 2u);
}

TEST(TransientPanel, OfflineSteadySineReadsNoGain) {
  // At the default amounts (the shaper's own envelopes ripple on a sine, so non-zero
  // amounts give a steady gain there).
  DynBench b("transient");
  b.tap = offline_dynamics_tap(b.editor, OfflineRun{OfflineSignal::Sine, 1.0, 1000.0, 0.5});
  ASSERT_NE(b.tap, nullptr);
  b.frames(2);
  EXPECT_NEAR(b.tap->level(0), 0.0f, 0.05f);
  EXPECT_EQ(readout(b), "GAIN 0.0 dB");
}

}  // namespace
}  // namespace brovane::transient_panel_test
