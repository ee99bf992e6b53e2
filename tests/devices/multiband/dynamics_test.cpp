// The band compressors, measured on DC (the low band alone) and on a square at half the
// sample rate (the high band alone): hard-knee reductions per band, one attack and one
// release for every band, and the band gains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/devices/multiband/multiband_fixture.hpp"

namespace brovane::dynamics_test {
namespace {

using namespace multiband_test;

constexpr std::size_t kRate = 48000;

TEST(MultibandDynamics, SteadyLowBandReduction) {
  // Threshold -20 dB, ratio 2: half of the level above -20 dB (0.5 is -6.02 dBFS).
  struct Case {
    float amplitude;
    double want_reduction_db, tolerance_db, want_out_db;
  };
  for (const Case c : {Case{1.0f, 10.0, 1e-3, -10.0}, Case{0.5f, 7.0, 0.02, -13.02},
                       Case{0.05f, 0.0, 1e-3, -26.02}}) {
    SCOPED_TRACE(c.amplitude);
    MultibandCompressor mb = make_multiband({});
    Stereo s(std::vector<float>(2 * kRate, c.amplitude));
    run(mb, s);
    EXPECT_NEAR(mb.band_reduction_db[0], c.want_reduction_db, c.tolerance_db);
    EXPECT_NEAR(mb.band_reduction_db[1], 0.0, 1e-3);
    EXPECT_NEAR(mb.band_reduction_db[2], 0.0, 1e-3);
    EXPECT_NEAR(gain_to_db(s.l.back()), c.want_out_db, 0.02);
    EXPECT_EQ(s.l.back(), s.r.back());
  }
  // 0 dBFS: the output is 10^(-10/20).
  MultibandCompressor mb = make_multiband({});
  Stereo s(std::vector<float>(2 * kRate, 1.0f));
  run(mb, s);
  EXPECT_NEAR(s.l.back(), 0.3162, 1e-4);
}

// A step on, then off: the reduction reaches 63 % of its target after attack_ms and
// falls to 37 % of its value release_ms after the step off, in the low band (DC) and
// the high band (a square at half the rate) alike.
TEST(MultibandDynamics, AttackAndReleaseAreSharedByTheBands) {
  const double attack_ms = 40.0, release_ms = 300.0;
  const ParamMap params{{"attack_ms", attack_ms}, {"release_ms", release_ms}, {"low_freq", 500.0},
                        {"high_freq", 800.0}, {"low_ratio", 10.0}, {"high_ratio", 10.0}};
  struct Case {
    std::size_t band;
    std::vector<float> on;
  };
  const std::size_t on_frames = kRate;
  for (const Case& c : {Case{0, std::vector<float>(on_frames, 0.5f)}, Case{2, square(on_frames, 0.5)}}) {
    SCOPED_TRACE(c.band);
    MultibandCompressor mb = make_multiband(params);
    const auto attack_frames = static_cast<std::size_t>(attack_ms * kRate / 1000.0);
    const auto release_frames = static_cast<std::size_t>(release_ms * kRate / 1000.0);
    Stereo head(std::vector<float>(c.on.begin(), c.on.begin() + attack_frames));
    run(mb, head);
    const double at_attack = mb.band_reduction_db[c.band];
    Stereo rest(std::vector<float>(c.on.begin() + attack_frames, c.on.end()));
    run(mb, rest);
    const double full = mb.band_reduction_db[c.band];
    // 0.9 x (20 log10 0.5 + 20).
    EXPECT_NEAR(full, 0.9 * (20.0 + gain_to_db(0.5)), 1e-3);
    EXPECT_NEAR(at_attack / full, 1.0 - std::exp(-1.0), 0.02);
    Stereo off(std::vector<float>(release_frames, 0.0f));
    run(mb, off);
    EXPECT_NEAR(mb.band_reduction_db[c.band] / full, std::exp(-1.0), 0.02);
  }
}

TEST(MultibandDynamics, BandGainOnAnUncompressedBand) {
  struct Case {
    std::string band;
    std::vector<float> signal;
  };
  for (const Case& c : {Case{"low", std::vector<float>(kRate, 0.1f)}, Case{"high", square(kRate, 0.1)}}) {
    SCOPED_TRACE(c.band);
    MultibandCompressor mb = make_multiband({{c.band + "_ratio", 1.0}, {c.band + "_gain_db", 12.0}});
    Stereo s(c.signal);
    run(mb, s);
    EXPECT_NEAR(std::fabs(s.l.back()) / 0.1, 3.981, 1e-3);
    EXPECT_NEAR(std::fabs(s.r.back()) / 0.1, 3.981, 1e-3);
  }
}

}  // namespace
}  // namespace brovane::dynamics_test
