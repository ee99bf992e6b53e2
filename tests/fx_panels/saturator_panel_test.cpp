// The saturator panel: its boxes, the curve it rebuilds from the parameters (the
// processor's own level factor), the mode choices and switches, the DRIVE meter, the
// sine and its harmonics against the Fourier series of a clipped sine, and the meter
// smoothing. Panel 1040 x 618: graph (12, 12)..(1028, 512), boxes from y 46.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "colour_reference.hpp"
#include "effect_panel_bench.hpp"
#include "engine/devices/colour/saturator/saturator.hpp"
#include "engine/devices/colour/saturator/saturator_transfer.hpp"
#include "panels/devices/colour/saturator_panel.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {
namespace {

using testing::EffectBench;

// A bench whose snapshot holds every parameter, as the editor's does.
struct SatBench : EffectBench {
  explicit SatBench(Rect r = testing::kDefaultPanel, bool with_auto_gain = true) : EffectBench("saturator", r) {
    keep_auto_gain = with_auto_gain;
  }
  void run(int n) {
    testing::fill_snapshot(snapshot, editor);
    if (!keep_auto_gain) snapshot.params.erase("auto_gain");
    frames(n);
  }
  const DrawOp* curve() const {
    const auto found = paths(201, 2.2f);
    return found.size() == 1 ? found[0] : nullptr;
  }
  bool keep_auto_gain = true;
};

// The drawn curve's output at input b (from the point's y, radius 219 about 279 + 6).
float out_at(const DrawOp& curve, int i) { return (279.0f + 6.0f - curve.points[static_cast<std::size_t>(i)].y) / 219.0f; }

TEST(SaturatorPanel, BoxesAndTheDefaultCurve) {
  const SaturatorLayout l = saturator_layout(testing::kDefaultPanel);
  EXPECT_FLOAT_EQ(l.transfer.left, 12.0f);
  EXPECT_NEAR(l.transfer.width(), 426.7f, 0.05f);
  EXPECT_NEAR(l.drive.left, 12.0f + 426.72f + 8.0f, 0.01f);
  EXPECT_NEAR(l.sine.bottom, 46.0f + 233.0f - 4.0f, 0.01f);
  EXPECT_NEAR(l.harmonics.top, 46.0f + 233.0f + 4.0f, 0.01f);

  const SaturatorTransfer t = saturator_transfer(4.0f, 6.0f, false, true, 1.0f, 0.0f);
  EXPECT_NEAR(t.compensation, 0.514f, 0.0005f);
  EXPECT_NEAR(t(1.0f), 0.387f, 0.0005f);
  EXPECT_NEAR(t(-1.0f), -0.689f, 0.001f);

  SatBench b;
  b.run(1);
  const DrawOp* curve = b.curve();
  ASSERT_NE(curve, nullptr);
  EXPECT_NEAR(curve->points[0].x, 225.36f - 201.36f, 0.01f);
  EXPECT_NEAR(curve->points[200].x, 225.36f + 201.36f, 0.01f);
  EXPECT_NEAR(out_at(*curve, 200), 0.387f, 0.001f);
  EXPECT_NEAR(out_at(*curve, 0), t(-1.0f), 0.001f);
  const auto diagonal = b.paths(101, 1.0f);
  ASSERT_EQ(diagonal.size(), 1u);
  EXPECT_NEAR(diagonal[0]->points[100].y, 279.0f + 6.0f - 219.0f, 0.01f);
  EXPECT_NE(b.text("TUBE"), nullptr);
  EXPECT_NE(b.text("in \u2192 out"), nullptr);
  EXPECT_NE(b.text("AUTO GAIN"), nullptr);
  EXPECT_NE(b.text("+0.0"), nullptr);  // no tap: the reading is zero with its sign
}

TEST(SaturatorPanel, ModeChoices) {
  const Rgba lit = lighten_toward_white(kSaturatorAccent, 0.35f);
  struct Case {
    double mode;
    const char* button;
    const char* lit_segment;  // nullptr: none
  } cases[] = {{4, "Classic\u2026", "Tube"}, {8, "Classic\u2026", "Transistor"}, {2, "Hard clip", nullptr},
               {0, "Soft", nullptr}, {11, "Classic\u2026", "Transistor"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SatBench b;
    b.editor.set_value("mode", c.mode);
    b.run(1);
    EXPECT_NE(b.text(c.button), nullptr);
    for (const char* name : {"Tube", "Console", "Tape", "Pentode", "Transistor"}) {
      const DrawOp* seg = b.text(name);
      ASSERT_NE(seg, nullptr) << name;
      const bool want = c.lit_segment != nullptr && std::string(name) == c.lit_segment;
      EXPECT_EQ(seg->fill == lit, want) << name;
    }
  }

  // "Console" writes mode 5 once; "Classic…" in the menu writes nothing, "Fuzz" mode 3.
  SatBench b;
  b.run(1);
  const std::size_t mode = b.index("mode");
  b.editor.clear_events();
  b.click({12.0f + 560.0f * 1.5f / 5.0f, 25.0f});
  testing::expect_events(b.editor.events(), {testing::begin_of(mode), testing::value_of(mode, 5.0), testing::end_of(mode)});
  struct Pick {
    float y;
    bool writes;
    double value;
  } picks[] = {{51.0f, false, 0.0}, {111.0f, true, 3.0}};
  for (const Pick& pk : picks) {
    SatBench d;
    d.run(1);
    d.click({616.0f, 25.0f});
    d.frames(1);
    d.editor.clear_events();
    d.click({606.0f, pk.y});
    if (pk.writes) {
      testing::expect_events(d.editor.events(),
                             {testing::begin_of(mode), testing::value_of(mode, pk.value), testing::end_of(mode)});
    } else {
      EXPECT_TRUE(d.editor.events().empty());
    }
  }
}

TEST(SaturatorPanel, AutoGainSwitchAndReading) {
  // A map without "auto_gain" counts as off, whatever the stored value.
  SatBench off(testing::kDefaultPanel, false);
  off.run(1);
  EXPECT_NE(off.text("AUTO OFF"), nullptr);
  const SaturatorTransfer plain = saturator_transfer(4.0f, 6.0f, false, false, 1.0f, 0.0f);
  EXPECT_NEAR(out_at(*off.curve(), 200), plain(1.0f), 0.001f);

  SatBench on;
  on.new_tap(1, {0.2f, 0.4f, 0.5f, NAN});
  on.run(1);
  EXPECT_NE(on.text("+0.0"), nullptr);  // a NaN reading counts as 0
  on.tap->set_level(3, -3.26f);
  on.run(1);
  EXPECT_NE(on.text("-3.3"), nullptr);
  const std::size_t ag = on.index("auto_gain");
  on.editor.clear_events();
  on.click({572.0f + 128.0f, 25.0f});
  testing::expect_events(on.editor.events(), {testing::begin_of(ag), testing::value_of(ag, 0.0), testing::end_of(ag)});
}

TEST(SaturatorPanel, PunishAndMixInEveryDrawing) {
  // Punish draws what 18 dB more drive draws, and leaves drive_db alone.
  SatBench punished;
  punished.editor.set_value("punish", 1.0);
  punished.run(1);
  SatBench louder;
  louder.editor.set_value("drive_db", 24.0);
  louder.run(1);
  EXPECT_EQ(punished.editor.get_param("drive_db"), 6.0);
  // The curve (201 points) and the sine's output (262 across the 523-point box).
  for (const auto& [n, width] : {std::pair{201u, 2.2f}, std::pair{262u, 2.0f}}) {
    const auto a = punished.paths(n, width);
    const auto b = louder.paths(n, width);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0]->points, b[0]->points) << n;
  }
  const SaturatorTransfer hard = saturator_transfer(4.0f, 6.0f, true, true, 1.0f, 0.0f);
  std::string thd = "THD ";
  append_fixed(thd, saturator_thd_percent(saturator_harmonic_levels(hard, 0.5f)), 1);
  EXPECT_NE(punished.text(thd + " %"), nullptr);

