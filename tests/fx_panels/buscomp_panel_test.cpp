// The bus compressor panel through the panel table: the threshold line on the history
// (where it sits, what a drag writes as the host sees it, its cursor), the stepped
// choices with automatic release, the key row with and without a sidechain source, and
// the mix control moving into the key row on a narrow panel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "panels/devices/dynamics/buscomp_panel.hpp"
#include "panels/fx/dynamics/key_strip.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/fx_panels/classic_bench.hpp"

namespace brovane {
namespace {

using testing::begin_of;
using testing::ClassicBench;
using testing::end_of;
using testing::expect_events;
using testing::value_of;

// The release cells at the editor's size: from x 360, five cells of 36.8 points.
Vec2 release_cell(int i) { return {360.0f + 36.8f * (static_cast<float>(i) + 0.5f), 552.0f}; }

std::vector<std::string> selected_labels(const ClassicBench& b) {
  return testing::selected_labels(b, kBusCompAccent);
}

TEST(BusCompPanel, ThresholdLineSitsOnTheHistorysPlot) {
  const BusCompLayout l = buscomp_layout(testing::kEditorPanel);
  EXPECT_EQ(l.history, (Rect{176, 72, 864, 482}));
  EXPECT_EQ(l.plot, (Rect{176, 93, 864, 482}));
  EXPECT_EQ(buscomp_threshold_y(l.plot, -48.0), l.plot.bottom);
  EXPECT_NEAR(buscomp_threshold_y(l.plot, 0.0), l.plot.top + l.plot.height() * 6.0f / 54.0f, 1e-4f);

  // The drawn line and its text follow the parameter.
  for (double thr : {0.0, -10.0, -40.0}) {
    SCOPED_TRACE(thr);
    ClassicBench b("buscomp");
    b.editor.set_value("threshold_db", thr);
    b.frames(2);
    const float y = buscomp_threshold_y(l.plot, thr);
    int lines = 0;
    for (const DrawOp* op : b.painted().of_kind(DrawKind::Path)) {
      if (op->dashed && op->points.size() == 2 && op->points[0].y == y && op->points[0].x == 176.0f &&
          op->points[1].x == 864.0f) {
        ++lines;
        EXPECT_EQ(op->stroke.width, 1.0f);
      }
    }
    EXPECT_EQ(lines, 1);
  }
}

TEST(BusCompPanel, DraggingTheLineWritesOneGestureOfThreshold) {
  const Rect plot = buscomp_layout(testing::kEditorPanel).plot;
  const float per_db = plot.height() / 54.0f;
  struct Case {
    bool shift;
    float db_down;
    double want;
  } cases[] = {{false, 10.0f, -20.0}, {true, 10.0f, -12.5}, {false, 60.0f, -40.0}, {false, -20.0f, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.db_down) + (c.shift ? " with Shift" : ""));
    ClassicBench b("buscomp");
    const Vec2 from{500.0f, buscomp_threshold_y(plot, -10.0)};
    b.hover(from);
    b.frames(1);
    EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeVertical);
    b.editor.clear_events();
    b.h.set_shift(c.shift);
    b.drag(from, {from.x, from.y + c.db_down * per_db}, 4);
    b.frames(2);
    testing::expect_one_gesture(b.editor.events(), b.index("threshold_db"));
    EXPECT_NEAR(b.editor.get_param("threshold_db"), c.want, 1e-9);
  }
  // Off the line nothing moves and the cursor stays.
  ClassicBench b("buscomp");
  b.hover({500.0f, buscomp_threshold_y(plot, -10.0) + 20.0f});
  b.frames(1);
  EXPECT_EQ(b.h.output().cursor, CursorShape::Default);
}

