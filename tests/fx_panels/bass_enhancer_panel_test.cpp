// The bass enhancer panel: its axis, the note and harmonic levels against the cookbook's
// band limits, the bars and their labels, the crossover drag, the legend on narrow
// panels and the meter's fall. Panel 1040 x 618: graph (12, 12)..(1028, 512), W 968.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "colour_reference.hpp"
#include "effect_panel_bench.hpp"
#include "engine/devices/colour/bassenh/bassenh_partials.hpp"
#include "panels/devices/colour/bass_enhancer_panel.hpp"

namespace brovane {
namespace {

using testing::cookbook_db;
using testing::EffectBench;

// Harmonic k's level at the defaults from the cookbook's high- and low-pass prototypes.
double reference_level(double weight, double f) {
  // This Q is 1/√2, so each section is 3.01 dB down at its corner; counted twice below, a corner
  // costs 6.02 dB.
  const double q = 0.70710678;
  // Each band limit is counted twice, as two equal sections in series. At 110 Hz with weight 0.9:
  // 20 log10(0.2925) = -10.68, the high-pass takes 2 x 2.26 and the low-pass about 0.01, which
  // gives -15.2 dB.
  return 20.0 * std::log10(weight * 0.5 * 0.5 * 1.3) + 2.0 * cookbook_db(BiquadKind::HighPass, 48000.0, 100.0, q, 0, f) +
         2.0 * cookbook_db(BiquadKind::LowPass, 48000.0, 600.0, q, 0, f);
}

TEST(BassEnhancerPanel, AxisAndPartials) {
  const BassEnhancerLayout l = bass_enhancer_layout(testing::kDefaultPanel);
  EXPECT_FLOAT_EQ(l.width, 968.0f);
  EXPECT_FLOAT_EQ(l.x_of(20.0), 12.0f);
  EXPECT_FLOAT_EQ(l.x_of(2000.0), 980.0f);
  // Zero has no logarithm, so it is placed as 1 Hz, at about x = -618, well left of the graph but
  // finite.
  EXPECT_FLOAT_EQ(l.x_of(0.0), 12.0f + std::log(1.0f / 20.0f) / std::log(100.0f) * 968.0f);

  const auto p = bass_partials(48000.0f, 100.0f, 0.0f, 0.5f);
  EXPECT_EQ(p[0].hz, 55.0f);
  EXPECT_EQ(p[0].db, -6.0f);
  const struct {
    float hz;
    double weight;
    float db;
  } want[] = {{110.0f, 0.9, -15.2f}, {165.0f, 0.55, -16.1f}, {220.0f, 0.25, -22.3f}};
  // Entry 0 is the note itself, so row k is compared with entry k + 1: 2, 3 and 4 times 55 Hz.
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(p[k + 1].hz, want[k].hz);
    EXPECT_NEAR(p[k + 1].db, want[k].db, 0.05f) << k;
    EXPECT_NEAR(p[k + 1].db, reference_level(want[k].weight, want[k].hz), 0.01) << k;
  }
  // The note is not simply proportional to the crossover: 55/100 of 40 Hz would be 22, but 25 is
  // expected.
  EXPECT_EQ(bass_partials(48000.0f, 40.0f, -24.0f, 0.5f)[0].hz, 25.0f);
  EXPECT_EQ(bass_partials(48000.0f, 40.0f, -24.0f, 0.5f)[0].db, -30.0f);
  // With no harmonics the level is a finite -120 dB instead of the logarithm of zero.
  for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(bass_partials(48000.0f, 100.0f, 0.0f, 0.0f)[k].db, -120.0f);

  // The phone marker at 150 Hz: 12 + 0.4375 x 968.
  EffectBench b("bassenh");
  b.frames(1);
  const DrawOp* phone = nullptr;
  // The last dashed path wins, so this relies on the phone marker being painted after any other
  // dashed line.
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
    if (op->dashed) phone = op;
  }
  ASSERT_NE(phone, nullptr);
  EXPECT_NEAR(phone->points[0].x, 435.5f, 0.05f);
}

TEST(BassEnhancerPanel, BarsAndLabels) {
  // Bars stand on gy1 - 16 = 496, 441 points for 54 dB; labels 9 above, at least at 61.
  struct Case {
    const char* what;
    double harmonics;
    std::size_t bars;
  } cases[] = {{"defaults", 0.5, 4}, {"no harmonics", 0.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("bassenh");
    b.editor.set_value("harmonics", c.harmonics);
    b.frames(1);
    std::size_t bars = 0;
    // A bar is recognised only by its foot at 496 and its width of 10; a change to either in the
    // panel makes the count 0.
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) bars += op->rect.bottom == 496.0f && op->rect.width() == 10.0f;
    EXPECT_EQ(bars, c.bars);
    const DrawOp* note = b.text("NOTE");
    ASSERT_NE(note, nullptr);
    // The note's -6 dB is 48 dB above the -54 dB foot: 392 points up, and 9 more for the label,
    // gives y = 95.
    EXPECT_NEAR(note->rect.center().y, 496.0f - 48.0f / 54.0f * 441.0f - 9.0f, 0.05f);
    for (const char* label : {"2\u00d7", "3\u00d7", "4\u00d7"}) {
      const DrawOp* t = b.text(label);
      ASSERT_NE(t, nullptr) << label;
      if (c.harmonics == 0.0) {
        // Without harmonics the labels are still drawn, resting 9 points above the bars' foot: 496
        // - 9 = 487.
        EXPECT_NEAR(t->rect.center().y, 512.0f - 25.0f, 0.05f) << label;
      }
    }
  }
}

