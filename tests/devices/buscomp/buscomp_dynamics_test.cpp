// The bus compressor's gain computer, envelopes and detector filter, measured on 1 kHz
// squares (a steady peak for the detector).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/devices/buscomp/buscomp_fixture.hpp"

namespace brovane {
namespace {

using namespace buscomp_test;

TEST(BusCompressorDynamics, SteadyReductionFollowsTheKneeAndRatio) {
  struct Case {
    const char* name;
    double level_db;
    ParamMap params;
    double reduction_db;
    double output_db;
  };
  const Case cases[] = {
      {"ratio 4", 0.0, {{"threshold_db", -10.0}, {"ratio", 4.0}}, 7.5, -7.5},
      {"knee top", -8.5, {{"threshold_db", -10.0}}, 1.125, -9.625},
      {"knee middle", -10.0, {{"threshold_db", -10.0}}, 0.75 * 1.5 * 1.5 / 6.0, -10.28125},
      {"under the knee", -11.6, {{"threshold_db", -10.0}}, 0.0, -11.6},
      {"ratio 2", 0.0, {{"ratio", 2.0}}, 5.0, -5.0},
      {"ratio 10", 0.0, {{"ratio", 10.0}}, 9.0, -9.0},
      {"make-up", 0.0, {{"makeup_db", 3.0}}, 7.5, -4.5},
      {"parallel", 0.0, {{"mix", 0.5}}, 7.5, gain_to_db(0.5 + 0.5 * db_to_gain(-7.5))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = make_bus(k.params);
    const Stereo in(square_1k(96000, k.level_db));
    Stereo out = in;
    run(*c, out);
    EXPECT_NEAR(c->meter.tap->level(0), k.reduction_db, 0.01);
    EXPECT_NEAR(gain_to_db(peak(out.l, 90000, 96000)), k.output_db, 0.01);
    EXPECT_NEAR(gain_to_db(peak(out.r, 90000, 96000)), k.output_db, 0.01);
  }
}

// After a hit at 0 dBFS the probe (a -40 dBFS square, no reduction of its own) shows the
// release: how long the reduction takes to fall to 1/e of where it started.
double release_time(const ParamMap& params, double hit_seconds) {
  auto c = make_bus(params);
  const std::size_t hit = static_cast<std::size_t>(hit_seconds * 48000.0);
  const std::size_t probe = 3 * 48000;
  const Stereo in(concat({square_1k(hit, 0.0), square_1k(probe, -40.0)}));
  Stereo out = in;
  run(*c, out);
  const double start = reduction_at(in, out, hit - 1);
  for (std::size_t i = hit; i < in.size(); ++i) {
    if (reduction_at(in, out, i) <= start / std::exp(1.0)) return static_cast<double>(i - hit) / 48000.0;
  }
  return -1.0;
}

TEST(BusCompressorDynamics, AutomaticReleaseIsFastAfterHitsAndSlowUnderSustainedCompression) {
  struct Case {
    const char* name;
    ParamMap params;
    double hit_seconds;
    double expected;
  };
  const Case cases[] = {
      {"auto, 50 ms hit", {}, 0.05, 0.10},
      {"auto, 3 s hit", {}, 3.0, 1.20},
      {"manual 0.6 s", {{"auto_release", 0.0}, {"release_s", 0.6}}, 3.0, 0.60},
      {"manual 0.1 s", {{"auto_release", 0.0}, {"release_s", 0.1}}, 0.05, 0.10},
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(release_time(k.params, k.hit_seconds), k.expected, k.expected * 0.02) << k.name;
  }
}

// Switching automatic release off continues from the larger envelope: 0.3 s after a
// sustained hit the slow envelope still holds 5.8 dB, the fast one 0.4 dB.
TEST(BusCompressorDynamics, TurningAutomaticReleaseOffContinuesFromTheLargerEnvelope) {
  auto c = make_bus({});
  Stereo hit(square_1k(3 * 48000, 0.0));
  run(*c, hit);
  Stereo rest(square_1k(14400, -40.0));
  run(*c, rest);
  const double slow = 7.5 * std::exp(-0.3 / 1.2);
  EXPECT_NEAR(c->slow_env_db, slow, 0.05);
  EXPECT_NEAR(c->fast_env_db, 7.5 * std::exp(-0.3 / 0.1), 0.05);
  bus_compressor_set_params(*c, {{"auto_release", 0.0}});
  const Stereo in(square_1k(256, -40.0));
  Stereo out = in;
  run(*c, out);
  EXPECT_NEAR(reduction_at(in, out, 0), slow, 0.05);
  EXPECT_NEAR(c->meter.tap->level(0), slow * std::exp(-256.0 / (0.6 * 48000.0)), 0.05);
  EXPECT_EQ(c->meter.tap->level(2), 0.0f);  // no slow envelope with manual release
}

// The detector high-pass, seen on the sidechain key's meter lane: a 50 Hz key loses
// 19.1 dB at 150 Hz; 20 Hz is off, 20.6 Hz on; a change of 0.001 or less does nothing.
TEST(BusCompressorDynamics, DetectorHighPassShapesWhatTheDetectorHears) {
  const std::size_t n = 48000;
  const Stereo key(sine(n, 0.5, 50.0, 48000.0));
  auto key_level = [&](const ParamMap& params) {
    auto c = make_bus(params);
    Stereo s(std::vector<float>(n, 0.0f));
    run(*c, s, &key);
    const std::vector<float> lane = lane_values(*c->meter.tap, 3);
    return gain_to_db(peak(lane, lane.size() - 40, lane.size()));
  };
  const double open = key_level({});
  EXPECT_NEAR(open, gain_to_db(0.5), 0.01);
  EXPECT_NEAR(key_level({{"sc_hpf_hz", 150.0}}) - open, -19.1, 0.1);
  EXPECT_NEAR(key_level({{"sc_hpf_hz", 20.6}}) - open, -0.13, 0.03);

  auto c = make_bus({});
  EXPECT_FALSE(c->detector_filter_on);
  bus_compressor_set_params(*c, {{"sc_hpf_hz", 20.6}});
  EXPECT_TRUE(c->detector_filter_on);
  bus_compressor_set_params(*c, {{"sc_hpf_hz", 150.0}});
  const BiquadCoeffs at_150 = c->detector_filter[0].c;
  bus_compressor_set_params(*c, {{"sc_hpf_hz", 150.0005}});
  EXPECT_EQ(c->applied_sc_hpf_hz, 150.0f);
  EXPECT_EQ(c->detector_filter[0].c.b0, at_150.b0);
  bus_compressor_set_params(*c, {{"sc_hpf_hz", 150.01}});
  EXPECT_NE(c->detector_filter[0].c.b0, at_150.b0);
}

// The key rule of the dynamics devices: a sidechain at least as long as the block is the
// key; a shorter one is ignored and the input is the key.
TEST(BusCompressorDynamics, SidechainKeysTheCompressorOnlyWhenItCoversTheBlock) {
  const std::size_t n = 94 * 256;
  const Stereo quiet(square_1k(n, -30.0));
  const Stereo loud(square_1k(n, 0.0));
  {
    auto c = make_bus({});
    Stereo out = quiet;
    run(*c, out, &loud);
    EXPECT_NEAR(reduction_at(quiet, out, n - 1), 7.5, 0.05);
    EXPECT_EQ(c->meter.tap->level(1), 1.0f);
    EXPECT_NEAR(lane_values(*c->meter.tap, 3).back(), 1.0, 1e-6);
  }
  {
    auto c = make_bus({});
    Stereo out = quiet;
    for (std::size_t pos = 0; pos < n; pos += 256) {
      ProcessContext ctx;
      ctx.sidechain_left = std::span<const float>(loud.l.data() + pos, 255);
      ctx.sidechain_right = std::span<const float>(loud.r.data() + pos, 256);
      bus_compressor_process(*c, {out.l.data() + pos, 256}, {out.r.data() + pos, 256}, ctx);
    }
    EXPECT_EQ(out.l, quiet.l);  // the quiet input keys nothing
    EXPECT_EQ(c->meter.tap->level(1), 0.0f);
    EXPECT_EQ(lane_values(*c->meter.tap, 3).back(), 0.0f);
  }
}

}  // namespace
}  // namespace brovane
