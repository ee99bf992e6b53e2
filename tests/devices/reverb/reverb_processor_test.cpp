// The registry's reverb, its slots, the real-time rule (nothing on the audio-thread path
// allocates or frees), and recursive state that never sits in subnormals or keeps a NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/devices/space/reverb/space_reverb_processor.hpp"
#include "tests/devices/reverb/reverb_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace reverb_test;

TEST(ReverbProcessor, RegistryBuildsItForReverb) {
  std::unique_ptr<Processor> p = create_builtin_processor("reverb");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<SpaceReverbProcessor*>(p.get()), nullptr);
  // The tap is taken before prepare and read after it, so prepare has to update this same object
  // and not replace it.
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->lane_count(), 2u);
  EXPECT_FALSE(p->set_param(0, 0.5));
  EXPECT_EQ(p->latency(), 0u);
  p->prepare(44100.0f, 1024);
  EXPECT_EQ(tap->sample_rate.load(), 44100.0f);
  // One lane value per 368 frames at this rate, about 119.8 a second.
  EXPECT_FLOAT_EQ(tap->lane_rate.load(), 44100.0f / 368.0f);
}

TEST(ReverbProcessor, NoAllocationOnTheAudioPath) {
  for (const double algo : {0.0, 1.0, 2.0, 5.0}) {
    SpaceReverbProcessor p;
    p.prepare(48000.0f, 1024);
    const ParamMap params{{"algo", algo}, {"duck", 0.5}, {"high_cut", 9000.0}};
    p.set_params(params);
    std::vector<float> l = noise(1024, 0.3, 61), r = noise(1024, 0.3, 62);
    // Built before the counting starts, since filling a map allocates. It names a different
    // algorithm from the current one in each pass, so a switch really happens.
    const ParamMap other{{"algo", algo == 2.0 ? 3.0 : 2.0}};
    ProcessContext ctx;
    p.process(l.data(), r.data(), 1024, ctx);
    // Counting starts after prepare, the first map and one block, so setup may allocate and only
    // the steady path is held to zero.
    testing::AllocationScope scope;
    for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u}) p.process(l.data(), r.data(), frames, ctx);
    p.set_params(other);  // a switch clears the lines in place
    // 2048 frames outlast the 720 down and 720 up of the crossfade, so the clearing falls inside
    // the counted scope.
    for (int k = 0; k < 8; ++k) p.process(l.data(), r.data(), 256, ctx);
    p.reset();
    p.process(l.data(), r.data(), 512, ctx);
    EXPECT_EQ(scope.counts().allocations, 0u);
    EXPECT_EQ(scope.counts().frees, 0u);
  }
}

bool subnormal(float x) { return std::fpclassify(x) == FP_SUBNORMAL; }

void expect_no_subnormals(const std::vector<float>& v) {
  // ASSERT stops at the first bad sample, which avoids a flood of failures, but it leaves only
  // this helper; the test goes on.
  for (float x : v) ASSERT_FALSE(subnormal(x));
}

TEST(ReverbProcessor, SilenceAfterNoiseLeavesNoSubnormals) {
  for (const double algo : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}) {
    SCOPED_TRACE(algo);
    auto r = make_reverb({{"algo", algo}, {"decay_s", 0.3}, {"size", 0.1}, {"mix", 1.0},
                          {"high_cut", 5000.0}, {"duck", 0.3}});
    Stereo s(noise(24000, 0.5, 71), noise(24000, 0.5, 72));
    run(*r, s);
    // At a 0.3 s decay, 12 s of silence is a nominal 2400 dB of fall, far past the roughly -760 dB
    // where floats turn subnormal. State that merely decayed would pass through that range.
    Stereo quiet(std::vector<float>(48000 * 12, 0.0f));
    run(*r, quiet);
    expect_no_subnormals(quiet.l);
    expect_no_subnormals(quiet.r);
    // The output can be clean while the recursive state isn't, so the buffers and filter memories
    // are checked as well.
    expect_no_subnormals(r->lines);
    expect_no_subnormals(r->line_allpasses);
    for (const auto* bank : {&r->classic_l, &r->classic_r}) {
      expect_no_subnormals(bank->combs);
      expect_no_subnormals(bank->allpasses);
      for (int k = 0; k < 8; ++k) EXPECT_FALSE(subnormal(bank->comb_state[k]));
    }
    for (int k = 0; k < 8; ++k) EXPECT_FALSE(subnormal(r->damp_state[k]));
    for (const BiquadLanes* b : {&r->low_cut, &r->high_cut}) {
      for (int k = 0; k < 2; ++k) {
        EXPECT_FALSE(subnormal(b->z1[k]));
        EXPECT_FALSE(subnormal(b->z2[k]));
      }
    }
    EXPECT_EQ(peak(quiet.l, quiet.size() - 4800, quiet.size()), 0.0);
  }
}

TEST(ReverbProcessor, NanBlockDoesNotLockTheReverb) {
  for (const double algo : {0.0, 2.0, 5.0}) {
    SCOPED_TRACE(algo);
    auto r = make_reverb({{"algo", algo}, {"duck", 1.0}, {"mix", 0.5}});
    // The bad block is not checked itself; what counts is that nothing non-finite stays behind in
    // the lines, filters or ducking envelope.
    Stereo bad(noise(256, 0.5, 81));
    bad.l[10] = std::numeric_limits<float>::quiet_NaN();
    bad.r[20] = std::numeric_limits<float>::infinity();
    run(*r, bad);
    Stereo after(noise(96000, 0.5, 82), noise(96000, 0.5, 83));
    run(*r, after);
    // Checked from the first frame after the bad block, so there is no grace period for recovery.
    for (float x : after.l) ASSERT_TRUE(std::isfinite(x));
    for (float x : after.r) ASSERT_TRUE(std::isfinite(x));
    EXPECT_GT(peak(after.l, 0, after.size()), 0.1);
  }
}

}  // namespace
}  // namespace brovane
