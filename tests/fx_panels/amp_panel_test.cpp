// The amp panel: the gain stages of each model and the part of them in use, the drive's
// smoothing, the tone response of the tone stack and the cabinet, the model and cabinet
// controls, and the header levels from the amp's own meter. Panel 1040 x 618: the stage
// box is (12, 12)..(377.76, 512), the tone box (385.76, 12)..(1028, 512) with 321 steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_panel_bench.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/devices/colour/amp/amp_processor.hpp"
#include "panels/devices/colour/amp_panel.hpp"
#include "panels/kit/graph.hpp"

namespace brovane {
namespace {

using testing::EffectBench;

constexpr Rect kTone{385.76f, 12.0f, 1028.0f, 512.0f};

// The display cascade's dB at one frequency.
float tone_db(const std::vector<FilterSection>& sections, double f, double rate = 48000.0) {
  const FreqAxis axis{{0, 0, 1000, 100}, 30.0, 16000.0};
  const float x = axis.x_of(f);
  return biquad_cascade_response(sections, rate, std::span<const float>(&x, 1), axis)[0];
}

std::size_t stages_drawn(const EffectBench& b) {
  std::size_t n = 0;
  for (const char* label : {"V1", "V2", "CLIP"}) n += b.rec().texts(label).size();
  return n;
}

TEST(AmpPanel, ModelsAndTheirStages) {
  struct Case {
    double model;
    std::size_t stages;
  } cases[] = {{0.0, 1}, {1.0, 2}, {1.6, 3}, {-1.0, 1}, {7.0, 3}, {NAN, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(amp_stage_count(amp_model_index(c.model)), c.stages);
    EffectBench b("amp");
    b.editor.set_value("model", c.model);
    b.frames(1);
    EXPECT_EQ(stages_drawn(b), c.stages);
    EXPECT_EQ(b.paths(121, 1.5f).size(), c.stages);
  }
  EffectBench b("amp");
  b.frames(1);
  EXPECT_NE(b.text("x16 into V1"), nullptr);  // 24 dB
}

TEST(AmpPanel, StageCurvesAndTheirDrive) {
  EXPECT_EQ(amp_stage_curve(0, 0.0f), 0.0f);
  EXPECT_EQ(amp_stage_curve(1, 0.0f), 0.0f);
  EXPECT_NEAR(amp_stage_curve(0, 3.0f), std::tanh(3.15f) - std::tanh(0.15f), 1e-6f);
  EXPECT_EQ(amp_stage_drive(1, 2, 0.5f), 3.0f);   // 0.5 x 6, held at 3
  EXPECT_EQ(amp_stage_drive(1, 1, 0.5f), 1.25f);  // x 2.5
  EXPECT_EQ(amp_stage_drive(0, 1, 7.0f), 3.0f);
  EXPECT_EQ(amp_stage_drive(2, 0, 0.0f), 2.5f);
  EXPECT_EQ(amp_drive_step(1.0f, 2.0f), 2.0f);
  EXPECT_FLOAT_EQ(amp_drive_step(2.0f, 0.0f), 1.84f);
  EXPECT_EQ(amp_drive_step(NAN, 0.5f), 0.5f);

  struct Case {
    const char* what;
    bool tap;
    bool live;
    float drive;
    std::size_t segments;
    bool levels;
  } cases[] = {
      {"no tap: only the CLIP stage's fixed drive", false, true, 0.0f, 1, true},
      {"driven: each stage shows its part", true, true, 0.8f, 3, true},
      {"a NaN drive counts as 0", true, true, NAN, 1, true},
      {"not live: no segments and no levels", true, false, 0.8f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("amp");
    b.editor.set_value("model", 2.0);
    if (c.tap) b.new_tap(1, {0.5f, c.drive, 0.25f});
    b.live = c.live;
    b.frames(1);
    const auto segments = b.paths(61, 2.5f);
    ASSERT_EQ(segments.size(), c.segments);
    if (c.segments > 0) {
      // The last one is the CLIP stage's, over -2.5 .. 2.5 of its 6-unit curve.
      const DrawOp* clip = segments.back();
      const float width = clip->points.back().x - clip->points.front().x;
      const auto curves = b.paths(121, 1.5f);
      const float full = curves.back()->points.back().x - curves.back()->points.front().x;
      EXPECT_NEAR(width / full, 5.0f / 6.0f, 1e-4f);
    }
    EXPECT_TRUE(std::isfinite(b.display(kAmpDriveSlot)));
    const bool has_levels = b.text(c.tap ? "in -6 dB   out -12 dB" : "in -140 dB   out -140 dB") != nullptr;
    EXPECT_EQ(has_levels, c.levels);
  }

  // Up at once, down by 8 % a frame.
  EffectBench b("amp");
  b.new_tap(1, {0.5f, 2.0f, 0.5f});
  b.frames(1);
  EXPECT_EQ(b.display(kAmpDriveSlot), 2.0f);
  b.tap->set_level(1, 0.0f);
  b.frames(1);
  EXPECT_FLOAT_EQ(b.display(kAmpDriveSlot), 1.84f);
  EXPECT_TRUE(b.h.output().repaint);
}

TEST(AmpPanel, ToneResponse) {
  // Flat controls through the cabinet, as the RBJ cookbook designs them at 48 kHz.
  const auto chain = amp_display_sections(0, 0, 0, 0, true);
  EXPECT_EQ(chain.size(), 10u);
  struct Point {
    double f;
    float db;
  } points[] = {{30, -17.6f}, {100, 2.6f}, {420, -3.1f}, {2700, 3.4f}, {8000, -16.1f}};
  for (const Point& p : points) EXPECT_NEAR(tone_db(chain, p.f), p.db, 0.1f) << p.f;
  EXPECT_NEAR(tone_db(amp_display_sections(12, 0, 0, 0, false), 130.0), 6.0f, 0.05f);
  EXPECT_NEAR(tone_db(amp_display_sections(0, 0, 0, 0, false), 1000.0), 0.0f, 1e-3f);

  // The scale: 0 dB at 0.42 of the height, 24 dB per 0.4 of it, held to -60 .. +30.
  EXPECT_FLOAT_EQ(amp_response_y(kTone, 0.0f), 12.0f + 210.0f);
  EXPECT_FLOAT_EQ(amp_response_y(kTone, -24.0f), 12.0f + 410.0f);
  EXPECT_EQ(amp_response_y(kTone, -100.0f), amp_response_y(kTone, -60.0f));
  EXPECT_EQ(amp_response_y(kTone, 50.0f), amp_response_y(kTone, 30.0f));

  // The drawn curves: the chain filled and stroked in the accent, the stack in blue;
  // without the cabinet the stack alone in the accent.
  for (bool cab : {true, false}) {
    SCOPED_TRACE(cab);
    EffectBench b("amp");
    b.editor.set_value("cab", cab ? 1.0 : 0.0);
    b.editor.set_value("bass", 6.0);
    b.frames(1);
    const auto bold = b.paths(322, 2.0f);
    const auto thin = b.paths(322, 1.2f);
    ASSERT_EQ(bold.size(), 1u);
    ASSERT_EQ(thin.size(), cab ? 1u : 0u);
    EXPECT_EQ(bold[0]->stroke.colour, kAmpAccent);
    for (std::size_t i : {0u, 40u, 160u, 321u}) {
      const float x = kTone.left + static_cast<float>(i) / 321.0f * kTone.width();
      const double f = 30.0 * std::pow(16000.0 / 30.0, (x - kTone.left) / kTone.width());
      const float want = amp_response_y(kTone, tone_db(amp_display_sections(6, 0, 0, 0, cab), f));
      EXPECT_NEAR(bold[0]->points[i].y, want, 0.02f) << i;
    }
    EXPECT_NE(b.text(cab ? "THROUGH THE CABINET" : "TONE STACK"), nullptr);
  }
}

TEST(AmpPanel, InputSpectrumNeedsItsLane) {
  // Meshes: the chain's fill under the cabinet curve, and the spectrum's when drawn.
  struct Case {
    const char* what;
    std::size_t lanes;
    float amplitude;
    std::size_t meshes;
  } cases[] = {{"noise in lane 0", 1, 0.3f, 2}, {"silence", 1, 0.0f, 1}, {"a tap without lanes", 0, 0.3f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("amp");
    b.new_tap(c.lanes, {0.5f, 0.5f, 0.5f});
    std::vector<float> v(8192);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = c.amplitude * std::sin(0.37f * static_cast<float>(i * i % 977));
    if (c.lanes > 0) b.fill_lane(0, v);
    b.frames(2);
    EXPECT_EQ(b.rec().of_kind(DrawKind::Mesh).size(), c.meshes);
  }
}

TEST(AmpPanel, ModelAndCabinetControls) {
  // The model row spans (24, 541)..(254, 563); the pill (24, 568)..(110, 586).
  EffectBench b("amp");
  b.frames(2);
  b.editor.clear_events();
  b.click({24.0f + 230.0f * 2.5f / 3.0f, 552.0f});
  const std::size_t model = b.index("model");
  testing::expect_events(b.editor.events(),
                         {testing::begin_of(model), testing::value_of(model, 2.0), testing::end_of(model)});
  b.editor.clear_events();
  b.click({67.0f, 577.0f});
  const std::size_t cab = b.index("cab");
  testing::expect_events(b.editor.events(), {testing::begin_of(cab), testing::value_of(cab, 0.0), testing::end_of(cab)});
  EXPECT_NE(b.text("MODEL"), nullptr);
  EXPECT_NE(b.text("High Gain"), nullptr);
  // Narrow panels put the shorter labels over the tone box.
  EffectBench n("amp", Rect{0, 0, 700, 420});
  n.frames(1);
  EXPECT_NE(n.text("High"), nullptr);
  EXPECT_NE(n.text("Cab"), nullptr);
}

TEST(AmpPanel, HeaderLevelsFromTheAmpsOwnMeter) {
  AmpProcessor amp;
  testing::render_at_defaults(amp, "amp", 8, [](std::size_t n) {
    const float v = testing::sine(440.0, n, 0.5f);
    return std::pair{v, v};
  });
  EffectBench b("amp");
  b.tap = amp.meter_tap();
  b.frames(1);
  bool found = false;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Text)) found = found || op->text.rfind("in -6 dB   out ", 0) == 0;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace brovane
