// The shimmer unit: its per-call tuning, the decay of its tail measured by backward
// integration, the freeze that holds the tail, the mix ends and the vector paths' bits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/devices/zarv/fx/shimmer_unit.hpp"
#include "engine/dsp/biquad.hpp"
#include "tests/devices/zarv/fx_harness.hpp"
#include "tests/devices/zarv/fx_unit_checks.hpp"

namespace brovane::zarv {
namespace shimmer_unit_test {

using namespace fx_harness;

// Each test, and each unit compared within one, starts from its own fresh unit, because a unit
// carries its tail from one run to the next.
ShimmerUnit fresh_shimmer() {
  ShimmerUnit u;
  u.set_sample_rate(kRate, 64);
  return u;
}

// decay_s, size, damping, amount, pitch, mod, freeze, predelay_ms, low_cut, mix.
std::vector<float> shimmer_settings(float decay, float size, float amount, float mod, float freeze, float mix) {
  // The order is a contract with the tests, which overwrite pitch as s[4] and freeze as s[6] by
  // position.
  return {decay, size, 0.3f, amount, 0.0f, mod, freeze, 20.0f, 180.0f, mix};
}

TEST(ZarvShimmerUnit, TuningFollowsDecaySizeAndInterval) {
  const ShimmerTuning t = shimmer_tuning(6.0f, 0.8f, 1.0f, 0.0f, kRate);
  // The expected lengths scale with 0.35 + 0.65 * size: at size 0.8 the factor is 0.87, and 1553 *
  // 0.87 = 1351.11.
  EXPECT_NEAR(t.lengths[0], 1351.11f, 0.01f);
  EXPECT_NEAR(t.lengths[7], 3795.81f, 0.01f);
  // Each gain makes its line lose 60 dB over the decay: 10^(-3 * 1351.11 / (6 * 48000)) = 0.9681.
  // A longer line makes fewer passes in that time, so it needs a lower gain per pass.
  EXPECT_NEAR(t.gains[0], 0.9681f, 1e-4f);
  EXPECT_NEAR(t.gains[7], 0.9130f, 1e-4f);
  for (std::size_t k = 1; k < kShimmerLines; ++k) EXPECT_LT(t.gains[k], t.gains[k - 1]);
  EXPECT_NEAR(t.shimmer, 0.0693f, 1e-4f);
  EXPECT_NEAR(shimmer_tuning(6.0f, 0.8f, 0.5f, 0.0f, kRate).shimmer, 0.0693f * 0.5f, 1e-4f);
  // Below 0.1 s the decay counts as 0.1 s; size 0 keeps 35 % of the lengths.
  EXPECT_EQ(shimmer_tuning(0.02f, 0.8f, 1.0f, 0.0f, kRate).gains, shimmer_tuning(0.1f, 0.8f, 1.0f, 0.0f, kRate).gains);
  EXPECT_NEAR(shimmer_tuning(6.0f, 0.0f, 1.0f, 0.0f, kRate).lengths[0], 1553.0f * 0.35f, 1e-3f);
  // Intervals: upward ones step the window's phase back, octave down forward; above 3 is 3.
  const struct {
    float pitch, ratio;
  } intervals[] = {{0.0f, 2.0f}, {1.0f, 1.5f}, {2.0f, 4.0f}, {3.0f, 0.5f}, {9.0f, 0.5f}};
  for (const auto& c : intervals) {
    // For example, ratio 2 gives (1 - 2) / 4320, a negative step, and ratio 0.5 gives 0.5 / 4320,
    // a positive one.
    EXPECT_FLOAT_EQ(shimmer_tuning(6.0f, 0.8f, 1.0f, c.pitch, kRate).phase_step, (1.0f - c.ratio) / 4320.0f) << c.pitch;
  }
  EXPECT_GT(shimmer_tuning(6.0f, 0.8f, 1.0f, 3.0f, kRate).phase_step, 0.0f);
}

// T60 from the backward-integrated energy of y between -5 and -25 dB.
double schroeder_t60(const std::vector<double>& y) {
  std::vector<double> e(y.size() + 1, 0.0);
  // e[i] is the energy from sample i to the end. The extra last element stays 0 so the sum can
  // start there.
  for (std::size_t i = y.size(); i-- > 0;) e[i] = e[i + 1] + y[i] * y[i];
  std::size_t a = 0, b = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    // A silent y gives 0 / 0 here, a NaN that passes neither threshold, so a and b stay 0 and the
    // check after the loop fails.
    const double db = 10.0 * std::log10(e[i] / e[0]);
    if (a == 0 && db < -5.0) a = i;
    if (b == 0 && db < -25.0) {
      b = i;
      break;
    }
  }
  EXPECT_GT(b, a);
  // The 20 dB stretch is extended to 60 dB: 16000 samples between the marks at 48 kHz are 1/3 s,
  // so the result is 1 s.
  return 60.0 / (20.0 / (static_cast<double>(b - a) / kRate));
}

TEST(ZarvShimmerUnit, WithoutShimmerTheTailFallsSixtyDecibelsOverTheDecay) {
  for (const float decay : {1.0f, 2.5f}) {
    ShimmerUnit u = fresh_shimmer();
    // Rendering 1.2 times the decay leaves the cut-off end far below the -25 dB mark, so it hardly
    // bends the measured slope.
    const std::size_t n = static_cast<std::size_t>(decay * 1.2f * kRate);
    const Stereo y = run(u, shimmer_settings(decay, 0.8f, 0.0f, 0.3f, 0.0f, 1.0f), {impulse(n), impulse(n)});
    // 200 Hz .. 1 kHz.
    BiquadCoeffs64 hp = design_biquad64(BiquadKind::HighPass, kRate, 200.0, 0.707, 0.0);
    BiquadCoeffs64 lp = design_biquad64(BiquadKind::LowPass, kRate, 1000.0, 0.707, 0.0);
    double h1 = 0, h2 = 0, l1 = 0, l2 = 0;
    std::vector<double> band(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double x = y.left[i];
      const double a = hp.b0 * x + h1;
      // The first state must be updated before the second, as it takes the second's value from the
      // previous sample.
      h1 = hp.b1 * x - hp.a1 * a + h2;
      h2 = hp.b2 * x - hp.a2 * a;
      const double b = lp.b0 * a + l1;
      l1 = lp.b1 * a - lp.a1 * b + l2;
      l2 = lp.b2 * a - lp.a2 * b;
      band[i] = b;
    }
    EXPECT_NEAR(schroeder_t60(band), decay, 0.12 * decay);
  }
}

TEST(ZarvShimmerUnit, FreezeHoldsTheTailAndClosesTheInput) {
  ShimmerUnit u = fresh_shimmer();
  // Whole line lengths (size 1) and no movement: a frozen tank keeps its energy.
  std::vector<float> s = shimmer_settings(3.0f, 1.0f, 0.4f, 0.0f, 0.0f, 1.0f);
  const std::size_t burst = 24000;
  const std::vector<float> x = sine(330.0, 0.3, burst);
  // The burst fills the tank with freeze off, and u keeps that tail for the frozen loop below.
  run(u, s, {x, x});
  s[6] = 1.0f;
  const std::vector<float> silence(kStep, 0.0f);
  std::array<float, kFxReadoutCount> readout{};
  std::vector<float> held;
  for (std::size_t at = 0; at < 4 * 48000; at += kStep) {
    // process works in place, so every step needs new copies of the silence.
    std::vector<float> l = silence, r = silence;
    u.process(s, l, r, FxContext{ProcessContext{}, kRate, 220.0f});
    held.insert(held.end(), l.begin(), l.end());
    // This and the later readout check run only if a step ends exactly on that frame, so kStep has
    // to divide both 2304 and 2416. Together they place the end of the freeze fade between 48 ms
    // and about 50.3 ms.
    if (at + kStep == 2304) {
      u.readout(readout);
      EXPECT_LT(readout[1], 1.0f);
    }
    if (at + kStep == 2416) {
      u.readout(readout);
      EXPECT_EQ(readout[1], 1.0f);
    }
  }
  const auto rms = [&](std::size_t from) {
    double e = 0.0;
    for (std::size_t i = from; i < from + 24000; ++i) e += static_cast<double>(held[i]) * held[i];
    return 10.0 * std::log10(e / 24000.0);
  };
  // The reference window starts 0.5 s into the freeze, well after its fade has ended.
  const double first = rms(24000);
  // Without this floor, a tank that had almost died away could still pass as steady.
  EXPECT_GT(first, -30.0);
  // Each window is compared with the first rather than its neighbour, so a slow drift adds up and
  // is caught.
  for (std::size_t from = 48000; from + 24000 <= held.size(); from += 24000) EXPECT_NEAR(rms(from), first, 1.0) << from;
  // New sound does not enter while frozen.
  ShimmerUnit a = fresh_shimmer(), b = fresh_shimmer();
  s[6] = 1.0f;
  const std::vector<float> other = sine(700.0, 0.5, burst);
  const std::vector<float> quiet(4800, 0.0f);
  // 100 ms of frozen silence lets the freeze fade finish first; otherwise the start of each sound
  // would still get in and the outputs would differ.
  run(a, s, {quiet, quiet});
  run(b, s, {quiet, quiet});
  const std::vector<float> ya = run(a, s, {x, x}).left, yb = run(b, s, {other, other}).left;
  for (std::size_t i = 0; i < ya.size(); ++i) ASSERT_EQ(ya[i], yb[i]) << i;
}

TEST(ZarvShimmerUnit, MixEndsAreTheDryInputAndTheHighPassedWet) {
  const std::vector<float> xl = sine(220.0, 0.5, 24000), xr = sine(350.0, 0.4, 24000);
  ShimmerUnit dry = fresh_shimmer();
  const Stereo d = run(dry, shimmer_settings(6.0f, 0.8f, 0.4f, 0.3f, 0.0f, 0.0f), {xl, xr});
  EXPECT_EQ(d.left, xl);
  EXPECT_EQ(d.right, xr);
  ShimmerUnit wet = fresh_shimmer(), half = fresh_shimmer();
  const Stereo w = run(wet, shimmer_settings(6.0f, 0.8f, 0.4f, 0.3f, 0.0f, 1.0f), {xl, xr});
  const Stereo h = run(half, shimmer_settings(6.0f, 0.8f, 0.4f, 0.3f, 0.0f, 0.5f), {xl, xr});
  for (std::size_t i = 0; i < xl.size(); ++i) {
    // At mix 0.5 the output is half dry plus half wet, so taking off 0.5 * x and doubling recovers
    // the wet signal.
    ASSERT_NEAR(w.left[i], 2.0f * (h.left[i] - 0.5f * xl[i]), 1e-5f) << i;
  }
  // A steady input's DC does not come through the wet high-pass.
  ShimmerUnit dc = fresh_shimmer();
  const std::vector<float> level(96000, 0.25f);
  const Stereo y = run(dc, shimmer_settings(1.0f, 0.8f, 0.0f, 0.3f, 0.0f, 1.0f), {level, level});
  double mean = 0.0;
  // The first second is left out so that the onset of the step does not count in the mean.
  for (std::size_t i = 48000; i < 96000; ++i) mean += y.left[i];
  EXPECT_LT(std::abs(mean / 48000.0), 1e-3);
}

TEST(ZarvShimmerUnit, VectorLinesAndSinesGiveTheScalarBits) {
  const std::vector<float> xl = sine(220.0, 0.5, 9600), xr = sine(350.0, 0.4, 9600);
  // The two pitches step the window's phase in opposite directions, so both signs are covered.
  for (const float pitch : {0.0f, 3.0f}) {
    const auto render = [&] {
      // The unit is built inside the lambda so that every render starts from the same state and
      // its bits can be compared.
      ShimmerUnit u = fresh_shimmer();
      std::vector<float> s = shimmer_settings(4.0f, 0.6f, 0.7f, 0.8f, 0.0f, 0.7f);
      s[4] = pitch;
      return run(u, s, {xl, xr}, 13);
    };
    fx_unit_checks::expect_scalar_bits(render, "pitch " + std::to_string(pitch));
  }
}

}  // namespace shimmer_unit_test
}  // namespace brovane::zarv