TEST(BassEnhancerPanel, CrossoverDrag) {
  // A tenth of the 968 points multiplies the frequency by 100^0.1 = 1.585, so 100 Hz becomes 158
  // in whole hertz. The other two drags would reach about 15 and 1079 Hz and stop at the limits,
  // 40 and 250.
  struct Case {
    float dx;
    double want;
  } cases[] = {{96.8f, 158.0}, {-400.0f, 40.0}, {500.0f, 250.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    EffectBench b("bassenh");
    b.frames(1);
    const BassEnhancerLayout l = bass_enhancer_layout(b.panel);
    const Vec2 at{l.x_of(100.0), 300.0f};
    b.hover(at);
    EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeHorizontal);
    // Cleared after the hover, so that the list holds the drag's events alone and front() is its
    // begin.
    b.editor.clear_events();
    b.drag(at, {at.x + c.dx, at.y}, 8);
    const auto& events = b.editor.events();
    const std::size_t freq = b.index("freq");
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), testing::begin_of(freq));
    EXPECT_EQ(events.back(), testing::end_of(freq));
    std::size_t begins = 0;
    for (const auto& e : events) {
      EXPECT_EQ(e.param_index, freq);
      begins += e.kind == UiEventKind::GestureBegin;
    }
    EXPECT_EQ(begins, 1u);
    EXPECT_EQ(b.editor.get_param("freq"), c.want);
  }
}

TEST(BassEnhancerPanel, NoCrossoverHandleWithoutAGraph) {
  // 60 points wide: the graph is 44 wide and the main graph has none.
  EffectBench b("bassenh", Rect{0, 0, 60, 618});
  b.frames(1);
  const BassEnhancerLayout l = bass_enhancer_layout(b.panel);
  ASSERT_LE(l.width, 0.0f);
  const Vec2 at{l.x_of(100.0), 300.0f};
  b.drag(at, {at.x + 20.0f, at.y}, 4);
  // Only the crossover is barred here; the drag may touch another control on so small a panel.
  for (const auto& e : b.editor.events()) EXPECT_NE(e.param_index, b.index("freq"));
  EXPECT_EQ(b.editor.get_param("freq"), 100.0);
}

TEST(BassEnhancerPanel, LegendOnNarrowPanels) {
  // As the width shrinks the harmonics' entry goes first, then the bass entry; the title stays at
  // all three widths.
  struct Case {
    float width;
    bool bass, added;
  } cases[] = {{1040, true, true}, {200, true, false}, {130, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EffectBench b("bassenh", Rect{0, 0, c.width, 618});
    b.frames(1);
    EXPECT_NE(b.text("LOW END"), nullptr);
    EXPECT_EQ(b.text("BASS") != nullptr, c.bass);
    EXPECT_EQ(b.text("ADDED HARMONICS") != nullptr, c.added);
  }
}

TEST(BassEnhancerPanel, MeterRisesAtOnceAndFalls) {
  EXPECT_EQ(bass_meter_step(-30.0f, -6.0f), -6.0f);
  // One step covers 8 % of the way down, so 0 towards -100 gives -8. A NaN counts as -140, hence
  // -11.2 below.
  EXPECT_FLOAT_EQ(bass_meter_step(0.0f, -100.0f), -8.0f);
  EXPECT_FLOAT_EQ(bass_meter_step(0.0f, NAN), -11.2f);

  EffectBench b("bassenh");
  b.new_tap(3, {0.0f, 0.5f});
  b.frames(1);
  EXPECT_NEAR(b.display(kBassMeterSlot), -6.02f, 0.01f);
  EXPECT_NE(b.text("-6"), nullptr);
  // Slot 1 holds the linear level the meter reads: 0.5 was -6.02 dB. The NaN now starts a fall
  // from there instead of spreading into the kept value.
  b.tap->set_level(1, NAN);
  b.frames(1);
  EXPECT_NEAR(b.display(kBassMeterSlot), -6.02f + (-140.0f + 6.02f) * 0.08f, 0.01f);
  // No tap: the meter reads -90 dB and shows "—" once at -60 or below.
  b.tap.reset();
  int frames = 0;
  // From about -16.7 the distance to -90 shrinks by 8 % a frame, so -60 is passed after some 11
  // frames. The limit of 100 ends the loop if the meter sticks.
  while (b.display(kBassMeterSlot) > -60.0f && frames < 100) {
    b.frames(1);
    ++frames;
  }
  EXPECT_NE(b.text("\u2014"), nullptr);
  EXPECT_GT(frames, 5);
}

}  // namespace
}  // namespace brovane