  // Mix 0 draws the dry diagonal, and the sine has no harmonics.
  SatBench dry;
  dry.editor.set_value("mix", 0.0);
  dry.run(1);
  const DrawOp* curve = dry.curve();
  ASSERT_NE(curve, nullptr);
  for (int i = 0; i <= 200; i += 25) EXPECT_NEAR(out_at(*curve, i), i / 100.0f - 1.0f, 1e-4f) << i;
  EXPECT_NE(dry.text("THD 0.0 %"), nullptr);
}

TEST(SaturatorPanel, HarmonicsOfAClippedSine) {
  // Hard clip at 12 dB, no level factor beyond 1 / sqrt(drive): the sine at 0.5 goes
  // into the clip at 0.5 x 10^(12/20).
  const SaturatorTransfer t = saturator_transfer(2.0f, 12.0f, false, false, 1.0f, 0.0f);
  const auto a = saturator_harmonic_levels(t, 0.5f);
  const double amp = 0.5 * std::pow(10.0, 12.0 / 20.0);
  const double h1 = testing::clipped_sine_harmonic(amp, 1);
  for (int k : {3, 5, 7, 9}) {
    const double want = 20.0 * std::log10(std::fabs(testing::clipped_sine_harmonic(amp, k) / h1));
    EXPECT_NEAR(20.0 * std::log10(a[k] / a[1]), want, 0.05) << k;
  }
  EXPECT_NEAR(20.0 * std::log10(a[3] / a[1]), -12.9, 0.05);
  EXPECT_NEAR(20.0 * std::log10(a[5] / a[1]), -27.1, 0.05);
  for (int k : {2, 4, 6, 8, 10}) EXPECT_LT(a[k] / a[1], 1e-5f) << k;
  EXPECT_NEAR(saturator_thd_percent(a), 23.1f, 0.05f);

  SatBench b;
  b.editor.set_value("mode", 2.0);
  b.editor.set_value("drive_db", 12.0);
  b.editor.set_value("auto_gain", 0.0);
  b.run(1);
  EXPECT_NE(b.text("THD 23.1 %"), nullptr);
  EXPECT_NE(b.text("at -6 dB"), nullptr);
  EXPECT_NE(b.text("HARD CLIP"), nullptr);
  // Bars: harmonics box (504.72, 283)..(1028, 512); bar area 309..494, 60 dB deep.
  const float slot = (1028.0f - 34.0f - (504.72f + 14.0f)) / 10.0f;
  auto bar_top = [&](int k) {
    const float centre = 504.72f + 14.0f + (static_cast<float>(k) - 0.5f) * slot;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
      if (std::fabs(op->rect.center().x - centre) < 0.01f && op->rect.bottom == 494.0f) return op->rect.top;
    }
    return -1.0f;
  };
  EXPECT_NEAR(bar_top(1), 309.0f, 0.01f);
  EXPECT_NEAR(bar_top(3), 309.0f + 12.9f / 60.0f * 185.0f, 0.2f);
  EXPECT_NEAR(bar_top(5), 309.0f + 27.1f / 60.0f * 185.0f, 0.2f);
  for (int k : {2, 4, 6}) EXPECT_FLOAT_EQ(bar_top(k), 494.0f) << k;
}

