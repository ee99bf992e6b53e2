// The chorus, flanger, phaser and dimension units: the still forms as exact combs, all-pass
// chains and tap sums against their transfer functions, the flanger's sweep read off a
// ramp, the phaser's limits, and the scalar twins of their sines and coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine/devices/zarv/fx/mod_units.hpp"
#include "tests/devices/zarv/fx_harness.hpp"
#include "tests/devices/zarv/fx_unit_checks.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::zarv {
namespace mod_units_test {

using namespace fx_harness;

template <class Unit, class... Args>
Unit prepared(float rate = kRate, Args... args) {
  return prepared_unit<Unit>(rate, args...);
}

TEST(ZarvChorusUnit, StillSweepsAreExactFeedbackCombs) {
  const struct {
    std::uint32_t voices;
    float delay_ms, feedback, mix;
    std::size_t whole;  // the delay in samples, or 0 for the fractional case
  } cases[] = {
      {2, 12.0f, 0.6f, 0.4f, 576},
      {1, 1.5f, 0.5f, 0.5f, 72},
      {1, 1.5f, -0.7f, 1.0f, 72},  // negative feedback inverts every other echo
      {1, 0.01f, 0.0f, 1.0f, 1},   // below one sample reads one
  };
  for (const auto& c : cases) {
    ChorusUnit u = prepared<ChorusUnit>(kRate, c.voices);
    const std::vector<float> s = {0.6f, 0.0f, c.delay_ms, c.feedback, c.mix};
    const Stereo y = run(u, s, {impulse(4 * c.whole + 5), impulse(4 * c.whole + 5)});
    std::vector<float> want(y.left.size(), 0.0f);
    want[0] = 1.0f - c.mix;
    for (std::size_t k = 1; k * c.whole < want.size(); ++k) {
      want[k * c.whole] = c.mix * std::pow(c.feedback, static_cast<float>(k - 1));
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_NEAR(y.left[i], want[i], 1e-6f) << c.voices << " voices, " << c.delay_ms << " ms, frame " << i;
      ASSERT_EQ(y.left[i], y.right[i]) << i;
    }
  }
  // 0.1 ms is 4.8 samples: the impulse lands between frames 4 and 5.
  ChorusUnit u = prepared<ChorusUnit>(kRate, 1u);
  const Stereo y = run(u, {0.6f, 0.0f, 0.1f, 0.0f, 1.0f}, {impulse(8), impulse(8)});
  EXPECT_NEAR(y.left[4], 0.2f, 1e-6f);
  EXPECT_NEAR(y.left[5], 0.8f, 1e-6f);
}

TEST(ZarvChorusUnit, TheFlangerSweepsItsDelayAQuarterCycleApart) {
  // Linear interpolation reads a ramp exactly: the output is the ramp delayed by the sweep.
  const std::size_t n = 9600;
  std::vector<float> ramp(n);
  for (std::size_t i = 0; i < n; ++i) ramp[i] = static_cast<float>(i) * 0.01f;
  const float rate = 2.0f, depth_ms = 2.0f, delay_ms = 1.5f;
  ChorusUnit u = prepared<ChorusUnit>(kRate, 1u);
  const Stereo y = run(u, {rate, depth_ms, delay_ms, 0.0f, 1.0f}, {ramp, ramp});
  for (std::size_t i = 200; i < n; i += 37) {
    const double phase = rate * static_cast<double>(i + 1) / kRate;
    for (const double shift : {0.0, 0.25}) {
      const double d = (std::sin(2.0 * std::numbers::pi * (phase + shift)) * 0.5 + 0.5) * depth_ms * 48.0 +
                       delay_ms * 48.0;
      const float got = shift == 0.0 ? y.left[i] : y.right[i];
      ASSERT_NEAR((ramp[i] - got) / 0.01f, d, 0.02) << i << " shift " << shift;
    }
  }
}

// out / in of the still phaser at f: A^S / (1 - fb z^-1 A^S) at half the mix, plus the dry.
double phaser_reference_db(int stages, double center, double feedback, double mix, double f) {
  const double t = std::tan(std::numbers::pi * center / kRate);
  const double a = (t - 1.0) / (t + 1.0);
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / kRate);
  const std::complex<double> chain = std::pow((a + z1) / (1.0 + a * z1), stages);
  const std::complex<double> h = 0.5 * mix * chain / (1.0 - feedback * z1 * chain) + (1.0 - 0.5 * mix);
  return 20.0 * std::log10(std::abs(h));
}

