// What the de-esser, imager, chorus, amp, synthesizer and drum kit panels share: every
// accent turns grey with the snapshot's flag, every size from nothing to 1600 x 900
// draws finite shapes (and nothing at all at 0 x 0), with and without a tap; and the
// imager reading its own processor's meter.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "effect_panel_bench.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/devices/modulation/imager/imager_processor.hpp"
#include "panels/devices/colour/amp_panel.hpp"
#include "panels/devices/dynamics/deesser_panel.hpp"
#include "panels/devices/instruments/drums_panel.hpp"
#include "panels/devices/instruments/synth_panel.hpp"
#include "panels/devices/modulation/chorus_panel.hpp"
#include "panels/devices/modulation/imager_panel.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane::effect_panels_test {
namespace {

using testing::EffectBench;

struct Device {
  const char* id;
  Rgba accent;
  std::size_t lanes;
  float first_readout = 0.5f;
  int accent_marks = 4;  // at least this many shapes in the accent
};
constexpr Device kDevices[] = {
    {"deesser", kDeesserAccent, 4},
    {"imager", kImagerAccent, 2},
    {"chorus", kChorusAccent, 0},
    {"amp", kAmpAccent, 1},
    {"synth", kSynthAccent, 1, 4.0f},  // four voices: the live trace
    {"drums", kDrumsAccent, 0, 0.5f, 3},  // the kit button and two knob arcs; the pads mix it
};

// A tap of the device's shape: noisy lanes, readouts that light every live mark.
void live_tap(EffectBench& b, const Device& d) {
  b.new_tap(d.lanes, {d.first_readout, -3.0f, 0.4f});
  std::uint32_t s = 7;
  for (std::size_t lane = 0; lane < d.lanes; ++lane) {
    std::vector<float> v(4096);
    for (float& x : v) {
      s = s * 1664525u + 1013904223u;
      x = 0.4f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    b.fill_lane(lane, v);
  }
}

int uses_of(const PaintRecorder& rec, Rgba accent) {
  std::set<std::tuple<int, int, int, int>> shades;
  for (int a = 1; a <= 255; ++a) {
    const Rgba c = at_alpha(accent, static_cast<std::uint8_t>(a));
    shades.insert({c.r, c.g, c.b, c.a});
  }
  auto is = [&](Rgba c) { return shades.count({c.r, c.g, c.b, c.a}) != 0; };
  int n = 0;
  for (const DrawOp& op : rec.ops()) {
    n += is(op.fill) || is(op.stroke.colour) ? 1 : 0;
    for (const MeshVertex& v : op.vertices) n += is(v.colour) ? 1 : 0;
  }
  return n;
}

TEST(EffectPanels, GreyFlagTurnsTheAccentGrey) {
  for (const Device& d : kDevices) {
    SCOPED_TRACE(d.id);
    EffectBench lit(d.id);
    live_tap(lit, d);
    lit.frames(2);
    EXPECT_GE(uses_of(lit.rec(), d.accent), d.accent_marks);
    EffectBench grey(d.id);
    grey.snapshot.dimmed = true;
    live_tap(grey, d);
    grey.frames(2);
    EXPECT_EQ(uses_of(grey.rec(), d.accent), 0);
    EXPECT_GE(uses_of(grey.rec(), Rgba::hex(0x6e757f)), d.accent_marks);
  }
}

// 36 and 90 wide leave the synthesizer's filter and oscillator boxes too narrow for one
// curve step.
TEST(EffectPanels, EverySizeDrawsFiniteShapes) {
  const Rect sizes[] = {{0, 0, 0, 0},     {0, 0, 1, 1},     {0, 0, 36, 400},   {0, 0, 40, 30},
                        {0, 0, 90, 400},  {0, 0, 120, 90},  {0, 0, 300, 140},  {0, 0, 700, 420},
                        {0, 0, 1600, 90}, {0, 0, 90, 900},  {0, 0, 1600, 900}};
  for (const Device& d : kDevices) {
    for (const Rect& r : sizes) {
      for (bool with_tap : {false, true}) {
        SCOPED_TRACE(std::string(d.id) + " " + std::to_string(r.right) + " x " + std::to_string(r.bottom) +
                     (with_tap ? " with a tap" : ""));
        EffectBench b(d.id, r);
        if (with_tap) live_tap(b, d);
        b.frames(2);
        testing::expect_finite(b.rec());
        EXPECT_FALSE(b.h.output().failed);
        if (r.is_empty()) {
          EXPECT_TRUE(b.rec().ops().empty());
        }
      }
    }
  }
}

TEST(EffectPanels, ImagerReadsItsOwnProcessor) {
  // A left-only sine through the imager at its defaults: the dots on the L diagonal,
  // no correlation and side as loud as mid.
  ImagerProcessor imager;
  testing::render_at_defaults(imager, "imager", 40,
                              [](std::size_t n) { return std::pair{testing::sine(300.0, n, 0.5f), 0.0f}; });
  EffectBench b("imager");
  b.tap = imager.meter_tap();
  b.frames(1);
  EXPECT_NE(b.text("+0.00"), nullptr);
  EXPECT_NE(b.text("side +0.0 dB vs mid"), nullptr);
  const DrawOp* dots = nullptr;
  for (const DrawOp* m : b.rec().of_kind(DrawKind::Mesh)) {
    if (m->vertices.size() == 4 * kScopePairs) dots = m;
  }
  ASSERT_NE(dots, nullptr);
  int off_diagonal = 0;
  for (std::size_t i = 0; i < kScopePairs; ++i) {
    const Vec2 a = dots->vertices[4 * i].pos;
    const float dx = a.x + 0.8f - 262.0f, dy = a.y + 0.8f - 262.0f;
    off_diagonal += std::fabs(dx - dy) > 0.01f ? 1 : 0;
  }
  EXPECT_EQ(off_diagonal, 0);
}

}  // namespace
}  // namespace brovane::effect_panels_test
