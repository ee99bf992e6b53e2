// What the four classic panels share, each drawn through the panel table: the grey flag
// turns every accent grey and drops the live marks, a panel without a meter tap shows
// no traces and an empty meter, and no size (down to nothing) gives a NaN vertex.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "panels/devices/dynamics/buscomp_panel.hpp"
#include "panels/devices/dynamics/classic_layout.hpp"
#include "panels/devices/dynamics/clipper_panel.hpp"
#include "panels/devices/dynamics/fet_panel.hpp"
#include "panels/devices/dynamics/opto_panel.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/fx_panels/classic_bench.hpp"

namespace brovane {
namespace {

using testing::ClassicBench;

struct Device {
  const char* id;
  Rgba accent;
  std::vector<float> readouts;  // a working tap's readouts
};
const Device kDevices[] = {
    {"opto", kOptoAccent, {4.0f, 0.6f, 3.4f, 2.0f}},
    {"fet", kFetAccent, {6.0f, 0.7f}},
    {"buscomp", kBusCompAccent, {3.0f}},
    {"clipper", kClipperAccent, {2.5f, 1.4f}},
};

int accent_uses(const PaintRecorder& rec, Rgba accent) {
  std::set<std::tuple<int, int, int, int>> tints;
  for (int a = 1; a <= 255; ++a) {
    const Rgba c = at_alpha(accent, static_cast<std::uint8_t>(a));
    tints.insert({c.r, c.g, c.b, c.a});
  }
  auto is = [&](Rgba c) { return tints.count({c.r, c.g, c.b, c.a}) != 0; };
  int n = 0;
  for (const DrawOp& op : rec.ops()) {
    if (is(op.fill) || is(op.stroke.colour)) ++n;
    for (const MeshVertex& v : op.vertices) n += is(v.colour) ? 1 : 0;
  }
  return n;
}

void fill(ClassicBench& b, const Device& d) {
  b.fill_tap(d.readouts, std::string(d.id) == "buscomp" ? 4 : 3, std::vector<float>(240, 0.5f));
}

TEST(ClassicPanels, GreyFlagTurnsEveryAccentGreyAndDropsLiveMarks) {
  for (const Device& d : kDevices) {
    SCOPED_TRACE(d.id);
    ClassicBench lit(d.id);
    fill(lit, d);
    lit.editor.set_value("delta", 1.0);
    lit.editor.set_value("all", 1.0);
    lit.frames(2);
    EXPECT_GE(accent_uses(lit.painted(), d.accent), 3);
    EXPECT_NE(lit.meter_readout(), "0.0 dB");
    EXPECT_NE(testing::meter_bar(lit.painted()), nullptr);

    ClassicBench grey(d.id);
    fill(grey, d);
    grey.snapshot.dimmed = true;
    grey.editor.set_value("delta", 1.0);
    grey.editor.set_value("all", 1.0);
    grey.frames(2);
    EXPECT_EQ(accent_uses(grey.painted(), d.accent), 0);
    EXPECT_GT(accent_uses(grey.painted(), kClassicGrey), 5);
    // The meter reads nothing and its bar stays empty; the traces of the tap still run.
    EXPECT_EQ(grey.meter_readout(), "0.0 dB");
    EXPECT_EQ(testing::meter_bar(grey.painted()), nullptr);
  }
}

TEST(ClassicPanels, WithoutATapNothingLiveIsDrawn) {
  for (const Device& d : kDevices) {
    SCOPED_TRACE(d.id);
    ClassicBench with(d.id);
    fill(with, d);
    with.frames(2);
    ClassicBench none(d.id);
    none.frames(2);
    EXPECT_EQ(none.meter_readout(), "0.0 dB");
    EXPECT_EQ(testing::meter_bar(none.painted()), nullptr);
    // Trace fills are meshes: the tap's traces are gone (the clipper's curve fill stays).
    const std::size_t curve_fills = std::string(d.id) == "clipper" ? 1u : 0u;
    EXPECT_EQ(none.painted().of_kind(DrawKind::Mesh).size(), curve_fills);
    EXPECT_GT(with.painted().of_kind(DrawKind::Mesh).size(), curve_fills);
  }
}

TEST(ClassicPanels, AnySizeDrawsNoNaNAndNothingAtZero) {
  const Rect sizes[] = {{0, 0, 0, 0}, {0, 0, 40, 30}, {0, 0, 300, 120}, {0, 0, 779, 420}, {0, 0, 1600, 900},
                        {0, 0, 1040, 60}, {0, 0, 90, 618}};
  for (const Device& d : kDevices) {
    for (const Rect& r : sizes) {
      for (bool tap : {false, true}) {
        SCOPED_TRACE(std::string(d.id) + " " + std::to_string(r.right) + " x " + std::to_string(r.bottom) +
                     (tap ? " with a tap" : ""));
        ClassicBench b(d.id, r);
        if (tap) fill(b, d);
        b.hover({r.right / 2.0f, r.bottom / 2.0f});
        b.frames(2);
        EXPECT_TRUE(testing::all_finite(b.painted()));
        if (r.is_empty()) {
          EXPECT_TRUE(b.painted().ops().empty());
        }
        // A drag anywhere writes nothing it should not: only finite values.
        b.drag({r.right / 2.0f, r.bottom / 3.0f}, {r.right / 2.0f, r.bottom / 3.0f + 30.0f}, 3);
        for (const UiEventRecord& e : b.editor.events()) EXPECT_TRUE(std::isfinite(e.value));
      }
    }
  }
}

// Panels so short that the bus compressor's plot and the clipper's curve plot have no
// height: their lines are neither drawn nor grabbed, so a drag over them writes nothing.
TEST(ClassicPanels, PlotsWithoutHeightTakeNoDrag) {
  struct Case {
    const char* device;
    Rect panel;
    const char* param;
    bool empty_plot;
  } cases[] = {
      {"buscomp", {0, 0, 1040, 215}, "threshold_db", buscomp_layout({0, 0, 1040, 215}).plot.is_empty()},
      {"clipper", {0, 0, 1040, 195}, "ceiling_db", clipper_layout({0, 0, 1040, 195}).plot.is_empty()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    ASSERT_TRUE(c.empty_plot);
    ClassicBench b(c.device, c.panel);
    b.frames(2);
    for (float x : {300.0f, 500.0f}) {
      for (float y = 60.0f; y < 90.0f; y += 4.0f) b.drag({x, y}, {x, y + 25.0f}, 3);
    }
    const std::size_t k = b.index(c.param);
    for (const UiEventRecord& e : b.editor.events()) EXPECT_NE(e.param_index, k);
    EXPECT_TRUE(testing::all_finite(b.painted()));
  }
}

}  // namespace
}  // namespace brovane