TEST(SaturatorPanel, DriveMeterZones) {
  struct Case {
    float level_db;
    const char* zone;
  } cases[] = {{-24.0f, "\u2014"}, {-23.9f, "CLEAN"}, {-1.0f, "WARM"}, {0.0f, "DRIVEN"}, {12.0f, "CRUSHED"},
               {24.0f, "CRUSHED"}, {40.0f, "CRUSHED"}};
  for (const Case& c : cases) EXPECT_STREQ(drive_zone_name(c.level_db), c.zone) << c.level_db;

  // Bar from gy0 + 24 = 70 to y1 - 34 = 478; at 24 dB every zone is filled up to the top.
  SatBench b;
  b.new_tap(1, {0.0f, 0.0f, std::pow(10.0f, 24.0f / 20.0f)});
  b.run(1);
  EXPECT_NE(b.text("CRUSHED"), nullptr);
  float top = 1e9f;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
    if (op->rect.width() == 12.0f && op->fill.a == 255) top = std::min(top, op->rect.top);
  }
  EXPECT_NEAR(top, 70.0f, 1e-3f);

  SatBench quiet;
  quiet.new_tap(1, {0.0f, 0.0f, std::pow(10.0f, -24.0f / 20.0f)});
  quiet.run(1);
  EXPECT_NE(quiet.text("\u2014"), nullptr);
}

TEST(SaturatorPanel, MeterSmoothing) {
  EXPECT_EQ(saturator_peak_step(0.1f, 0.6f), 0.6f);
  EXPECT_FLOAT_EQ(saturator_peak_step(0.5f, 0.0f), 0.46f);
  EXPECT_EQ(saturator_peak_step(0.2f, 3.0f), 1.0f);
  EXPECT_FLOAT_EQ(saturator_peak_step(0.5f, NAN), 0.46f);
  EXPECT_EQ(saturator_peak_step(NAN, 0.25f), 0.25f);
  EXPECT_FLOAT_EQ(saturator_level_step(0.0f, -10.0f), -0.6f);
  EXPECT_FLOAT_EQ(saturator_level_step(NAN, -10.0f), -10.0f);

  // Through the panel: the live part of the curve follows the held peak.
  SatBench b;
  b.new_tap(1, {0.5f, 0.5f, 1.0f});
  b.run(1);
  EXPECT_EQ(b.display(kSatInputPeakSlot), 0.5f);
  EXPECT_EQ(b.paths(41, 3.0f).size(), 1u);
  EXPECT_NE(b.text("at the live peak, -6.0 dB"), nullptr);
  b.tap->set_level(0, NAN);
  b.tap->set_level(2, NAN);
  b.run(1);
  EXPECT_FLOAT_EQ(b.display(kSatInputPeakSlot), 0.46f);
  EXPECT_TRUE(std::isfinite(b.display(kSatDriveLevelSlot)));
  const auto used = b.paths(41, 3.0f);
  ASSERT_EQ(used.size(), 1u);
  EXPECT_NEAR(used[0]->points[40].x, 225.36f + 0.46f * 201.36f, 0.01f);
}

TEST(SaturatorPanel, HeaderStaysLeftOnWidePanels) {
  for (float w : {1040.0f, 1600.0f}) {
    SatBench b(Rect{0, 0, w, 618});
    b.run(1);
    const DrawOp* four = b.text("4x");
    ASSERT_NE(four, nullptr);
    // The "4x" segment is the last 28 points of the row ending at x0 + 790.
    EXPECT_NEAR(four->rect.center().x, 12.0f + 790.0f - 14.0f, 1.0f) << w;
  }
}

}  // namespace
}  // namespace brovane
