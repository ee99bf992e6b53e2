// The registry's echo, its slots, the real-time rule (nothing on the audio-thread path
// allocates or frees), and recursive state that never sits in subnormals or keeps a NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/devices/space/delay/echo_processor.hpp"
#include "tests/devices/delay/echo_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace echo_test;

// These tests build the echo through the registry or directly, then drive it with blocks to check
// what a host relies on. The first covers identity, slots and meter lanes, the next counts heap
// use while audio runs, and the last two load the echo's feedback state with noise or bad samples
// and watch how it recovers.
TEST(EchoProcessor, RegistryBuildsItForDelay) {
  std::unique_ptr<Processor> p = create_builtin_processor("delay");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<EchoProcessor*>(p.get()), nullptr);
  // The tap is taken before prepare, so the rates read from it below also show that prepare
  // updates this same object instead of replacing it.
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->lane_count(), 2u);
  EXPECT_FALSE(p->set_param(0, 100.0));
  EXPECT_EQ(p->latency(), 0u);
  p->prepare(96000.0f, 1024);
  EXPECT_EQ(tap->sample_rate.load(), 96000.0f);
  EXPECT_FLOAT_EQ(tap->lane_rate.load(), 120.0f);
  p->set_params({});
  std::vector<float> l(256, 0.0f), r(256, 0.0f);
  p->process(l.data(), r.data(), 256, ProcessContext{});
  // Lane 0 carries the delay in seconds, so the empty map's 350 ms reads 0.35; lane 1 is the
  // ducking in dB.
  EXPECT_FLOAT_EQ(tap->level(0), 0.35f);
  EXPECT_EQ(tap->level(1), 0.0f);
}

TEST(EchoProcessor, NoAllocationOnTheAudioPath) {
  const ParamMap maps[] = {{},
                           {{"style", 1.0}, {"wobble", 0.5}, {"saturation", 0.5}, {"duck", 1.0}},
                           {{"style", 3.0}, {"heads", 6.0}},
                           {{"style", 4.0}, {"time_ms", 900.0}}};
  for (const ParamMap& params : maps) {
    EchoProcessor p;
    p.prepare(48000.0f, 1024);
    p.set_params(params);
    std::vector<float> l = noise(1024, 0.3, 61), r = noise(1024, 0.3, 62);
    ProcessContext ctx;
    p.process(l.data(), r.data(), 1024, ctx);
    // Opened after the buffers, prepare and a first block, so only steady running, a parameter
    // change and a reset are counted.
    testing::AllocationScope scope;
    for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u}) p.process(l.data(), r.data(), frames, ctx);
    p.set_params(params);
    p.reset();
    p.process(l.data(), r.data(), 512, ctx);
    EXPECT_EQ(scope.counts().allocations, 0u);
    EXPECT_EQ(scope.counts().frees, 0u);
  }
}

// Zero is not subnormal, so a fully decayed state passes.
bool subnormal(float x) { return std::fpclassify(x) == FP_SUBNORMAL; }

TEST(EchoProcessor, SilenceAfterNoiseLeavesNoSubnormals) {
  for (const double style : {0.0, 1.0, 2.0, 3.0, 4.0}) {
    SCOPED_TRACE(style);
    // In style 0, 8 s of silence is 400 passes of 20 ms, and 0.6^400 is about 2e-89, so a tail
    // that was not flushed would sink through the subnormal range.
    auto e = make_echo({{"style", style}, {"time_ms", 20.0}, {"feedback", 0.6},
                        {"saturation", 0.3}, {"duck", 0.5}, {"mix", 1.0}});
    Stereo s(noise(24000, 0.5, 71), noise(24000, 0.5, 72));
    run(*e, s);
    Stereo quiet(std::vector<float>(48000 * 8, 0.0f));
    run(*e, quiet);
    for (float x : quiet.l) ASSERT_FALSE(subnormal(x));
    for (float x : e->lines) ASSERT_FALSE(subnormal(x));
    for (const BiquadLanes* b : {&e->high_pass, &e->low_pass, &e->tone}) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(subnormal(b->z1[k]));
        EXPECT_FALSE(subnormal(b->z2[k]));
      }
    }
    EXPECT_FALSE(subnormal(e->ducker.envelope));
    EXPECT_FALSE(subnormal(e->ducker.reduction));
    EXPECT_EQ(peak(quiet.l, quiet.size() - 4800, quiet.size()), 0.0);
  }
}

TEST(EchoProcessor, NanBlockDoesNotLockTheEcho) {
  for (const double style : {0.0, 2.0, 3.0, 4.0}) {
    SCOPED_TRACE(style);
    auto e = make_echo({{"style", style}, {"time_ms", 20.0}, {"feedback", 0.9},
                        {"duck", 1.0}, {"mix", 0.5}});
    // The block is 256 frames, the size run uses, so both bad samples arrive in one call; its
    // output is not checked.
    Stereo bad(noise(256, 0.5, 81));
    bad.l[10] = std::numeric_limits<float>::quiet_NaN();
    bad.r[20] = std::numeric_limits<float>::infinity();
    run(*e, bad);
    Stereo after(noise(48000, 0.5, 82), noise(48000, 0.5, 83));
    run(*e, after);
    for (float x : after.l) ASSERT_TRUE(std::isfinite(x));
    for (float x : after.r) ASSERT_TRUE(std::isfinite(x));
    // Muted output would also be finite, so sound must still come through.
    EXPECT_GT(peak(after.l, 0, after.size()), 0.1);
  }
}

}  // namespace
}  // namespace brovane
