// Oversampler: factor rules, state keeping, the anti-aliasing low-pass measured on sines,
// pass-through below factor 2 and unity gain through the up/down loop.
#include "engine/dsp/oversampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <tuple>
#include <vector>

#include "tests/dsp/dsp_test_support.hpp"

namespace brovane {
namespace {

using dsptest::to_db;

// The drive loop of the oversampled stages, with an identity stage.
float run_base_sample(Oversampler& os, float x) {
  float out = 0.0f;
  // The j == 0 term runs the body once even when factor is 0, its value before the first rate set.
  for (std::size_t j = 0; j < os.factor || j == 0; ++j) {
    const float u = oversampler_up(os, x, j != 0);
    const float d = oversampler_down(os, u);
    // Only the first phase is returned, but the others must still pass through oversampler_down so
    // that its filter states advance at the oversampled rate. With factor 4, three of four results
    // are dropped.
    if (j == 0) out = d;
  }
  return out;
}

// Compares bytes, so 0.0 and -0.0 differ and a NaN equals an identical NaN; == gives the opposite
// in both cases.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Oversampler, FactorRules) {
  struct Case {
    std::size_t asked, factor;
  };
  // 0 is raised to 1 and everything above 4 is cut to 4; the largest size_t shows that the limit
  // holds at the end of the range.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{5, 4},
                       Case{9, 4}, Case{std::numeric_limits<std::size_t>::max(), 4}}) {
    Oversampler os;
    oversampler_set_rate(os, 48000, c.asked);
    EXPECT_EQ(os.factor, c.factor) << c.asked;
    EXPECT_EQ(os.sample_rate, 48000.0f);
  }
}

TEST(Oversampler, SameSettingsKeepTheFilterStates) {
  struct Case {
    const char* what;
    float rate;
    std::size_t factor;
    // True when the second rate set must leave the states alone, false when it must clear them.
    bool kept;
  };
  const Case cases[] = {
      {"same rate and factor", 48000, 2, true},
      {"factor 0 is not 2", 48000, 0, false},
      {"other factor", 48000, 3, false},
      {"other rate", 44100, 2, false},
  };
  for (const Case& c : cases) {
    Oversampler os;
    oversampler_set_rate(os, 48000, 2);
    // A sine loads the filters with non-zero states; with silence, kept and cleared states would
    // look the same.
    for (int i = 0; i < 100; ++i) run_base_sample(os, std::sin(0.05f * static_cast<float>(i)));
    const Oversampler before = os;
    // Stops the test if the warm-up left nothing to keep, since the comparisons below would then
    // prove little.
    ASSERT_NE(before.up[0].z1, 0.0f);
    oversampler_set_rate(os, c.rate, c.factor);
    for (std::size_t k = 0; k < kOversamplerSections; ++k) {
      if (c.kept) {
        EXPECT_TRUE(same_bits(os.up[k].z1, before.up[k].z1) &&
                    same_bits(os.up[k].z2, before.up[k].z2) &&
                    same_bits(os.down[k].z1, before.down[k].z1) &&
                    same_bits(os.down[k].z2, before.down[k].z2))
            << c.what << " section " << k;
      } else {
        // A changed rate or factor must zero both delay values of each section in both directions,
        // because the old states belong to other coefficients.
        EXPECT_TRUE(os.up[k].z1 == 0.0f && os.up[k].z2 == 0.0f && os.down[k].z1 == 0.0f &&
                    os.down[k].z2 == 0.0f)
            << c.what << " section " << k;
      }
    }
  }
  // Asking for 9 after 4 is the same effective factor: the states survive too.
  Oversampler os;
  oversampler_set_rate(os, 48000, 4);
  for (int i = 0; i < 50; ++i) run_base_sample(os, 0.5f);
  // Section 5 is the sixth biquad, the end of a 12th-order cascade, so its state depends on all
  // the sections before it.
  const float z = os.down[5].z1;
  oversampler_set_rate(os, 48000, 9);
  EXPECT_TRUE(same_bits(os.down[5].z1, z));
}

