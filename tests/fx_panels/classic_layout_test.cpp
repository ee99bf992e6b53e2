// The classic arrangement shared by the optical, FET, bus compressor and clipper panels:
// where the columns and the side knobs fall at the editor's sizes, and what the
// gain-reduction meter shows for a reduction, a full scale and the live flag.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "panels/devices/dynamics/classic_layout.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "tests/fx_panels/classic_bench.hpp"

namespace brovane {
namespace {

using testing::unstroked_rects;

constexpr Rgba kRed = Rgba::hex(0xe06a4a);
constexpr Rgba kSecondary = Rgba::hex(0x9aa0a9);
constexpr Rgba kTrack = Rgba::hex(0x121315);

TEST(ClassicLayout, ColumnsAndSideKnobsFollowThePanel) {
  struct Case {
    Rect panel;
    float knob, column, middle_left, middle_right;
  } cases[] = {
      {{0, 0, 1040, 618}, 96.0f, 156.0f, 176.0f, 864.0f},
      {{0, 0, 700, 420}, 50.0f, 98.0f, 114.0f, 586.0f},
      {{0, 0, 1600, 900}, 96.0f, 156.0f, 176.0f, 1424.0f},
      {{0, 0, 779, 420}, 50.0f, 98.0f, 114.0f, 665.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.panel.right) + " x " + std::to_string(c.panel.bottom));
    Painter none;
    const PanelLayout l = fx_panel_layout(none, c.panel, 1);
    const ClassicColumns cols = classic_columns(l);
    EXPECT_EQ(cols.knob, c.knob);
    EXPECT_EQ(cols.left.width(), c.column);
    EXPECT_EQ(cols.right.width(), c.column);
    EXPECT_EQ(cols.middle.left, c.middle_left);
    EXPECT_EQ(cols.middle.right, c.middle_right);
    EXPECT_EQ(cols.left.top, l.graph.top);
    EXPECT_EQ(cols.middle.bottom, l.graph.bottom);
  }
  // The 1040 x 618 graph is 500 high.
  Painter none;
  EXPECT_EQ(fx_panel_layout(none, {0, 0, 1040, 618}, 1).graph.height(), 500.0f);
  // A graph narrower than both side columns and 16 points between them has no columns.
  const ClassicColumns thin = classic_columns(fx_panel_layout(none, {0, 0, 210, 420}, 1));
  EXPECT_TRUE(thin.left.is_empty() && thin.middle.is_empty() && thin.right.is_empty());
}

// One meter drawn alone in a frame.
struct MeterShot {
  testing::Bench b{"compressor", {1040, 618}};
  Rect below;
  MeterShot(const Rect& r, float g, float m, bool live, std::optional<MeterTag> tag = std::nullopt) {
    b.draw = [&, r, g, m, live, tag](EditorSurface&, Ui& ui) {
      below = classic_meter(ui.painter(), r, "GAIN REDUCTION", g, m, live, tag);
    };
    b.frames(1);
  }
  const PaintRecorder& rec() const { return b.h.painted(); }
  const DrawOp* readout() const {
    for (const DrawOp* op : rec().of_kind(DrawKind::Text)) {
      if (op->text.ends_with(" dB")) return op;
    }
    return nullptr;
  }
  // The reduction bar's width, or 0 without one.
  float bar() const {
    const auto bars = unstroked_rects(rec(), kRed);
    return bars.empty() ? 0.0f : bars[0]->rect.width();
  }
  std::vector<std::string> tick_labels() const {
    std::vector<std::string> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Text)) {
      if (op->font_size == 8.0f) out.push_back(op->text);
    }
    return out;
  }
};

