// The compressor's meter lanes and level slots, empty blocks, reset and the decay of its
// running state to exact zeros.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "tests/devices/compressor/compressor_fixture.hpp"

namespace brovane {
namespace {

using namespace compressor_test;

float peak_of(const Stereo& s, std::size_t from, std::size_t to) {
  float p = 0.0f;
  for (std::size_t i = from; i < to; ++i) p = std::max({p, std::fabs(s.l[i]), std::fabs(s.r[i])});
  return p;
}

// Every lane writes the largest value of each period: input peak, output peak, largest
// reduction, sidechain peak; one value per 368 / 400 / 800 frames.
TEST(CompressorMeters, LanesCarryPeriodPeaks) {
  struct Case {
    float rate;
    std::size_t period;
  };
  for (const Case k : {Case{44100.0f, 368}, Case{48000.0f, 400}, Case{96000.0f, 800}}) {
    Compressor c = make_compressor({{"threshold_db", -30.0}, {"attack_ms", 2.0}}, k.rate);
    const std::size_t periods = 12;
    const std::size_t n = periods * k.period + k.period / 2;  // half a period still pending
    const Stereo in(noise(n, 0.3, 11), noise(n, 0.6, 12));
    const Stereo key(noise(n, 0.8, 13), noise(n, 0.4, 14));
    Stereo out = in;
    run_blocks(c, out, {333, 1, 64}, &key);

    const std::vector<float> input = lane_values(c, 0);
    const std::vector<float> output = lane_values(c, 1);
    const std::vector<float> reduction = lane_values(c, 2);
    const std::vector<float> sidechain = lane_values(c, 3);
    ASSERT_EQ(input.size(), periods) << k.rate;
    ASSERT_EQ(output.size(), periods) << k.rate;
    ASSERT_EQ(reduction.size(), periods) << k.rate;
    ASSERT_EQ(sidechain.size(), periods) << k.rate;
    EXPECT_FLOAT_EQ(c.meter.tap->lane_rate.load(), k.rate / static_cast<float>(k.period));
    for (std::size_t p = 0; p < periods; ++p) {
      const std::size_t from = p * k.period, to = from + k.period;
      EXPECT_EQ(input[p], peak_of(in, from, to)) << k.rate << " period " << p;
      EXPECT_EQ(output[p], peak_of(out, from, to)) << k.rate << " period " << p;
      EXPECT_EQ(sidechain[p], peak_of(key, from, to)) << k.rate << " period " << p;
      double largest = 0.0;
      for (std::size_t i = from; i < to; ++i) largest = std::max(largest, reduction_at(in, out, i));
      EXPECT_NEAR(reduction[p], largest, 1e-3) << k.rate << " period " << p;
    }
    EXPECT_GT(reduction.back(), 10.0f);
    EXPECT_NEAR(level_slot(c, 0), reduction_at(in, out, n - 1), 1e-3);
    EXPECT_EQ(level_slot(c, 1), 1.0f);
  }
}

// With its meter off (an embedded compressor) the audio keeps its bits, key listen and
// sidechain included, and no lane or level slot is written.
TEST(CompressorMeters, MeterOffKeepsTheAudioAndOffersNothing) {
  const std::size_t n = 3000;
  const Stereo in(noise(n, 0.5, 21), noise(n, 0.7, 22));
  const Stereo key(noise(n, 0.9, 23), noise(n, 0.2, 24));
  for (const bool listen : {false, true}) {
    for (const bool keyed : {false, true}) {
      const ParamMap p = {{"threshold_db", -30.0}, {"key_hpf_hz", 120.0}, {"key_listen", listen ? 1.0 : 0.0}};
      Compressor metered = make_compressor(p);
      Compressor quiet = make_compressor(p);
      quiet.metered = false;
      Stereo a = in, b = in;
      run_blocks(metered, a, {16, 333, 64}, keyed ? &key : nullptr);
      run_blocks(quiet, b, {16, 333, 64}, keyed ? &key : nullptr);
      EXPECT_EQ(a.l, b.l) << listen << keyed;
      EXPECT_EQ(a.r, b.r) << listen << keyed;
      EXPECT_EQ(metered.gain_reduction_db, quiet.gain_reduction_db) << listen << keyed;
      for (std::size_t lane = 0; lane < 4; ++lane) EXPECT_TRUE(lane_values(quiet, lane).empty()) << lane;
      EXPECT_EQ(level_slot(quiet, 0), 0.0f);
      EXPECT_EQ(level_slot(quiet, 1), 0.0f);
    }
  }
}

// An empty block touches no meter lane and no state, and still stores both level slots.
TEST(CompressorBlocks, EmptyBlockStoresLevelsOnly) {
  for (bool with_sidechain : {false, true}) {
    Compressor a = make_compressor({});
    Compressor b = make_compressor({});
    const Stereo first(noise(1000, 0.9, 21));
    Stereo sa = first, sb = first;
    run(a, sa);
    run(b, sb);
    const float reduction = a.gain_reduction_db;
    ASSERT_GT(reduction, 1.0f);
    a.meter.tap->set_level(0, -99.0f);
    a.meter.tap->set_level(1, -99.0f);
    const float nothing[1] = {0.0f};
    ProcessContext ctx;
    if (with_sidechain) {
      ctx.sidechain_left = std::span<const float>(nothing, 0);
      ctx.sidechain_right = std::span<const float>(nothing, 0);
    }
    compressor_process(a, std::span<float>(), std::span<float>(), ctx);
    EXPECT_EQ(level_slot(a, 0), reduction);
    EXPECT_EQ(level_slot(a, 1), with_sidechain ? 1.0f : 0.0f);
    // Afterwards the two compressors are indistinguishable.
    Stereo na(noise(1000, 0.9, 22)), nb = na;
    run(a, na);
    run(b, nb);
    EXPECT_EQ(na.l, nb.l);
    for (std::size_t lane = 0; lane < 4; ++lane)
      EXPECT_EQ(lane_values(a, lane), lane_values(b, lane));
  }
}

// After reset a loud frame is attacked from 0 dB, and the compressor plays exactly like
// a fresh one with the same settings; the meters are left as they were.
TEST(CompressorReset, StartsLikeAFreshCompressor) {
  const ParamMap params{{"key_hpf_hz", 150.0}, {"attack_ms", 10.0}};
  Compressor used = make_compressor(params);
  Stereo loud(square(48000, db_to_gain(-6.0)));
  run(used, loud);
  ASSERT_NEAR(used.gain_reduction_db, 8.0f, 0.05f);
  const auto writes = used.meter.tap->lane(0).write_count();
  compressor_reset(used);
  EXPECT_EQ(used.gain_reduction_db, 0.0f);
  EXPECT_EQ(used.meter.tap->lane(0).write_count(), writes);

  Compressor fresh = make_compressor(params);
  const Stereo in(noise(6000, 0.9, 31), noise(6000, 0.7, 32));
  Stereo a = in, b = in;
  run(used, a);
  run(fresh, b);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  // The first frame is attacked from 0 dB of reduction.
  Compressor again = make_compressor({});
  Stereo loud_again(square(48000, db_to_gain(-6.0)));
  run(again, loud_again);
  compressor_reset(again);
  const Stereo step(square(1, db_to_gain(-6.0)));
  Stereo out = step;
  run(again, out);
  EXPECT_NEAR(reduction_at(step, out, 0), 8.0 * (1.0 - std::exp(-1.0 / 480.0)), 1e-4);
}

// After sound stops, the envelope and the key filter states decay to exact zeros instead
// of lingering as denormal values (which are slow to compute with).
TEST(CompressorState, DecaysToExactZeroInSilence) {
  Compressor c = make_compressor({{"key_hpf_hz", 100.0}, {"release_ms", 120.0}});
  Stereo loud(noise(48000, 1.0, 41));
  run(c, loud);
  ASSERT_GT(c.gain_reduction_db, 5.0f);
  Stereo silence(std::vector<float>(30 * 48000, 0.0f));
  run(c, silence);
  EXPECT_EQ(c.gain_reduction_db, 0.0f);
  for (const BiquadSection& s : c.key_filter) {
    EXPECT_EQ(s.z1, 0.0f);
    EXPECT_EQ(s.z2, 0.0f);
  }
  EXPECT_EQ(level_slot(c, 0), 0.0f);
  for (float v : silence.l) ASSERT_EQ(v, 0.0f);
}

// A NaN or an infinity in the key is one broken sample, not a broken compressor: the key
// filter recovers at once and the compressor goes on as if the samples had been silent.
TEST(CompressorState, NonFiniteKeySampleDoesNotStick) {
  const ParamMap params{{"key_hpf_hz", 120.0}, {"threshold_db", -30.0}};
  const std::size_t n = 24000;
  const Stereo key(noise(n, 0.8, 71), noise(n, 0.6, 72));
  Stereo broken = key, clean = key;
  broken.l[1000] = std::numeric_limits<float>::quiet_NaN();
  broken.r[2000] = std::numeric_limits<float>::infinity();
  clean.l[1000] = 0.0f;
  clean.r[2000] = 0.0f;
  Compressor a = make_compressor(params);
  Compressor b = make_compressor(params);
  const Stereo in(noise(n, 0.1, 73));
  Stereo out_a = in, out_b = in;
  run(a, out_a, &broken);
  run(b, out_b, &clean);
  for (const BiquadSection& s : a.key_filter) {
    EXPECT_TRUE(std::isfinite(s.z1));
    EXPECT_TRUE(std::isfinite(s.z2));
  }
  EXPECT_GT(b.gain_reduction_db, 5.0f);
  EXPECT_NEAR(a.gain_reduction_db, b.gain_reduction_db, 0.01f);
  for (std::size_t i = 4000; i < n; ++i) ASSERT_NEAR(out_a.l[i], out_b.l[i], 1e-4f) << i;
}

}  // namespace
}  // namespace brovane
