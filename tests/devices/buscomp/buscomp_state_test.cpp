// The bus compressor's reset, empty blocks, and what silence and a broken key leave in
// its detector filters and envelopes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/devices/buscomp/buscomp_fixture.hpp"

namespace brovane {
namespace {

using namespace buscomp_test;

bool normal_or_zero(float v) { return v == 0.0f || std::isnormal(v); }

TEST(BusCompressorState, ResetClearsEnvelopesAndFiltersAndKeepsTheGlides) {
  auto c = make_bus({{"sc_hpf_hz", 100.0}, {"makeup_db", 6.0}});
  Stereo s(square_1k(48000, 0.0));
  run(*c, s);
  ASSERT_GT(c->fast_env_db, 1.0f);
  bus_compressor_reset(*c);
  EXPECT_EQ(c->fast_env_db, 0.0f);
  EXPECT_EQ(c->slow_env_db, 0.0f);
  for (const BiquadSection& f : c->detector_filter) {
    EXPECT_EQ(f.z1, 0.0f);
    EXPECT_EQ(f.z2, 0.0f);
  }
  EXPECT_FLOAT_EQ(c->makeup.value, static_cast<float>(db_to_gain(6.0)));
  // The reduction starts from 0 dB again (one attack step of 7.5 dB in).
  const Stereo in(square_1k(48, 0.0));
  Stereo out = in;
  run(*c, out);
  EXPECT_LT(reduction_at(in, out, 0) + 6.0, 0.05);
}

TEST(BusCompressorState, EmptyBlockWritesTheSlotsAndNoAudio) {
  auto c = make_bus({});
  Stereo s(square_1k(48000, 0.0));
  run(*c, s);
  c->meter.tap->set_level(0, -1.0f);
  c->meter.tap->set_level(1, -1.0f);
  c->meter.tap->set_level(2, -1.0f);
  bus_compressor_process(*c, {}, {}, ProcessContext{});
  EXPECT_FLOAT_EQ(c->meter.tap->level(0), std::max(c->fast_env_db, c->slow_env_db));
  EXPECT_EQ(c->meter.tap->level(1), 0.0f);
  EXPECT_EQ(c->meter.tap->level(2), c->slow_env_db);
}

// The detector filters always run; on silence they decay, and their states must be
// flushed before they reach the slow subnormal range.
TEST(BusCompressorState, SilenceAfterNoiseLeavesNoSubnormals) {
  for (double hpf : {20.0, 150.0}) {
    auto c = make_bus({{"sc_hpf_hz", hpf}, {"threshold_db", -30.0}});
    Stereo s(noise(9600, 0.8, 3), noise(9600, 0.8, 4));
    run(*c, s);
    Stereo quiet(std::vector<float>(10 * 48000, 0.0f));
    run(*c, quiet);
    for (const BiquadSection& f : c->detector_filter) {
      EXPECT_TRUE(normal_or_zero(f.z1) && normal_or_zero(f.z2)) << hpf;
    }
    EXPECT_EQ(c->fast_env_db, 0.0f);
    EXPECT_TRUE(normal_or_zero(c->slow_env_db));  // falls to 0 after about 19 s
    for (float v : quiet.l) ASSERT_EQ(v, 0.0f);
  }
}

// A NaN or an infinity in the key clears the filter state (as reset would) instead of
// staying in it: the compressor works again on the next good samples.
TEST(BusCompressorState, BrokenKeyDoesNotLockTheDetector) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    auto c = make_bus({{"sc_hpf_hz", 120.0}});
    Stereo key(square_1k(256, 0.0));
    key.l[10] = bad;
    key.r[20] = -bad;
    Stereo s(square_1k(256, -30.0));
    run(*c, s, &key);
    for (const BiquadSection& f : c->detector_filter) {
      EXPECT_TRUE(std::isfinite(f.z1) && std::isfinite(f.z2));
    }
    const Stereo good_key(square_1k(48000, 0.0));
    const Stereo in(square_1k(48000, -30.0));
    Stereo out = in;
    run(*c, out, &good_key);
    for (float v : out.l) ASSERT_TRUE(std::isfinite(v));
    // The key compresses as it does on a compressor that never saw the broken samples.
    auto fresh = make_bus({{"sc_hpf_hz", 120.0}});
    Stereo want = in;
    run(*fresh, want, &good_key);
    EXPECT_NEAR(reduction_at(in, out, 47999), reduction_at(in, want, 47999), 0.01);
    EXPECT_GT(reduction_at(in, out, 47999), 7.0);
  }
}

}  // namespace
}  // namespace brovane
