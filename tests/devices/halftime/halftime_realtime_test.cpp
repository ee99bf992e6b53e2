// The registry's half-time effect on the audio path: the same bits whatever the block
// sizes (transport stopped and playing), no allocation, no lock-up after a NaN block,
// nothing subnormal after noise, and the block passes against their scalar twins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/devices/voice/halftime/halftime_kernels.hpp"
#include "engine/devices/voice/halftime/halftime_processor.hpp"
#include "engine/devices/voice/vocal_factory.hpp"
#include "tests/devices/halftime/halftime_fixture.hpp"
#include "tests/devices/processor_checks.hpp"

namespace brovane {
namespace {

using namespace halftime_test;

// Short windows and slices, so that a few thousand frames cross many jumps and fades.
const ParamMap kBusy[] = {
    {{"mode", 1.0}, {"length_beats", 0.25}, {"slice_beats", 0.0625}},
    {{"mode", 2.0}, {"length_beats", 0.25}, {"slice_beats", 0.0625}, {"mix", 0.7}},
    {{"mode", 3.0}, {"length_beats", 0.25}, {"pattern", 170.0}},
    {{"mode", 0.0}, {"length_beats", 0.25}, {"smooth_ms", 1.0}},
};

TEST(HalftimeBlocks, SameOutputWhateverTheBlocks) {
  for (const ParamMap& params : kBusy) device_test::expect_same_output_whatever_the_blocks("halftime", params);
  // Playing, with the song position following each block.
  const Stereo in(noise(20000, 0.5, 21), noise(20000, 0.5, 22));
  for (const ParamMap& params : kBusy) {
    Stereo whole = in;
    run(*make_halftime(params), whole, {true, 137.0, 5000}, whole.size());
    for (std::size_t block : {1u, 7u, 256u, 1000u}) {
      Stereo s = in;
      run(*make_halftime(params), s, {true, 137.0, 5000}, block);
      EXPECT_EQ(std::memcmp(s.l.data(), whole.l.data(), s.size() * 4), 0) << block;
      EXPECT_EQ(std::memcmp(s.r.data(), whole.r.data(), s.size() * 4), 0) << block;
    }
  }
}

TEST(HalftimeRealTime, NoAllocationOnTheAudioPath) {
  device_test::expect_no_allocation("halftime", kBusy[0], kBusy[2]);
  // Playing, with a loop jump.
  auto p = create_vocal_processor("halftime");
  p->prepare(48000.0f, 1024);
  p->set_params(kBusy[1]);
  std::vector<float> l = noise(1024, 0.3, 1), r = noise(1024, 0.3, 2);
  ProcessContext c;
  c.playing = true;
  testing::AllocationScope scope;
  for (std::uint64_t pos : {0u, 1024u, 2048u, 0u, 1024u}) {
    c.position = pos;
    p->process(l.data(), r.data(), 1024, c);
  }
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

TEST(HalftimeRealTime, NanBlockDoesNotLockTheEffect) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (const ParamMap& params : kBusy) {
    auto h = make_halftime(params);
    Stereo warm(noise(3000, 0.5, 3));
    run(*h, warm);
    Stereo bad(std::vector<float>(256, kNan), std::vector<float>(256, kInf));
    run(*h, bad, {true, 120.0, 3000});
    // The history keeps silence for what was not a number: the next block is clean.
    Stereo after(noise(20000, 0.5, 4));
    run(*h, after, {true, 120.0, 3256});
    for (std::size_t t = 0; t < after.size(); ++t) {
      ASSERT_TRUE(std::isfinite(after.l[t]) && std::isfinite(after.r[t])) << t;
    }
    EXPECT_GT(rms(after.l, 10000, 20000), 0.05);
  }
  // A tempo that is not a number runs at 120 BPM and leaves the own clock usable.
  auto h = make_halftime(kBusy[0]);
  Stereo s(noise(2000, 0.5, 5));
  run(*h, s, {false, std::numeric_limits<double>::quiet_NaN(), 0});
  EXPECT_TRUE(std::isfinite(h->free_beat));
  EXPECT_NEAR(h->free_beat, 2000.0 / 24000.0, 1e-9);
}

TEST(HalftimeRealTime, SilenceAfterNoiseLeavesNothingSubnormal) {
  for (const ParamMap& params : kBusy) {
    auto h = make_halftime(params);
    Stereo s(concat({noise(9600, 0.5, 6), std::vector<float>(30000, 0.0f)}));
    run(*h, s);
    EXPECT_FALSE(any_subnormal(s.l));
    EXPECT_FALSE(any_subnormal(s.r));
    EXPECT_NE(std::fpclassify(h->wet), FP_SUBNORMAL);
  }
}

TEST(HalftimeKernels, BlockPassesMatchTheirScalarTwins) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> in = noise(37, 2.0, 9), wet = noise(37, 1.0, 10), level = noise(37, 0.5, 11);
  in[3] = kNan;
  in[8] = kInf;
  in[9] = -kInf;
  in[12] = 1e-39f;  // subnormal: kept, as the input was
  in[20] = -0.0f;
  for (float& g : level) g = std::fabs(g);
  for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 16u, 37u}) {
    SCOPED_TRACE(n);
    std::vector<float> a(40, 7.0f), b(40, 7.0f);
    kernels::finite_or_zero_block(in.data(), a.data(), n);
    kernels::finite_or_zero_block_scalar(in.data(), b.data(), n);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(a[i], std::isfinite(in[i]) ? in[i] : 0.0f) << i;
    std::vector<float> x(in.begin(), in.end()), y(in.begin(), in.end());
    x.resize(40, 7.0f);
    y.resize(40, 7.0f);
    kernels::wet_blend_block(x.data(), wet.data(), level.data(), n);
    kernels::wet_blend_block_scalar(y.data(), wet.data(), level.data(), n);
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * 4), 0);
    EXPECT_EQ(x[39], 7.0f);
  }
}

TEST(HalftimeProcessor, SlotsOfTheRegistryProcessor) {
  std::unique_ptr<Processor> p = create_vocal_processor("halftime");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->latency(), 0u);
  EXPECT_FALSE(p->set_param(0, 1.0));
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->lane_count(), 2u);
  EXPECT_EQ(tap, p->meter_tap());  // one tap for its life
  p->prepare(44100.0f, 1024);
  EXPECT_EQ(tap->sample_rate.load(), 44100.0f);
  EXPECT_EQ(tap->lane_rate.load(), 44100.0f / 368.0f);
  // Lane 0 the input peak, lane 1 the output peak, one value per 368 frames.
  p->set_params({{"active", 0.0}});
  std::vector<float> l(368 * 40, 0.25f), r(368 * 40, -0.5f);
  p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), {});
  const std::vector<float> in_peaks = lane_values(*tap, 0), out_peaks = lane_values(*tap, 1);
  ASSERT_EQ(in_peaks.size(), 40u);
  EXPECT_EQ(in_peaks.back(), 0.5f);
  EXPECT_EQ(out_peaks.back(), 0.5f);  // dry by then
}

}  // namespace
}  // namespace brovane