TEST(Oversampler, PassesThroughBelowFactorTwo) {
  const float values[] = {
      0.0f, -0.0f, 1.0f, -0.5f, 1e-30f, 123.4f, std::numeric_limits<float>::infinity()};
  Oversampler fresh;  // factor 0 until the first set
  Oversampler one;
  oversampler_set_rate(one, 48000, 1);
  // Both the untouched oversampler and the one set to factor 1 must return the input's exact bits,
  // including the sign of -0.0 and infinity, whatever the flag of the up call.
  for (Oversampler* os : {&fresh, &one}) {
    for (float x : values) {
      EXPECT_TRUE(same_bits(oversampler_up(*os, x, false), x)) << x;
      EXPECT_TRUE(same_bits(oversampler_up(*os, x, true), x)) << x;
      EXPECT_TRUE(same_bits(oversampler_down(*os, x), x)) << x;
    }
    // Only NaN-ness is checked here, not the bits, unlike the values above.
    EXPECT_TRUE(std::isnan(oversampler_down(*os, std::numeric_limits<float>::quiet_NaN())));
  }
  // Infinity was the last finite-table input to go through, so a section that had run would hardly
  // be left with a zero state.
  EXPECT_EQ(one.up[0].z1, 0.0f) << "factor 1 never runs the sections";
}

// The anti-aliasing low-pass measured on the oversampled stream: a 12th-order
// Butterworth through the bilinear transform, |H| = 1 / sqrt(1 + W^24) with
// W = tan(pi f / rate) / tan(pi fc / rate).
TEST(Oversampler, AntiAliasingCornerAndSlope) {
  struct Setting {
    float rate;
    std::size_t factor;
    double cutoff;
  };
  // The corner follows 0.45 times the base rate up to 22000 Hz: 0.45 x 44100 = 19845, while 0.45 x
  // 96000 = 43200 is capped.
  const Setting settings[] = {{48000, 2, 21600},
                              {44100, 2, 19845},
                              {48000, 4, 21600},
                              {96000, 2, 22000},
                              {32000, 3, 14400}};
  for (const Setting& s : settings) {
    Oversampler os;
    oversampler_set_rate(os, s.rate, s.factor);
    // The filter runs at factor times the base rate, so frequencies here are relative to this
    // stream rate, not to s.rate.
    const double stream = static_cast<double>(s.factor) * s.rate;
    for (double ratio : {0.05, 0.5, 0.9, 1.0, 1.1, 1.3, 1.6}) {
      const double f = ratio * s.cutoff;
      // Keeps the tangent away from its pole at half the stream rate. The present rows all stay
      // below it: 1.6 x 21600 = 34560 against 0.49 x 96000 = 47040.
      if (f >= 0.49 * stream) continue;
      // At the corner both tangents are equal, so W = 1 and the result is -10 log10(2) = -3.01 dB.
      // For 48000 x2 at ratio 1.6, W is about 2.49 and the result about -95 dB.
      const double want =
          -10.0 * std::log10(1.0 + std::pow(std::tan(std::numbers::pi * f / stream) /
                                                std::tan(std::numbers::pi * s.cutoff / stream),
                                            24.0));
      for (bool up : {false, true}) {
        // os itself never processes a sample, so each copy starts from cleared states and no
        // measurement leaks into the next.
        Oversampler run = os;
        // The up path carries the gain of `factor` for the inserted zeros.
        const double gain = up ? static_cast<double>(s.factor) : 1.0;
        // The sine is generated at the stream rate and the flag stays false, so each stream tick
        // is a real sample. That is why the up path shows its full gain of factor, which the next
        // check divides out.
        const double got = dsptest::measure_gain(
            [&](float x) { return up ? oversampler_up(run, x, false) : oversampler_down(run, x); },
            f, stream, 20000, 96000);
        // Deep in the stop band the remaining signal is tiny and float rounding weighs more, so
        // below -40 dB the tolerance widens from 0.05 to 1 dB.
        EXPECT_NEAR(to_db(got / gain), want, want > -40 ? 0.05 : 1.0)
            << (up ? "up" : "down") << " rate " << s.rate << " x" << s.factor << " at " << f;
      }
    }
    // -3 dB at the corner.
    Oversampler run = os;
    const double at_corner = dsptest::measure_gain(
        [&](float x) { return oversampler_down(run, x); }, s.cutoff, stream, 20000, 96000);
    EXPECT_NEAR(to_db(at_corner), -3.0103, 0.05) << s.rate << " x" << s.factor;
  }
}

TEST(Oversampler, DriveLoopHasUnityGainInThePassBand) {
  for (std::size_t factor : {2u, 3u, 4u}) {
    for (double f : {100.0, 1000.0, 10000.0}) {
      Oversampler os;
      oversampler_set_rate(os, 48000, factor);
      // Measured at the base rate, since run_base_sample takes and returns one base sample. 48000
      // samples are one second, so each of the three frequencies completes whole cycles.
      const double got = dsptest::measure_gain([&](float x) { return run_base_sample(os, x); }, f,
                                               48000, 4800, 48000);
      EXPECT_NEAR(to_db(got), 0.0, 0.05) << "x" << factor << " at " << f;
    }
  }
}