TEST(ZarvPhaserUnit, StillPhaserIsTheFixedAllPassChain) {
  const struct {
    float stages, feedback, mix;
    int runs;
  } cases[] = {{6.0f, 0.0f, 1.0f, 6}, {3.0f, 0.5f, 0.7f, 3}, {1.0f, 0.8f, 1.0f, 2}, {8.9f, 0.3f, 0.5f, 8}};
  for (const auto& c : cases) {
    const std::vector<float> s = {0.4f, 0.0f, 900.0f, c.feedback, c.mix, c.stages};
    for (const double f : {150.0, 600.0, 900.0, 1400.0, 5000.0}) {
      const double want = phaser_reference_db(c.runs, 900.0, c.feedback, c.mix, f);
      if (want < -60.0) continue;
      PhaserUnit u = prepared<PhaserUnit>();
      EXPECT_NEAR(measured_db(u, s, f), want, 0.05) << "stages " << c.stages << " at " << f;
    }
  }
  PhaserUnit u = prepared<PhaserUnit>();
  EXPECT_LT(measured_db(u, {0.4f, 0.0f, 900.0f, 0.0f, 1.0f, 6.0f}, 900.0, 0.5), -70.0);  // six stages null it
}

TEST(ZarvPhaserUnit, TheSweepStaysInsideItsLimitsEvenWhenTheyCross) {
  const struct {
    float center, depth, sin, rate, want;
  } cases[] = {
      {100.0f, 1.0f, -1.0f, 48000.0f, 25.0f},  // two octaves down
      {60.0f, 1.0f, -1.0f, 48000.0f, 20.0f},
      {8000.0f, 1.0f, 1.0f, 48000.0f, 21600.0f},
      {900.0f, 0.5f, 1.0f, 40.0f, 18.0f},  // 0.45 x 40 Hz lies below 20 Hz: the upper bound
      {900.0f, 0.5f, -1.0f, 40.0f, 18.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(phaser_sweep_hz(c.center, c.depth, c.sin, c.rate), c.want, 1e-3f * c.want) << c.center << " " << c.rate;
  }
  PhaserUnit u = prepared<PhaserUnit>(40.0f);
  const std::vector<float> x = sine(3.0, 0.5, 400);
  const FxContext context{ProcessContext{}, 40.0f, 220.0f};
  std::vector<float> l = x, r = x;
  for (std::size_t at = 0; at < x.size(); at += 16) {
    u.process(std::vector<float>{5.0f, 1.0f, 900.0f, 0.9f, 1.0f, 8.0f}, std::span(l).subspan(at, 16),
              std::span(r).subspan(at, 16), context);
  }
  for (const float v : l) ASSERT_TRUE(std::isfinite(v));
}

TEST(ZarvPhaserUnit, RampsWorkedOutAheadGiveEachCallsOwnBits) {
  // The vector paths work out the coefficient ramps of a batch of calls at once, the
  // scalar path each call's own: a change of anything a ramp reads part way into a batch,
  // and phases wrapping inside one, give the same bits.
  enum Before { keep, reset, rate_44k };
  const std::vector<float> base = {9.0f, 0.8f, 700.0f, 0.6f, 0.9f, 6.0f};
  const auto with = [&](std::initializer_list<std::pair<std::size_t, float>> changes) {
    std::vector<float> v = base;
    for (const auto& [k, x] : changes) v[k] = x;
    return v;
  };
  const struct {
    Before before;
    std::size_t calls, length;
    std::vector<float> settings;
  } script[] = {
      {keep, 700, 16, base},  // 9 Hz: the phase wraps twice
      {rate_44k, 20, 16, base},
      {keep, 5, 16, with({{1, 0.3f}})},
      {keep, 3, 16, with({{1, 0.3f}, {2, 2000.0f}})},
      {keep, 11, 16, with({{1, 0.3f}, {2, 2000.0f}, {0, 2.5f}})},
      {keep, 9, 13, with({{1, 0.3f}, {2, 2000.0f}, {0, 2.5f}})},
      {keep, 4, 64, with({{1, 0.3f}, {2, 2000.0f}, {0, 2.5f}})},
      {keep, 3, 1, with({{1, 0.3f}, {2, 2000.0f}, {0, 2.5f}})},
      {reset, 20, 16, base},
      {reset, 20, 16, base},  // only the phase tells the ramps apart
      // Rate 0 holds the phase at 0 through a reset: only the settings tell the ramps apart.
      {reset, 10, 16, with({{0, 0.0f}})},
      {reset, 10, 16, with({{0, 0.0f}, {1, 0.2f}})},
      {reset, 10, 16, with({{0, 0.0f}, {1, 0.2f}, {2, 3000.0f}})},
      // Most of a cycle a call: a call's end and the next call's start, a cycle apart, give
      // the right side's sweep different bits.
      {keep, 40, 16, with({{0, 2500.0f}})},
  };
  std::size_t frames = 0;
  for (const auto& seg : script) frames += seg.calls * seg.length;
  const std::vector<float> x = sine(310.0, 0.7, frames), xr = sine(190.0, 0.4, frames);
  fx_unit_checks::expect_scalar_bits(
      [&] {
        PhaserUnit u = prepared<PhaserUnit>();
        const FxContext context{ProcessContext{}, kRate, 220.0f};
        Stereo y{x, xr};
        std::size_t at = 0;
        for (const auto& seg : script) {
          if (seg.before == reset) u.reset();
          if (seg.before == rate_44k) u.set_sample_rate(44100.0f, 1024);
          for (std::size_t c = 0; c < seg.calls; ++c, at += seg.length) {
            u.process(seg.settings, std::span(y.left).subspan(at, seg.length),
                      std::span(y.right).subspan(at, seg.length), context);
          }
        }
        return y;
      },
      "phaser");
}

TEST(ZarvDimensionUnit, StillDimensionIsItsFourTapsPerSide) {
  const float mix = 0.8f;
  DimensionUnit u = prepared<DimensionUnit>();
  const Stereo y = run(u, {0.0f, 0.35f, mix}, {impulse(1000), impulse(1000)});
  const float g = 0.5f * mix;
  std::vector<float> want_l(1000, 0.0f), want_r(1000, 0.0f);
  want_l[0] = want_r[0] = 1.0f;
  const std::size_t taps[] = {288, 480, 672, 864};
  const float wl[] = {1.0f, -0.6f, 1.0f, -0.6f}, wr[] = {-0.6f, 1.0f, -0.6f, 1.0f};
  for (int k = 0; k < 4; ++k) {
    want_l[taps[k]] = wl[k] * g;
    want_r[taps[k]] = wr[k] * g;
  }
  for (std::size_t i = 0; i < 1000; ++i) {
    ASSERT_NEAR(y.left[i], want_l[i], 1e-6f) << i;
    ASSERT_NEAR(y.right[i], want_r[i], 1e-6f) << i;
  }
  const std::vector<float> x = sine(310.0, 0.7, 3000), xr = sine(190.0, 0.4, 3000);
  DimensionUnit dry = prepared<DimensionUnit>();
  const Stereo kept = run(dry, {0.9f, 1.3f, 0.0f}, {x, xr});
  EXPECT_EQ(kept.left, x);
  EXPECT_EQ(kept.right, xr);
}

TEST(ZarvModUnits, VectorSinesAndCoefficientsGiveTheScalarBits) {
  const std::vector<float> x = sine(310.0, 0.7, 4000), xr = sine(190.0, 0.4, 4000);
  const auto render = [&](int which) {
    Stereo y;
    if (which == 0) {
      ChorusUnit u = prepared<ChorusUnit>(kRate, 2u);
      y = run(u, {1.7f, 4.0f, 9.0f, 0.5f, 0.6f}, {x, xr});
    } else if (which == 1) {
      PhaserUnit u = prepared<PhaserUnit>();
      y = run(u, {3.1f, 0.8f, 700.0f, 0.6f, 0.9f, 7.0f}, {x, xr}, 13);
    } else {
      DimensionUnit u = prepared<DimensionUnit>();
      y = run(u, {0.9f, 2.7f, 0.7f}, {x, xr});
    }
    return y;
  };
  for (int which = 0; which < 3; ++which) {
    Stereo scalar;
    {
      testing::SimdPathScope scope(SimdPath::Scalar);
      scalar = render(which);
    }
    for (const SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
      testing::SimdPathScope scope(path);
      const Stereo y = render(which);
      EXPECT_EQ(y.left, scalar.left) << which;
      EXPECT_EQ(y.right, scalar.right) << which;
    }
  }
}

}  // namespace mod_units_test
}  // namespace brovane::zarv
