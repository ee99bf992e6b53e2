// The registry's gate, its slots, and the real-time rule: nothing on the audio-thread
// path allocates or frees.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/devices/dynamics/gate/gate_processor.hpp"
#include "engine/devices/dynamics/gate/gate_settings.hpp"
#include "tests/devices/gate/gate_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace gate_test;

// Builds the gate through the registry and directly, then checks the slots it exposes, the
// settings read from a parameter map and the heap traffic of running blocks. The allocation test
// orders its steps on purpose: prepare, set_params and one full block come before the counting
// scope opens, so what is counted is only the repeated work of a gate already running.
TEST(GateProcessor, RegistryBuildsItForItsExactId) {
  std::unique_ptr<Processor> p = create_builtin_processor("gate");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<GateProcessor*>(p.get()), nullptr);
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->lane_count(), 3u);
  EXPECT_EQ(tap->short_lane_count(), 3u);
  EXPECT_EQ(create_builtin_processor("Gate"), nullptr);
  EXPECT_NE(create_builtin_processor("gate")->meter_tap(), tap);

  EXPECT_FALSE(p->set_param(0, -30.0));
  EXPECT_EQ(p->latency(), 0u);
  ProcessorMessage message;
  EXPECT_FALSE(p->message(message));
  p->prepare(44100.0f, 1024);
  EXPECT_EQ(tap->sample_rate.load(), 44100.0f);
  // The lane rate follows the sample rate passed to prepare, divided by 368: about 119.8 per
  // second at 44.1 kHz.
  EXPECT_FLOAT_EQ(tap->lane_rate.load(), 44100.0f / 368.0f);
}

// Missing keys (and NaN values) take the row defaults: -45 dB, -40 dB, 1 ms, 60 ms, 120 ms.
TEST(GateProcessor, SettingsComeFromTheRows) {
  const GateSettings d = read_gate_settings({{"hold_ms", std::nan("")}}, gate_rows());
  EXPECT_EQ(d.threshold_db, -45.0f);
  EXPECT_EQ(d.range_db, -40.0f);
  EXPECT_EQ(d.attack_ms, 1.0f);
  EXPECT_EQ(d.hold_ms, 60.0f);
  EXPECT_EQ(d.release_ms, 120.0f);
  const Gate g = make_gate({{"threshold_db", -20.0}, {"other", 5.0}});
  // Expected values by hand: -20 dB is 10^(-20/20) = 0.1, the default -40 dB range is 0.01, a 1 ms
  // attack spans 48 samples at 48 kHz, and a 60 ms hold is 60 * 48 = 2880 samples. The unknown key
  // "other" has no effect.
  EXPECT_FLOAT_EQ(g.threshold_gain, 0.1f);
  EXPECT_FLOAT_EQ(g.range_gain, 0.01f);
  EXPECT_FLOAT_EQ(g.attack_coeff, std::exp(-1.0f / 48.0f));
  EXPECT_EQ(g.hold_samples, 2880u);
}

TEST(GateProcessor, NoAllocationOnTheAudioPath) {
  for (const bool sidechain : {false, true}) {
    GateProcessor p;
    p.prepare(48000.0f, 1024);
    // Built before the scope opens, so the second set_params is counted without the cost of making
    // its map.
    const ParamMap params{{"threshold_db", -20.0}};
    p.set_params(params);
    std::vector<float> l = noise(1024, 0.3, 61), r = noise(1024, 0.3, 62);
    const std::vector<float> kl = noise(1024, 0.3, 63), kr = noise(1024, 0.3, 64);
    ProcessContext ctx;
    if (sidechain) {
      ctx.sidechain_left = std::span<const float>(kl);
      ctx.sidechain_right = std::span<const float>(kr);
    }
    p.process(l.data(), r.data(), 1024, ctx);  // warm-up
    testing::AllocationScope scope;
    // Block sizes go up and down and include a single frame and an empty block, none of which may
    // touch the heap.
    for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u}) p.process(l.data(), r.data(), frames, ctx);
    p.set_params(params);
    p.reset();
    p.process(l.data(), r.data(), 512, ctx);
    EXPECT_EQ(scope.counts().allocations, 0u);
    EXPECT_EQ(scope.counts().frees, 0u);
  }
}

}  // namespace
}  // namespace brovane