TEST(BusCompPanel, ReleaseCellsAndAutomaticRelease) {
  ClassicBench b("buscomp");
  b.editor.set_value("release_s", 0.3);
  b.frames(2);
  // Automatic release on (the default): "Auto" whatever the time holds.
  EXPECT_EQ(selected_labels(b), (std::vector<std::string>{"4", "10", "Auto"}));
  const std::size_t autor = b.index("auto_release");
  const std::size_t rel = b.index("release_s");
  b.editor.clear_events();
  b.click(release_cell(1));  // ".3": the time and automatic release off, in one edit
  expect_events(b.editor.events(), {begin_of(autor), value_of(autor, 0.0), end_of(autor), begin_of(rel),
                                    value_of(rel, 0.3), end_of(rel)});
  b.frames(1);
  EXPECT_EQ(selected_labels(b), (std::vector<std::string>{"4", "10", ".3"}));
  b.editor.clear_events();
  b.click(release_cell(4));
  expect_events(b.editor.events(), {begin_of(autor), value_of(autor, 1.0), end_of(autor)});
  // Ratio and attack write their step values.
  b.editor.clear_events();
  b.click({22.0f + 34.0f * 2.5f, 552.0f});  // ratio "10"
  b.click({140.0f + 34.0f * 0.5f, 552.0f});  // attack ".1"
  const std::size_t ratio = b.index("ratio");
  const std::size_t attack = b.index("attack_ms");
  expect_events(b.editor.events(), {begin_of(ratio), value_of(ratio, 10.0), end_of(ratio), begin_of(attack),
                                    value_of(attack, 0.1), end_of(attack)});
}

TEST(BusCompPanel, KeyRowWithAndWithoutASidechainSource) {
  for (bool source : {false, true}) {
    SCOPED_TRACE(source ? "with a source" : "without a source");
    ClassicBench b("buscomp");
    b.fill_tap({2.0f}, 4, {0.5f, 0.4f});
    if (source) b.snapshot.sidechain_source = "host";
    b.frames(2);
    EXPECT_EQ(b.count("KEYED"), source ? 1u : 0u);
    // The strip's caption, and the legend's row with a source.
    const auto keys = b.painted().texts("KEY");
    ASSERT_EQ(keys.size(), source ? 2u : 1u);
    int strip_captions = 0;
    for (const DrawOp* k : keys) {
      if (std::fabs(k->rect.center().y - 501.0f) > 1.0f) continue;  // the key row's middle
      ++strip_captions;
      EXPECT_EQ(k->fill, source ? kKeyColour : Rgba::hex(0x6e757f));
    }
    EXPECT_EQ(strip_captions, 1);
    int key_lines = 0;
    for (const DrawOp* op : b.painted().of_kind(DrawKind::Path)) {
      if (op->stroke.colour == at_alpha(kKeyColour, 242)) ++key_lines;
    }
    EXPECT_EQ(key_lines > 0, source);
  }
  // The external switch writes one complete change.
  ClassicBench b("buscomp");
  b.frames(2);
  b.editor.clear_events();
  b.click({100.0f, 501.0f});
  const std::size_t sc = b.index("sc_external");
  expect_events(b.editor.events(), {begin_of(sc), value_of(sc, 1.0), end_of(sc)});
}

TEST(BusCompPanel, NarrowPanelMovesMixIntoTheKeyRow) {
  ClassicBench wide("buscomp");
  wide.frames(2);
  const DrawOp* mix = wide.text("MIX");
  ASSERT_NE(mix, nullptr);
  EXPECT_GT(mix->rect.top, 520.0f);  // the knob's caption in the band

  ClassicBench narrow("buscomp", {0, 0, 700, 420});
  narrow.frames(2);
  const DrawOp* field_caption = narrow.text("MIX");
  ASSERT_NE(field_caption, nullptr);
  EXPECT_NEAR(field_caption->rect.center().y, 321.0f, 0.5f);  // the key row's middle
  EXPECT_NEAR(field_caption->rect.right, 692.0f - 57.0f, 0.5f);
  const DrawOp* hpf = narrow.text("SC HPF");
  ASSERT_NE(hpf, nullptr);
  EXPECT_LT(hpf->rect.right, field_caption->rect.left - 10.0f);
  EXPECT_EQ(narrow.count("100 %"), 1u);  // the field's value, no knob's
}

}  // namespace
}  // namespace brovane