TEST(Oversampler, SilenceStaysClearOfDenormals) {
  Oversampler os;
  oversampler_set_rate(os, 48000, 2);
  for (int i = 0; i < 200; ++i) run_base_sample(os, i < 10 ? 1.0f : 0.0f);
  // Together with the 190 zeros above, this gives the recursive states 2190 base samples to decay
  // from ten ones.
  for (int i = 0; i < 2000; ++i) run_base_sample(os, 0.0f);
  for (std::size_t k = 0; k < kOversamplerSections; ++k) {
    for (float z : {os.up[k].z1, os.up[k].z2, os.down[k].z1, os.down[k].z2}) {
      // Exact zero and normal values both pass. Only the subnormal range, where arithmetic is much
      // slower on many processors, is refused.
      EXPECT_NE(std::fpclassify(z), FP_SUBNORMAL) << "section " << k;
    }
  }
}

}  // namespace
}  // namespace brovane

namespace brovane {
namespace {

// The stereo pair gives each channel's own oversampler's bits: factors 2 and 4, a phase
// kept other than the first, different signals and states per channel, and unequal
// factors (each channel on its own).
TEST(Oversampler, PairsGiveEachChannelsBits) {
  for (const auto& [fl, fr, keep] : {std::tuple{2u, 2u, 1u}, std::tuple{4u, 4u, 0u}, std::tuple{4u, 2u, 0u}}) {
    SCOPED_TRACE(testing::Message() << fl << " " << fr << " " << keep);
    Oversampler a, b, pa, pb;
    oversampler_set_rate(a, 48000.0f, fl);
    // The second channel also has its own rate, so the two lanes run with different coefficients
    // and a mixed-up lane shows.
    oversampler_set_rate(b, 44100.0f, fr);
    // Copied after the rate set and before any sample, so the pair and the single oversamplers
    // start from identical states.
    pa = a;
    pb = b;
    constexpr std::size_t n = 300;
    std::vector<float> xl(n), xr(n);
    for (std::size_t i = 0; i < n; ++i) {
      xl[i] = std::sin(0.05f * static_cast<float>(i)) * 0.8f;
      xr[i] = i % 37 == 0 ? 1.0f : -0.1f * std::cos(0.31f * static_cast<float>(i));
    }
    // 4 * n is room for the largest factor; with factor 2 only the first 2 * n values are written
    // and the zero tail stays zero through tanh.
    std::vector<float> ul(4 * n), ur(4 * n), out_l(n), out_r(n);
    oversampler_up_pair(pa, pb, xl.data(), xr.data(), n, 1.7f, ul.data(), ur.data());
    for (float& v : ul) v = std::tanh(v);
    for (float& v : ur) v = std::tanh(v);
    // The pair forms take the whole block in one go, up first and then down. The loop below
    // interleaves the two per sample, which gives the same bits only because up and down keep
    // separate states.
    oversampler_down_pair(pa, pb, ul.data(), ur.data(), n, keep, out_l.data(), out_r.data());
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < fl; ++j) {
        // The 1.7 gain is applied after the up filter, so it must be multiplied in here in the
        // same place to reach the same bits.
        const float u = oversampler_up(a, xl[i], j != 0) * 1.7f;
        ASSERT_EQ(ul[i * fl + j], std::tanh(u)) << i;
      }
      for (std::size_t j = 0; j < fr; ++j) {
        const float u = oversampler_up(b, xr[i], j != 0) * 1.7f;
        ASSERT_EQ(ur[i * fr + j], std::tanh(u)) << i;
      }
      for (std::size_t j = 0; j < fl; ++j) {
        // Each phase goes through the filter, though only the one at index keep is compared;
        // skipping the rest would leave the states behind.
        const float d = oversampler_down(a, ul[i * fl + j]);
        if (j == keep) {
          ASSERT_EQ(out_l[i], d) << i;
        }
      }
      for (std::size_t j = 0; j < fr; ++j) {
        const float d = oversampler_down(b, ur[i * fr + j]);
        if (j == keep) {
          ASSERT_EQ(out_r[i], d) << i;
        }
      }
    }
    // Equal outputs could still hide a state that differs at the end of the block, so one value
    // per section is sampled from each channel, up for a and down for b.
    for (std::size_t k = 0; k < kOversamplerSections; ++k) {
      EXPECT_EQ(pa.up[k].z1, a.up[k].z1);
      EXPECT_EQ(pb.down[k].z2, b.down[k].z2);
    }
  }
}

}  // namespace
}  // namespace brovane
