// What the four colour panels share: the grey flag, and every size from nothing to
// large, with and without a meter tap, drawing only finite geometry.
#include <gtest/gtest.h>

#include <vector>

#include "effect_panel_bench.hpp"

namespace brovane::colour_panels_test {
namespace {

using testing::EffectBench;

// A tap with a device's lane count, noise in its lanes and its readouts set.
void busy_tap(EffectBench& b, std::size_t lanes) {
  b.new_tap(lanes, {0.7f, 0.6f, 2.0f, -3.0f, 0.4f});
  std::vector<float> v(4096);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.4f * std::sin(0.37f * static_cast<float>(i * i % 977));
  for (std::size_t l = 0; l < lanes; ++l) b.fill_lane(l, v);
}

struct Device {
  const char* id;
  std::size_t lanes;
  std::vector<Rgba> accents;  // drawn grey under the flag
};
const Device kDevices[] = {
    {"saturator", 1, {Rgba::hex(0xd46a6a)}},
    {"retro", 4, {}},
    {"tubeeq", 2, {Rgba::hex(0xe3a545), Rgba::hex(0x4fb3c8)}},
    {"bassenh", 3, {Rgba::hex(0x9a7bd8), Rgba::hex(0xe3a545)}},
};

bool uses(const PaintRecorder& rec, Rgba c) {
  for (const DrawOp& op : rec.ops()) {
    if (op.fill == c || op.stroke.colour == c) return true;
  }
  return false;
}

TEST(ColourPanels, GreyFlag) {
  for (const Device& d : kDevices) {
    SCOPED_TRACE(d.id);
    for (bool grey : {false, true}) {
      EffectBench b(d.id);
      b.snapshot.dimmed = grey;
      b.frames(1);
      EXPECT_TRUE(uses(b.rec(), Rgba::hex(0x6e757f)));
      for (Rgba accent : d.accents) EXPECT_EQ(uses(b.rec(), accent), !grey);
    }
  }
}

TEST(ColourPanels, EverySizeDrawsFiniteGeometry) {
  const Rect sizes[] = {{0, 0, 0, 0}, {0, 0, 40, 30}, {0, 0, 300, 120}, {0, 0, 779, 420}, {0, 0, 1600, 900}};
  for (const Device& d : kDevices) {
    for (const Rect& r : sizes) {
      for (bool tap : {false, true}) {
        SCOPED_TRACE(std::string(d.id) + " " + std::to_string(r.right) + "x" + std::to_string(r.bottom) +
                     (tap ? " tap" : ""));
        EffectBench b(d.id, r);
        if (tap) busy_tap(b, d.lanes);
        b.frames(2);
        EXPECT_FALSE(b.h.output().failed);
        testing::expect_finite(b.rec());
        // Only what has room is drawn: no box, bar or card turned inside out.
        for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
          EXPECT_GE(op->rect.width(), 0.0f);
          EXPECT_GE(op->rect.height(), 0.0f);
        }
        if (r.right == 0.0f) {
          EXPECT_TRUE(b.rec().ops().empty());
        }
      }
    }
  }
}

}  // namespace
}  // namespace brovane::colour_panels_test
