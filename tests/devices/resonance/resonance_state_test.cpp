// The suppressor's result does not depend on how the input is cut into blocks; nothing on
// the audio path allocates; silence leaves no subnormal state, and broken input does not
// lock it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/devices/voice/resonance/resonance_processor.hpp"
#include "tests/devices/processor_checks.hpp"
#include "tests/devices/resonance/resonance_fixture.hpp"

namespace brovane {
namespace {

using namespace resonance_test;

// The four entries cover the four stereo modes, linked by default in the first. Entry 1 has the
// lowest threshold and a 12 dB depth, so the tests below that use it really cut.
const ParamMap kSettings[] = {
    {},
    {{"stereo", 1.0}, {"depth_db", 12.0}, {"sharpness", 0.1}, {"selectivity", 0.0}},
    {{"stereo", 2.0}, {"delta", 1.0}, {"low_hz", 1000.0}, {"high_hz", 8000.0}, {"output_db", -4.0}},
    {{"stereo", 3.0}, {"mix", 0.4}, {"attack_ms", 1.0}, {"release_ms", 10.0}, {"output_db", 3.0}},
};

TEST(ResonanceBlocks, OutputDoesNotDependOnBlockSize) {
  for (const ParamMap& params : kSettings) device_test::expect_same_output_whatever_the_blocks("resonance", params);
}

TEST(ResonanceBlocks, MetersAndCutsDoNotDependOnBlockSize) {
  const std::size_t n = 9000;
  const Stereo in(tone_over_noise(n, 3000.0, -10.0, -30.0, 71), tone_over_noise(n, 700.0, -16.0, -30.0, 72));
  const ParamMap& params = kSettings[1];
  auto whole = make_suppressor(params);
  Stereo a = in;
  // One block of the whole length is the reference for the others.
  run(*whole, a, n);
  // Blocks of 7 do not divide the hop of 256, so hops end in the middle of a block; with blocks of
  // 1 each sample is a call of its own.
  for (std::size_t block : {1u, 7u, 256u}) {
    auto cut = make_suppressor(params);
    Stereo b = in;
    run(*cut, b, block);
    EXPECT_EQ(cut->cut, whole->cut) << block;
    EXPECT_EQ(cut->power, whole->power) << block;
    EXPECT_EQ(lane_values(*cut->meter.tap, kResonanceBandLane),
              lane_values(*whole->meter.tap, kResonanceBandLane)) << block;
    EXPECT_EQ(lane_values(*cut->meter.tap, kResonanceOutputLane),
              lane_values(*whole->meter.tap, kResonanceOutputLane)) << block;
  }
}

TEST(ResonanceRealTime, NoAllocationOnTheAudioPath) {
  // The two rates use different frame sizes, 1024 and 2048.
  for (float rate : {48000.0f, 96000.0f}) {
    ResonanceProcessor p;
    device_test::expect_no_allocation(p, kSettings[1], kSettings[2], rate);
  }
}

// std::isnormal is false for zero, hence the separate test; it also rejects NaN and infinity.
bool normal_or_zero(float v) { return v == 0.0f || std::isnormal(v); }

TEST(ResonanceState, SilenceAfterNoiseLeavesNoSubnormals) {
  auto r = make_suppressor(kSettings[1]);
  Stereo s(tone_over_noise(6000, 3000.0, -6.0, -20.0, 81), noise(6000, 0.5, 82));
  run(*r, s);
  Stereo quiet(std::vector<float>(48000, 0.0f));
  run(*r, quiet);
  for (std::size_t i = 0; i < quiet.size(); ++i) {
    ASSERT_TRUE(normal_or_zero(quiet.l[i]) && normal_or_zero(quiet.r[i])) << i;
  }
  // The last frame to contain noise ends less than 1024 samples into the silence and sounds for
  // 1024 more, so from 2048 on the output must be exactly zero.
  for (std::size_t i = 2048; i < quiet.size(); ++i) ASSERT_EQ(quiet.l[i], 0.0f) << i;
  for (std::size_t c = 0; c < 2; ++c) {
    for (float v : r->accumulator[c]) ASSERT_EQ(v, 0.0f);
    for (float v : r->cut[c]) ASSERT_TRUE(normal_or_zero(v));
    // The smoothed power settles on the 1e-24 it starts from, far above the subnormal range, and
    // never decays to zero.
    for (float v : r->power[c]) ASSERT_TRUE(std::isnormal(v) && v >= 1e-24f);
  }
}

TEST(ResonanceState, BrokenInputDoesNotLockTheDevice) {
  // 1e30 is itself finite, but its square, 1e60, is beyond the float range of about 3.4e38, so the
  // power overflows.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
    SCOPED_TRACE(bad);
    auto r = make_suppressor(kSettings[1]);
    Stereo s(tone_over_noise(4096, 3000.0, -10.0, -40.0, 91), noise(4096, 0.3, 92));
    // This setting works in mid and side, so a bad sample in one channel reaches both spectra.
    s.l[2000] = bad;
    s.r[1500] = -bad;
    run(*r, s);
    for (float v : s.l) ASSERT_TRUE(std::isfinite(v));
    const Stereo in(tone_over_noise(9600, 3000.0, -10.0, -40.0, 93), noise(9600, 0.3, 94));
    Stereo after = in;
    // The same device runs on without a reset, so it has to recover by itself.
    run(*r, after);
    for (std::size_t i = 0; i < after.size(); ++i) {
      ASSERT_TRUE(std::isfinite(after.l[i]) && std::isfinite(after.r[i])) << i;
    }
    EXPECT_GT(peak(after.r, 4800, 9600), 0.1);
    for (std::size_t c = 0; c < 2; ++c) {
      // A smoother feeds on its own last value: a NaN stored once would stay for good.
      for (float v : r->power[c]) ASSERT_TRUE(std::isfinite(v));
      for (float v : r->cut[c]) ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_GT(r->cut[0][64], 1.0f);  // and it cuts again
  }
}

}  // namespace
}  // namespace brovane
