// What the transient shaper, gate, limiter and multiband panels share: the dispatcher
// draws each, the grey flag turns every accent grey, and no size from 0 x 0 to
// 1600 x 900 gives a NaN vertex or trips an assert, with or without a tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dynamics_panel_bench.hpp"
#include "panels/devices/dynamics/dynamics_scenes.hpp"
#include "panels/devices/dynamics/gate_panel.hpp"
#include "panels/devices/dynamics/limiter_panel.hpp"
#include "panels/devices/dynamics/multiband_panel.hpp"
#include "panels/devices/dynamics/transient_panel.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane::dynamics_panels_test {
namespace {

using testing::DynBench;

struct Device {
  const char* id;
  const char* title;      // a text only this panel draws
  std::vector<Rgba> accents;  // colours the grey flag replaces
};
const Device kDevices[] = {
    {"transient", "ONE HIT", {kTransientAccent}},
    {"gate", "THRESHOLD -45.0 dB", {kGateAccent}},
    {"limiter", "TRUE PEAK MAX", {kLimiterAccent}},
    {"multiband", "MID", {kMultibandColours.begin(), kMultibandColours.end()}},
};

// Uses of a colour at any alpha from `min_alpha` up, premultiplied as the painter takes it.
int uses(const PaintRecorder& rec, Rgba base, int min_alpha) {
  std::set<std::tuple<int, int, int, int>> forms;
  for (int a = min_alpha; a <= 255; ++a) {
    const Rgba c = at_alpha(base, static_cast<std::uint8_t>(a));
    forms.insert({c.r, c.g, c.b, c.a});
  }
  auto is = [&](Rgba c) { return forms.count({c.r, c.g, c.b, c.a}) != 0; };
  int n = 0;
  for (const DrawOp& op : rec.ops()) {
    n += is(op.fill) || is(op.stroke.colour);
    for (const MeshVertex& v : op.vertices) n += is(v.colour);
  }
  return n;
}

TEST(DynamicsPanels, DispatcherDrawsEach) {
  for (const Device& d : kDevices) {
    DynBench b(d.id);
    b.frames(2);
    EXPECT_EQ(b.count(d.title), 1u) << d.id;
  }
}

TEST(DynamicsPanels, GreyFlagTurnsEveryAccentGrey) {
  for (const Device& d : kDevices) {
    SCOPED_TRACE(d.id);
    for (bool grey : {false, true}) {
      DynBench b(d.id);
      b.snapshot.dimmed = grey;
      b.tap = synthetic_dynamics_tap(b.editor);
      b.frames(2);
      int n = 0;
      // The multiband's band columns keep their colour, faint (alpha 5 when grey).
      const int min_alpha = std::string_view(d.id) == "multiband" ? 16 : 1;
      for (Rgba c : d.accents) n += uses(b.painted(), c, min_alpha);
      if (grey) {
        EXPECT_EQ(n, 0);
        EXPECT_GT(uses(b.painted(), Rgba::hex(0x6e757f), 255), 3);
      } else {
        EXPECT_GT(n, 3);
      }
    }
  }
}

TEST(DynamicsPanels, EverySizeDrawsFiniteGeometry) {
  const Rect sizes[] = {{0, 0, 0, 0},     {0, 0, 1, 1},     {0, 0, 40, 30},    {0, 0, 150, 100},
                        {0, 0, 300, 120}, {0, 0, 100, 900}, {0, 0, 700, 420},  {0, 0, 779, 200},
                        {0, 0, 780, 164}, {0, 0, 1040, 618}, {0, 0, 1400, 140}, {0, 0, 1600, 900}};
  for (const Device& d : kDevices) {
    for (bool with_tap : {false, true}) {
      DynBench b(d.id);
      if (with_tap) b.tap = synthetic_dynamics_tap(b.editor);
      for (const Rect& r : sizes) {
        SCOPED_TRACE(std::string(d.id) + (with_tap ? " with a tap " : " ") + std::to_string(r.right) + " x " +
                     std::to_string(r.bottom));
        b.panel = r;
        b.h.set_size({std::max(r.right, 1.0f), std::max(r.bottom, 1.0f)});
        b.frames(2);
        testing::expect_finite(b.painted());
        EXPECT_FALSE(b.h.output().failed);
        if (r.is_empty()) {
          EXPECT_TRUE(b.painted().ops().empty());
        }
      }
    }
  }
}

TEST(DynamicsPanels, NonFiniteMeterValuesNeverShowAsText) {
  const float bad[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (const Device& d : kDevices) {
    for (float v : bad) {
      SCOPED_TRACE(std::string(d.id) + " " + std::to_string(v));
      DynBench b(d.id);
      MeterTap& tap = b.make_tap(6, 2, std::vector<float>(240, v), std::vector<float>(8, v));
      for (std::size_t l = 6; l < 8; ++l) {
        for (int i = 0; i < 300; ++i) tap.lane(l).push(v);
      }
      b.frames(2);
      testing::expect_finite(b.painted());
      for (const DrawOp* t : b.painted().of_kind(DrawKind::Text)) {
        EXPECT_EQ(t->text.find("nan"), std::string::npos) << t->text;
        EXPECT_EQ(t->text.find("inf"), std::string::npos) << t->text;
      }
    }
  }
}

}  // namespace
}  // namespace brovane::dynamics_panels_test