TEST(ClassicMeter, ReadoutBarAndTicks) {
  // The editor's middle column: a tall meter (face 54), the track 672 wide.
  const Rect tall{176, 12, 864, 482};
  const float track = 672.0f;
  struct Case {
    const char* what;
    float g, m;
    bool live;
    const char* text;
    Rgba colour;
    float bar;
  } cases[] = {
      {"exactly 0.05 dB: formatted, not red", 0.05f, 18.0f, true, "-0.1 dB", kSecondary, track * 0.05f / 18.0f},
      {"3.2 dB", 3.2f, 18.0f, true, "-3.2 dB", kRed, track * 3.2f / 18.0f},
      {"beyond full scale: the bar stops at the track's end", 40.0f, 24.0f, true, "-40.0 dB", kRed, track},
      {"just under 0.05", 0.049f, 12.0f, true, "0.0 dB", kSecondary, track * 0.049f / 12.0f},
      {"0.02 dB: no bar", 0.02f, 12.0f, true, "0.0 dB", kSecondary, 0.0f},
      {"not live", 6.0f, 18.0f, false, "0.0 dB", kSecondary, 0.0f},
      {"not a number", NAN, 18.0f, true, "0.0 dB", kSecondary, 0.0f},
      {"negative", -3.0f, 18.0f, true, "0.0 dB", kSecondary, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MeterShot s(tall, c.g, c.m, c.live);
    const DrawOp* r = s.readout();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->text, c.text);
    EXPECT_EQ(r->fill, c.colour);
    EXPECT_EQ(r->font_size, 17.0f);
    EXPECT_NEAR(s.bar(), c.bar, 1e-3f);
    EXPECT_EQ(unstroked_rects(s.rec(), kTrack).size(), 1u);
    EXPECT_EQ(s.below, (Rect{176, 72, 864, 482}));
  }

  struct Ticks {
    float m;
    std::vector<std::string> labels;
  } ticks[] = {{18.0f, {"3", "6", "9", "12", "15"}}, {24.0f, {"6", "12", "18"}}, {12.0f, {"3", "6", "9"}}};
  for (const Ticks& t : ticks) {
    SCOPED_TRACE(t.m);
    const MeterShot s(tall, 1.0f, t.m, true);
    EXPECT_EQ(s.tick_labels(), t.labels);
    // Each tick is a 3 px mark under the track at a whole pixel's centre.
    int marks = 0;
    for (const DrawOp* op : s.rec().of_kind(DrawKind::Path)) {
      if (op->points.size() == 2 && op->points[0].y == 57.0f && op->points[1].y == 60.0f) {
        ++marks;
        EXPECT_EQ(op->points[0].x - std::floor(op->points[0].x), 0.5f);
      }
    }
    EXPECT_EQ(marks, static_cast<int>(t.labels.size()));
  }

  // A short meter: face 46, readout 15, ticks without numbers.
  const MeterShot low({176, 12, 864, 212}, 1.0f, 18.0f, true);
  EXPECT_EQ(low.readout()->font_size, 15.0f);
  EXPECT_TRUE(low.tick_labels().empty());
  EXPECT_EQ(low.below.top, 12.0f + 46.0f + 6.0f);
}

TEST(ClassicMeter, TagGivesWayBeforeItReachesTheReadout) {
  constexpr std::string_view kTag = "HOLDING 2.5 dB \u00b7 LETS GO OVER 3.1 s";
  int shown = 0, left_out = 0;
  for (float w = 150.0f; w <= 700.0f; w += 10.0f) {
    SCOPED_TRACE(w);
    const MeterShot s({100, 12, 100 + w, 300}, 12.5f, 18.0f, true, MeterTag{kTag, Rgba::hex(0x57b894)});
    const auto tag = s.rec().texts(kTag);
    if (tag.empty()) {
      ++left_out;
      continue;
    }
    ++shown;
    EXPECT_LT(tag[0]->rect.right + 12.0f, s.readout()->rect.left);
  }
  EXPECT_GT(shown, 0);
  EXPECT_GT(left_out, 0);
}

TEST(ClassicLayout, NearestLogStep) {
  const double ratios[] = {4.0, 8.0, 12.0, 20.0};
  EXPECT_EQ(nearest_log_step(ratios, 6.0), 1u);                   // |ln 6/8| < |ln 6/4|
  EXPECT_EQ(nearest_log_step(ratios, 5.65), 0u);
  EXPECT_EQ(nearest_log_step(ratios, 5.66), 1u);
  // At the geometric middle of two steps the lower one wins.
  const double octave[] = {2.0, 8.0};
  EXPECT_EQ(nearest_log_step(octave, 4.0), 0u);
  EXPECT_EQ(nearest_log_step(octave, 4.0 + 1e-9), 1u);
  EXPECT_EQ(nearest_log_step(ratios, 0.0), 0u);                   // taken as 1e-6
  EXPECT_EQ(nearest_log_step(ratios, NAN), 0u);
  EXPECT_EQ(nearest_log_step(ratios, 1000.0), 3u);
}

}  // namespace
}  // namespace brovane
