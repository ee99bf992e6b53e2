// The limiter's panel through the dispatcher and the fake editor: the readout column's
// width, the ceiling line and its drag, the cards' places and texts, the red peak rule,
// the look-ahead note at three rates, and the panel over the tap of a real limiter run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "dynamics_panel_bench.hpp"
#include "panels/devices/dynamics/dynamics_scenes.hpp"
#include "panels/devices/dynamics/limiter_panel.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/dynamics/level_history.hpp"

namespace brovane::limiter_panel_test {
namespace {

using testing::DynBench;
using testing::strokes;

constexpr Rgba kWhite = Rgba::hex(0xffffff);
constexpr float kPerDb = 479.0f / 42.0f;  // the level area at 1040 x 618
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(LimiterPanel, LayoutOfTheColumnCeilingAndCards) {
  EXPECT_EQ(limiter_layout({0, 0, 780, 618}, -1.0).column_width, 150.0f);
  EXPECT_EQ(limiter_layout({0, 0, 779, 618}, -1.0).column_width, 104.0f);
  const LimiterLayout l = limiter_layout(testing::kEditorPanel, -1.0);
  EXPECT_FLOAT_EQ(l.levels.height(), 479.0f);
  EXPECT_NEAR(l.ceiling_y, 112.83f, 0.01f);
  EXPECT_EQ(l.card_height, 64.0f);
  const float tops[] = {12.0f, 82.0f, 152.0f, 222.0f};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(l.card(k).top, tops[k]);
    EXPECT_EQ(l.card(k).height(), 64.0f);
    EXPECT_EQ(l.card(k).left, 1028.0f - 150.0f);
  }
  // A short graph: no cards and no handle (the drag divides by the height).
  const LimiterLayout s = limiter_layout({0, 0, 1040, 120}, -1.0);  // a graph 2 pt high
  EXPECT_EQ(s.card_height, 0.0f);
  EXPECT_TRUE(s.ceiling_handle.is_empty());
  DynBench b("limiter", {0, 0, 1040, 120});
  b.make_tap(3, 0, {0.5f}, {3.0f, -1.0f, -9.0f, -9.0f, -1.0f});
  b.frames(2);
  EXPECT_EQ(b.count("TRUE PEAK"), 0u);
}

TEST(LimiterPanel, DraggingTheCeilingWritesOneGesture) {
  struct Case {
    bool shift;
    double want;
  } cases[] = {{false, -9.0}, {true, -3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    DynBench b("limiter");
    const Vec2 from{300.0f, 112.83f};
    b.hover(from);
    b.frame();
    EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeVertical);
    EXPECT_EQ(strokes(b.painted(), 2.0f, kWhite).size(), 1u);
    b.editor.clear_events();
    b.h.set_shift(c.shift);
    b.drag(from, {from.x, from.y + 8.0f * kPerDb}, 4);
    b.frames(2);
    EXPECT_NEAR(testing::one_gesture(b, "ceiling_db"), c.want, 1e-9);
    EXPECT_EQ(b.count(c.shift ? "CEILING -3.0 dB" : "CEILING -9.0 dB"), 1u);
  }
}

TEST(LimiterPanel, CardTexts) {
  struct Case {
    float readout;
    bool live;
    const char* text;
  } cases[] = {
      {-90.0f, true, "-90.0 dBTP"},    {-90.1f, true, "\u2014  dBTP"}, {-1.04f, true, "-1.0 dBTP"},
      {2.0f, true, "2.0 dBTP"},        {kNaN, true, "\u2014  dBTP"},   {kInf, true, "\u2014  dBTP"},
      {-kInf, true, "\u2014  dBTP"},   {-1.0f, false, "\u2014  dBTP"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(limiter_card_text(c.readout, c.live, "dBTP"), c.text) << c.readout << " " << c.live;
  }
  // Drawn: the readouts in card order, live or not.
  for (bool live : {true, false}) {
    SCOPED_TRACE(live);
    DynBench b("limiter");
    b.live = live;
    b.make_tap(3, 0, {0.5f}, {2.0f, -1.5f, -14.0f, -16.25f, -0.5f});
    b.frames(2);
    const char* want[] = {"-1.5 dBTP", "-0.5 dBTP", "-14.0 LUFS", "-16.2 LUFS"};
    const char* dash[] = {"\u2014  dBTP", "\u2014  dBTP", "\u2014  LUFS", "\u2014  LUFS"};
    const LimiterLayout l = limiter_layout(testing::kEditorPanel, -1.0);
    for (std::size_t k = 0; k < 4; ++k) {
      const auto t = b.painted().texts(live ? want[k] : dash[k]);
      ASSERT_GE(t.size(), 1u) << k;
      bool in_card = false;
      for (const DrawOp* op : t) in_card = in_card || l.card(k).contains(op->rect.center());
      EXPECT_TRUE(in_card) << k;
    }
  }
  // No tap: every card the dash form, the bar 0.
  DynBench none("limiter");
  none.frames(2);
  EXPECT_EQ(none.count("\u2014  dBTP"), 2u);
  EXPECT_EQ(none.count("\u2014  LUFS"), 2u);
  EXPECT_EQ(none.count("0.0"), 1u);
}

TEST(LimiterPanel, PeakIsRedOnlyBeyondCeilingPlusAThird) {
  EXPECT_FALSE(limiter_peak_over(-0.75f, -1.0));
  EXPECT_FALSE(limiter_peak_over(-1.0f + 0.3f, -1.0));  // the exact tie
  EXPECT_TRUE(limiter_peak_over(-0.69f, -1.0));
  EXPECT_FALSE(limiter_peak_over(kNaN, -1.0));
  DynBench b("limiter");
  b.make_tap(3, 0, {0.5f}, {0.0f, -0.5f, -0.5f, -0.5f, -0.76f});
  b.frames(2);
  const auto red = b.painted().texts("-0.5 dBTP");
  ASSERT_EQ(red.size(), 1u);
  EXPECT_EQ(red[0]->fill, kLimiterOverCeiling);
  const auto plain = b.painted().texts("-0.8 dBTP");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0]->fill, fx_colour::kPrimary);
  // Loudness cards are never red.
  for (const DrawOp* op : b.painted().texts("-0.5 LUFS")) EXPECT_EQ(op->fill, fx_colour::kPrimary);
}

