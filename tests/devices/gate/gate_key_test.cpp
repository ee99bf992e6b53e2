// The gate's key: its own input, or the sidechain runs the host passes when the external
// key is switched on (sc_external), used only when they cover the whole block.
#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <vector>

#include "engine/devices/dynamics/gate/gate_processor.hpp"
#include "tests/devices/gate/gate_fixture.hpp"

namespace brovane {
namespace {

using namespace gate_test;

TEST(GateKey, SidechainOpensAndClosesTheGate) {
  struct Case {
    const char* name;
    double input;
    double key;
    std::size_t key_short_by;  // frames missing from the sidechain runs
    bool open;
    float sidechain_slot;
  };
  const Case cases[] = {
      {"loud key opens a quiet input", 1e-4, 0.5, 0, true, 1.0f},
      {"silent key closes a loud input", 0.5, 0.0, 0, false, 1.0f},
      {"a key one frame short is ignored", 0.5, 0.0, 1, true, 0.0f},
  };
  const std::size_t n = 512;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GateProcessor p;
    p.prepare(48000.0f, 1024);
    p.set_params({{"hold_ms", 0.0}, {"release_ms", 5.0}});
    const std::vector<float> key = square(n, c.key);
    const Stereo in(square(n, c.input));
    for (int block = 0; block < 200; ++block) {
      Stereo out = in;
      ProcessContext ctx;
      ctx.sidechain_left = std::span<const float>(key.data(), n - c.key_short_by);
      ctx.sidechain_right = std::span<const float>(key.data(), n - c.key_short_by);
      p.process(out.l.data(), out.r.data(), static_cast<std::uint32_t>(n), ctx);
      if (block == 199) {
        const double gain = gain_at(in, out, n - 1);
        if (c.open) {
          EXPECT_EQ(out.l, in.l);
        } else {
          EXPECT_NEAR(gain, 0.01, 1e-6);
        }
      }
    }
    const std::shared_ptr<MeterTap> tap = p.meter_tap();
    EXPECT_EQ(tap->level(1), c.sidechain_slot);
    // Lane 2 shows the key's peak when the key is in use, else 0.
    const std::vector<float> lane2 = lane_values(*tap, 2);
    ASSERT_FALSE(lane2.empty());
    const float expected = c.sidechain_slot > 0.0f ? static_cast<float>(c.key) : 0.0f;
    EXPECT_EQ(lane2.back(), expected);
    // Lane 0 the input level, lane 1 the output level.
    EXPECT_EQ(lane_values(*tap, 0).back(), static_cast<float>(c.input));
    EXPECT_NEAR(lane_values(*tap, 1).back(), c.input * (c.open ? 1.0 : 0.01), c.input * 1e-6);
  }
}

TEST(GateKey, SilentInputStaysSilentWhateverTheKey) {
  Gate g = make_gate({});
  const Stereo key(noise(4000, 0.5, 3), noise(4000, 0.5, 4));
  Stereo s(std::vector<float>(4000, 0.0f));
  run(g, s, &key);
  for (float v : s.l) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(g.gain, 1.0f);
  EXPECT_EQ(g.meter.tap->level(1), 1.0f);
}

}  // namespace
}  // namespace brovane
