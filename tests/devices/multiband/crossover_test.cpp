// The crossovers, measured on impulse responses with every ratio 1: the band sum is the
// two all-passes (flat magnitude, their phase), band gains weight the bands as the
// fourth-order low- and high-passes say, and each band is -6.02 dB at its crossover.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine/devices/dynamics/multiband/crossover_tree.hpp"
#include "tests/devices/multiband/multiband_fixture.hpp"

namespace brovane {
namespace {

using namespace multiband_test;

// The fixture's impulse responses are read at this rate, and the expected sections in the last
// test are designed at the same 48 kHz.
constexpr double kRate = 48000.0;

// Both ends are included, so count must be at least 2: a count of 1 would divide 0 by 0. From 20
// to 20000 Hz in 41 points, each step multiplies by about 1.19.
std::vector<double> log_frequencies(double from, double to, int count) {
  std::vector<double> f;
  for (int i = 0; i < count; ++i) f.push_back(from * std::pow(to / from, i / (count - 1.0)));
  return f;
}

TEST(MultibandCrossover, SumIsTheTwoAllPasses) {
  // At the lowest crossover the 32-bit sections round to about 0.015 dB near 40 Hz.
  struct Case {
    double low, high, flat_db;
  };
  // Each high crossover is 20 times its low one, well clear of the 1.5 minimum ratio, so the
  // requested frequencies can go to band_sum_response unchanged.
  for (const Case c : {Case{150.0, 3000.0, 0.01}, Case{40.0, 800.0, 0.02}, Case{500.0, 10000.0, 0.01}}) {
    SCOPED_TRACE(c.low);
    const std::vector<float> h =
        impulse_response({{"low_freq", c.low}, {"high_freq", c.high}, {"low_ratio", 1.0},
                          {"mid_ratio", 1.0}, {"high_ratio", 1.0}});
    for (double f : log_frequencies(20.0, 20000.0, 41)) {
      const Complex got = spectrum_at(h, f, kRate);
      const Complex want = band_sum_response(c.low, c.high, f, kRate, 1.0, 1.0, 1.0);
      EXPECT_NEAR(gain_to_db(std::abs(got)), 0.0, c.flat_db) << f << " Hz";
      // The phase of the quotient stays near 0 when both responses agree, whereas a difference of
      // two arguments could jump by a full turn near plus or minus pi.
      EXPECT_NEAR(std::arg(got / want), 0.0, 1e-3) << f << " Hz";
    }
  }
}

TEST(MultibandCrossover, BandGainsWeightTheBands) {
  const std::vector<float> h = impulse_response(linear(6.0, -12.0, 0.0));
  const double gl = db_to_gain(6.0), gm = db_to_gain(-12.0);
  for (double f : log_frequencies(20.0, 20000.0, 41)) {
    const double got = gain_to_db(std::abs(spectrum_at(h, f, kRate)));
    EXPECT_NEAR(got, gain_to_db(std::abs(band_sum_response(150.0, 3000.0, f, kRate, gl, gm, 1.0))),
                0.05)
        << f << " Hz";
  }
  struct Point {
    double f, db;
  };
  // Fixed levels that don't depend on band_sum_response. At 150 Hz the low and mid bands are in
  // phase at half amplitude each: (1.995 + 0.251) / 2 = 1.123, or 1.01 dB. At 3000 Hz, (0.251 + 1)
  // / 2 gives -4.07 dB.
  for (const Point p : {Point{40.0, 5.96}, Point{150.0, 1.01}, Point{300.0, -9.03},
                        Point{1000.0, -11.67}, Point{3000.0, -4.07}, Point{6000.0, -0.34}}) {
    EXPECT_NEAR(gain_to_db(std::abs(spectrum_at(h, p.f, kRate))), p.db, 0.05) << p.f << " Hz";
  }
}

// The tree's own band outputs: low (both all-pass halves added), mid and high.
TEST(MultibandCrossover, EachBandIsHalfAmplitudeAtItsCrossover) {
  MultibandCompressor mb = make_multiband({});
  const std::size_t n = 16384;
  std::vector<float> x(n, 0.0f);
  x[0] = 1.0f;
  std::vector<simd::f32x4> low_parts(n), mid_high(n);
  std::uint32_t phase = 0;
  split_frames(mb.input, phase, x.data(), x.data(), {low_parts.data(), mid_high.data()}, n);
  std::vector<float> low(n), mid(n), high(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The low band is split again at the high crossover, low-pass in lanes 0 and 1 and high-pass
    // in 2 and 3; only the sum of both halves is the all-passed band.
    low[i] = low_parts[i][0] + low_parts[i][2];
    mid[i] = mid_high[i][0];
    high[i] = mid_high[i][2];
  }
  struct Case {
    const std::vector<float>* band;
    double f;
  };
  // Two cascaded sections of Q 0.7071 lose 3.01 dB each at their corner, hence -6.02.
  for (const Case c : {Case{&low, 150.0}, Case{&mid, 150.0}, Case{&mid, 3000.0}, Case{&high, 3000.0}}) {
    EXPECT_NEAR(gain_to_db(std::abs(spectrum_at(*c.band, c.f, kRate))), -6.02, 0.01) << c.f;
  }
  // Far from the crossovers each band passes alone.
  EXPECT_NEAR(gain_to_db(std::abs(spectrum_at(low, 30.0, kRate))), 0.0, 0.02);
  // The mid band gets a wider tolerance because both crossovers still reach 700 Hz, taking about
  // 0.02 and 0.03 dB.
  EXPECT_NEAR(gain_to_db(std::abs(spectrum_at(mid, 700.0, kRate))), 0.0, 0.1);
  EXPECT_NEAR(gain_to_db(std::abs(spectrum_at(high, 15000.0, kRate))), 0.0, 0.02);
}

TEST(MultibandCrossover, HighCrossoverStaysAboveOneAndAHalfTimesTheLow) {
  struct Case {
    double low, high, want;
  };
  // 1.5 * 500 = 750 overrides 600, while 800 and 10000 already exceed 225 and 60 and stay as set.
  for (const Case c : {Case{500.0, 600.0, 750.0}, Case{150.0, 800.0, 800.0}, Case{40.0, 10000.0, 10000.0}}) {
    const MultibandCompressor mb = make_multiband({{"low_freq", c.low}, {"high_freq", c.high}});
    const BiquadCoeffs want_lp = design_biquad(BiquadKind::LowPass, 48000.0f, static_cast<float>(c.want), 0.7071f, 0.0f);
    const BiquadCoeffs want_hp = design_biquad(BiquadKind::HighPass, 48000.0f, static_cast<float>(c.want), 0.7071f, 0.0f);
    // The low band's all-pass must share the split's coefficients, or its phase would no longer
    // match the other bands and the sum would not be flat.
    for (const CrossoverPair* p : {&mb.input.split_high, &mb.input.low_allpass, &mb.key.split_high}) {
      for (const BiquadLanes* s : {&p->first, &p->second}) {
        EXPECT_EQ(s->b0[0], want_lp.b0) << c.high;
        EXPECT_EQ(s->a1[1], want_lp.a1) << c.high;
        EXPECT_EQ(s->b1[2], want_hp.b1) << c.high;
        EXPECT_EQ(s->a2[3], want_hp.a2) << c.high;
      }
    }
  }
  // Measured: the mid band of 500 / 600 is half amplitude at 750 Hz.
  const std::vector<float> h = impulse_response({{"low_freq", 500.0}, {"high_freq", 600.0},
                                                 {"low_ratio", 1.0}, {"mid_ratio", 1.0},
                                                 {"high_ratio", 1.0}, {"low_gain_db", -12.0},
                                                 {"high_gain_db", -12.0}});
  // The outer bands are cut by 12 dB (0.25118864) because with equal gains the sum is flat
  // wherever the crossover lies.
  EXPECT_NEAR(gain_to_db(std::abs(spectrum_at(h, 750.0, kRate))),
              gain_to_db(std::abs(band_sum_response(500.0, 750.0, 750.0, kRate, 0.25118864, 1.0, 0.25118864))), 0.01);
}

}  // namespace
}  // namespace brovane
