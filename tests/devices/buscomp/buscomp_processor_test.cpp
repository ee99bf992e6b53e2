// The registry's bus compressor, its slots, and the real-time rule: nothing on the
// audio-thread path allocates or frees.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "engine/devices/dynamics/buscomp/buscomp_processor.hpp"
#include "tests/devices/buscomp/buscomp_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace buscomp_test;

// Goes from registry name to settled output: the processor is created by name, checked for its
// type, tap and latency, then prepared, given its parameters and driven block by block as a host
// would.
TEST(BusCompressorRegistry, BuildsTheBusCompressorWithItsTap) {
  std::unique_ptr<Processor> p = create_builtin_processor("buscomp");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(dynamic_cast<BusCompressorProcessor*>(p.get()), nullptr);
  ASSERT_NE(p->meter_tap(), nullptr);
  EXPECT_EQ(p->meter_tap()->short_lane_count(), 4u);
  EXPECT_EQ(p->latency(), 0u);
  EXPECT_FALSE(p->set_param(0, -20.0));
  // The lookup is case-sensitive: a name that differs only in its capitals gives null, not the
  // device.
  EXPECT_EQ(create_builtin_processor("BusComp"), nullptr);
  // An empty map gives the row defaults: threshold -10, ratio 4, 0 dB make-up, mix 1.
  p->prepare(48000.0f, 256);
  p->set_params({});
  const Stereo in(square_1k(96000, 0.0));
  Stereo out = in;
  // 96000 frames are exactly 375 blocks of 256, so the fixed block size never runs past the
  // buffers.
  for (std::size_t pos = 0; pos < in.size(); pos += 256) {
    p->process(out.l.data() + pos, out.r.data() + pos, 256, ProcessContext{});
  }
  // The square is 10 dB over the -10 dB threshold, and ratio 4 leaves 2.5 dB of that, so 7.5 dB
  // comes off. Only the last 6000 frames are read, once the envelopes have settled.
  EXPECT_NEAR(gain_to_db(peak(out.l, 90000, 96000)), -7.5, 0.01);
}

TEST(BusCompressorRealTime, NoAllocationOnTheAudioPath) {
  struct Case {
    const char* name;
    ParamMap params;
    bool sidechain;
  };
  const Case cases[] = {
      {"automatic", {{"threshold_db", -30.0}}, false},
      {"manual, filtered", {{"auto_release", 0.0}, {"sc_hpf_hz", 200.0}}, false},
      {"sidechain", {{"mix", 0.5}}, true},
  };
  for (const Case& k : cases) {
    BusCompressorProcessor p;
    p.prepare(48000.0f, 1024);
    p.set_params(k.params);
    std::vector<float> l = noise(1024, 0.8, 61), r = noise(1024, 0.8, 62);
    const std::vector<float> kl = noise(1024, 0.8, 63), kr = noise(1024, 0.8, 64);
    ProcessContext ctx;
    if (k.sidechain) {
      // The spans only view kl and kr, so both vectors have to outlive the process calls below.
      ctx.sidechain_left = std::span<const float>(kl);
      ctx.sidechain_right = std::span<const float>(kr);
    }
    // This block runs before the scope opens, so work done once on a first call is not counted.
    p.process(l.data(), r.data(), 1024, ctx);
    testing::AllocationScope scope;
    for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u}) p.process(l.data(), r.data(), frames, ctx);
    p.set_params(k.params);
    p.reset();
    p.process(l.data(), r.data(), 512, ctx);
    // The counts are taken before the expectations, whose own messages may allocate.
    const testing::AllocationCounts counts = scope.counts();
    EXPECT_EQ(counts.allocations, 0u) << k.name;
    EXPECT_EQ(counts.frees, 0u) << k.name;
  }
}

}  // namespace
}  // namespace brovane
