// The sidechain key: split by the same crossovers, each band's detector hears its own band
// of the key; the key rule (both runs at least as long as the block); the level slots.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <span>
#include <vector>

#include "tests/devices/multiband/multiband_fixture.hpp"

namespace brovane::sidechain_test {
namespace {

using namespace multiband_test;

constexpr double kRate = 48000.0;

// Amplitude of the f component of v over [from, from + len).
double amplitude(const std::vector<float>& v, std::size_t from, std::size_t len, double f) {
  const std::vector<float> part(v.begin() + from, v.begin() + from + len);
  return 2.0 * std::abs(spectrum_at(part, f, kRate)) / static_cast<double>(len);
}

TEST(MultibandSidechain, EachBandFollowsItsBandOfTheKey) {
  const ParamMap params{{"low_threshold_db", -40.0}, {"low_ratio", 10.0},
                        {"mid_threshold_db", -30.0}, {"high_threshold_db", -30.0}};
  const std::size_t n = 96000;
  const std::vector<float> low = sine(n, 0.05, 60.0, kRate);
  const std::vector<float> high = sine(n, 0.05, 1000.0, kRate);
  std::vector<float> main(n);
  for (std::size_t i = 0; i < n; ++i) main[i] = low[i] + high[i];
  const Stereo key(sine(n, 0.5, 60.0, kRate));
  MultibandCompressor mb = make_multiband(params);
  Stereo s(main);
  run(mb, s, &key);
  // The last 4800 frames: 6 periods of 60 Hz, 100 of 1 kHz.
  const std::size_t from = n - 4800;
  const double duck_60 = gain_to_db(amplitude(s.l, from, 4800, 60.0) / 0.05);
  const double duck_1k = gain_to_db(amplitude(s.l, from, 4800, 1000.0) / 0.05);
  EXPECT_LT(duck_60, -15.0);
  EXPECT_NEAR(duck_1k, 0.0, 0.1);
  // Without the key the low band follows the quieter main signal: far less reduction.
  MultibandCompressor plain = make_multiband(params);
  Stereo t(main);
  run(plain, t);
  EXPECT_GT(gain_to_db(amplitude(t.l, from, 4800, 60.0) / 0.05), duck_60 + 10.0);
}

TEST(MultibandSidechain, KeyRuleAndLevelSlots) {
  const std::size_t n = 4096;
  const Stereo in(noise(n, 0.3, 11), noise(n, 0.3, 12));
  const std::vector<float> loud = square(n, 1.0);
  auto render = [&](std::size_t left_len, std::size_t right_len, bool give) {
    MultibandCompressor mb = make_multiband({});
    Stereo s = in;
    ProcessContext ctx;
    if (give) {
      ctx.sidechain_left = std::span<const float>(loud.data(), left_len);
      ctx.sidechain_right = std::span<const float>(loud.data(), right_len);
    }
    multiband_process(mb, s.l, s.r, ctx);
    return s;
  };
  const Stereo plain = render(0, 0, false);
  const Stereo keyed = render(n, n, true);
  EXPECT_NE(keyed.l, plain.l);
  const Stereo short_key = render(n, n - 1, true);
  EXPECT_EQ(short_key.l, plain.l);
  EXPECT_EQ(short_key.r, plain.r);

  // Slots: the reductions, and each band's largest detector level in dB.
  MultibandCompressor mb = make_multiband({});
  Stereo dc(std::vector<float>(n, 0.5f));
  run(mb, dc);
  const MeterTap& tap = *mb.meter.tap;
  for (std::size_t b = 0; b < 3; ++b) EXPECT_EQ(tap.level(b), mb.band_reduction_db[b]);
  EXPECT_NEAR(tap.level(3), gain_to_db(0.5), 0.5);  // the low band's step overshoots a little
  float none = 0.0f;
  multiband_process(mb, {&none, 0}, {&none, 0}, ProcessContext{});
  for (std::size_t b = 0; b < 3; ++b) EXPECT_EQ(tap.level(b), mb.band_reduction_db[b]);
  for (std::size_t b = 3; b < 6; ++b) EXPECT_EQ(tap.level(b), -180.0f);
}

}  // namespace
}  // namespace brovane::sidechain_test