TEST(LimiterPanel, LookAheadNoteCountsSamplesAtTheRate) {
  struct Case {
    double rate;
    const char* text;
  } cases[] = {{48000.0, "5 ms \u00b7 240 smp"}, {44100.0, "5 ms \u00b7 220 smp"}, {96000.0, "5 ms \u00b7 480 smp"}};
  for (const Case& c : cases) {
    DynBench b("limiter");
    b.sample_rate = c.rate;
    b.frames(2);
    EXPECT_EQ(b.count(c.text), 1u) << c.rate;
  }
  EXPECT_EQ(limiter_lookahead_samples(-48000.0), 0);
  EXPECT_EQ(limiter_lookahead_samples(std::nan("")), 0);
  EXPECT_EQ(limiter_lookahead_samples(1e300), std::numeric_limits<std::int64_t>::max());
}

TEST(LimiterPanel, OfflineRunOfALoudSine) {
  // +6 dB into a -1 dB ceiling: about 7 dB of reduction, the true peak held at the
  // ceiling and not red.
  DynBench b("limiter");
  b.editor.set_value("gain_db", 6.0);
  b.tap = offline_dynamics_tap(b.editor, OfflineRun{OfflineSignal::Sine, 1.0, 1000.0, 1.0});
  ASSERT_NE(b.tap, nullptr);
  const float gr = b.tap->level(0);
  const float peak = b.tap->level(1);
  EXPECT_NEAR(gr, 7.0f, 0.3f);
  EXPECT_NEAR(peak, -1.0f, 0.2f);
  b.frames(2);
  EXPECT_EQ(b.count(gr_readout_text(gr)), 1u);
  std::string peak_text = limiter_card_text(peak, true, "dBTP");
  const auto shown = b.painted().texts(peak_text);
  ASSERT_GE(shown.size(), 1u);
  EXPECT_EQ(shown[0]->fill, fx_colour::kPrimary);
}

}  // namespace
}  // namespace brovane::limiter_panel_test
