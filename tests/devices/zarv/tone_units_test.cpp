// The filter, EQ and wah units measured on sines: the filter unit's types against the
// synthesizer filter's drawn response, the EQ's shelves and bell against the cookbook in
// 64-bit, and the wah's envelope, travel and fixed band.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine/devices/zarv/fx/tone_units.hpp"
#include "engine/dsp/biquad.hpp"
#include "tests/devices/zarv/fx_harness.hpp"
#include "tests/devices/zarv/fx_unit_checks.hpp"

namespace brovane::zarv {
namespace tone_units_test {

using namespace fx_harness;

// The response sweeps ask for a new unit at each frequency, so filter memory left by one sine
// cannot colour the next reading.
template <class Unit>
Unit prepared() {
  return prepared_unit<Unit>(kRate);
}

TEST(ZarvFilterUnit, TypesFollowTheSynthesizerFilterResponse) {
  // The type arrives as a float row value and is cut down to a whole number: 1.9 must still give
  // the high-pass of 1, not the band-pass of 2. A value past the last type stays on the last one,
  // so 7 reads as the notch.
  const struct {
    float type;
    ZarvFilterType as;
  } cases[] = {{0.0f, kLp12}, {1.0f, kHp12}, {1.9f, kHp12}, {2.0f, kBandPass}, {3.0f, kNotch}, {7.0f, kNotch}};
  for (const auto& c : cases) {
    const std::vector<float> s = {c.type, 1500.0f, 0.4f, 1.0f};
    for (const double f : {200.0, 900.0, 1500.0, 2600.0, 9000.0}) {
      FilterUnit u = prepared<FilterUnit>();
      const double want = zarv_filter_response({c.as, 1500.0f, 0.4f, 0.0f, 0.0f, 1.0f}, kRate, static_cast<float>(f));
      // The skip looks at the drawn response alone, so a unit that wrongly goes quiet where the
      // drawing does not is still caught.
      if (want < -60.0) continue;  // the notch's floor is rounding
      EXPECT_NEAR(measured_db(u, s, f), want, 0.05) << "type " << c.type << " at " << f;
    }
  }
}

// 64-bit cookbook response of the EQ's three sections at f.
double eq_reference_db(const std::vector<float>& s, double f) {
  // The settings hold frequency and gain for each band, with the bell's Q after its gain, while
  // the design call takes Q before gain. That is why s[4] stands ahead of s[3] here. Both shelves
  // use the fixed Q of 1/sqrt(2).
  const BiquadCoeffs64 c[] = {
      design_biquad64(BiquadKind::LowShelf, kRate, s[0], 0.70710678118654752, s[1]),
      design_biquad64(BiquadKind::Peak, kRate, s[2], s[4], s[3]),
      design_biquad64(BiquadKind::HighShelf, kRate, s[5], 0.70710678118654752, s[6]),
  };
  // This z is already the one-sample delay, e to the minus j omega, so the coefficients multiply
  // its rising powers directly.
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / kRate);
  std::complex<double> h = 1.0;
  // The sections run in series, so their complex responses multiply. The leading 1.0 in the
  // denominator relies on coefficients already divided by a0.
  for (const BiquadCoeffs64& b : c) h *= (b.b0 + b.b1 * z + b.b2 * z * z) / (1.0 + b.a1 * z + b.a2 * z * z);
  return 20.0 * std::log10(std::abs(h));
}

TEST(ZarvEqUnit, ShelvesAndBellMeetTheCookbook) {
  // Each row moves one band and leaves the others at 0 dB. A shelf has half its decibels at its
  // corner, so -6 dB reads -3.00 at 120 Hz and 4 dB reads 2.00 at 7000 Hz, while the bell reaches
  // its full 9 dB at its centre.
  const struct {
    std::vector<float> s;
    double f, db;
  } cases[] = {
      {{120.0f, -6.0f, 1000.0f, 0.0f, 0.8f, 7000.0f, 0.0f}, 120.0, -3.00},
      {{120.0f, -6.0f, 1000.0f, 0.0f, 0.8f, 7000.0f, 0.0f}, 30.0, -5.97},
      {{120.0f, 0.0f, 1000.0f, 9.0f, 0.8f, 7000.0f, 0.0f}, 1000.0, 9.00},
      {{120.0f, 0.0f, 1000.0f, 9.0f, 0.8f, 7000.0f, 0.0f}, 500.0, 3.75},
      {{120.0f, 0.0f, 1000.0f, 0.0f, 0.8f, 7000.0f, 4.0f}, 7000.0, 2.00},
      {{120.0f, 0.0f, 1000.0f, 0.0f, 0.8f, 7000.0f, 4.0f}, 20000.0, 4.00},
  };
  for (const auto& c : cases) {
    // The reference is held to the table's fixed numbers first, so an error in it cannot vouch for
    // the same error in the unit.
    EXPECT_NEAR(eq_reference_db(c.s, c.f), c.db, 0.005) << c.f;
    EqUnit u = prepared<EqUnit>();
    EXPECT_NEAR(measured_db(u, c.s, c.f), eq_reference_db(c.s, c.f), 0.01) << c.f;
  }
}

TEST(ZarvEqUnit, FlatIsTransparentAndAQChangeRedesignsEveryBand) {
  const std::vector<float> flat = {120.0f, 0.0f, 1000.0f, 0.0f, 0.8f, 7000.0f, 0.0f};
  // The two channels carry different sines, so swapped or mixed channels would show.
  const std::vector<float> x = sine(440.0, 0.5, 2000), xr = sine(3100.0, 0.3, 2000);
  EqUnit u = prepared<EqUnit>();
  const Stereo y = run(u, flat, {x, xr});
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_NEAR(y.left[i], x[i], 1e-6f) << i;
    ASSERT_NEAR(y.right[i], xr[i], 1e-6f) << i;
  }
  // Boosted bands, then only Q changes: both channels' bells follow the new Q.
  const std::vector<float> boosted = {200.0f, 5.0f, 1200.0f, -7.0f, 0.8f, 6000.0f, 3.0f};
  std::vector<float> narrow = boosted;
  narrow[4] = 3.0f;
  EqUnit changed = prepared<EqUnit>();
  // This output is dropped; the run is here to leave the unit holding coefficients for the old Q
  // of 0.8.
  run(changed, boosted, {x, xr});
  // At its centre, 1200 Hz, a bell has the same gain whatever its Q, so 900 Hz is the probe that
  // tells a Q of 3.0 from the old 0.8.
  for (const double f : {900.0, 1200.0}) {
    const std::vector<float> probe = sine(f, 1e-3, 33600);
    // The unit is neither rebuilt nor reset, so the first pass makes the change of Q and the
    // second goes on with settings already in force.
    const Stereo got = run(changed, narrow, {probe, probe});
    for (const std::vector<float>* ch : {&got.left, &got.right}) {
      EXPECT_NEAR(20.0 * std::log10(std::abs(gain_at(probe, *ch, f, 9600))), eq_reference_db(narrow, f), 0.01) << f;
    }
  }
}

// The unit reads its settings by position, so this order must match the one it expects. A test
// below also writes speed directly as s[6].
std::vector<float> wah_settings(float low, float range, float sens, float res, float direction, float type,
                                float speed, float mix = 1.0f) {
  return {low, range, sens, res, direction, type, speed, mix};
}

// Slot 0 of the readout is checked below as the cutoff in Hz and slot 1 as the envelope level.
std::array<float, kFxReadoutCount> wah_readout(const WahUnit& u) {
  std::array<float, kFxReadoutCount> r{};
  u.readout(r);
  return r;
}

TEST(ZarvWahUnit, TheEnvelopeOpensAndClosesTheRange) {
  const std::vector<float> loud(4800, 1.0f), quiet(48000, 0.0f);
  for (const float direction : {0.0f, 1.0f}) {
    WahUnit u = prepared<WahUnit>();
    // The range is in octaves above the low frequency: 350 Hz times 2 to the 2.5 is 1979.899 Hz,
    // the far end of the travel.
    const std::vector<float> s = wah_settings(350.0f, 2.5f, 0.5f, 0.55f, direction, 0.0f, 50.0f);
    run(u, s, {loud, loud});
    // Full scale at sensitivity 0.5 opens the whole range.
    EXPECT_NEAR(wah_readout(u)[0], direction > 0.5f ? 350.0f : 1979.899f, 0.01f) << direction;
    // The fall is exponential and leaves a trace of envelope behind, so the resting cutoff is held
    // to 0.5 Hz where the open one is held to 0.01 Hz.
    run(u, s, {quiet, quiet});
    EXPECT_LT(wah_readout(u)[1], 1e-3f);
    // Silence: back at low_hz going up, at the top of the range going down.
    EXPECT_NEAR(wah_readout(u)[0], direction > 0.5f ? 1979.899f : 350.0f, 0.5f) << direction;
  }
}

TEST(ZarvWahUnit, RiseIsThreeMillisecondsAndSpeedIsAtLeastFive) {
  const std::vector<float> one(kStep, 1.0f), zero(kStep, 0.0f);
  const float block_ms = 1000.0f * kStep / kRate;
  WahUnit u = prepared<WahUnit>();
  std::vector<float> s = wah_settings(350.0f, 2.5f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f);
  for (int k = 1; k <= 6; ++k) {
    run(u, s, {one, one});
    // This is a one-pole rise from zero towards 1 with a 3 ms time constant, after k blocks of
    // constant input.
    EXPECT_NEAR(wah_readout(u)[1], 1.0f - std::exp(-k * block_ms / 3.0f), 1e-5f) << k;
  }
  // The level after six blocks is where the fall below begins. Each new unit repeats the same six
  // blocks to reach it, and the rise does not depend on speed.
  const float top = wah_readout(u)[1];
  for (const float speed : {1.0f, 5.0f}) {
    WahUnit v = prepared<WahUnit>();
    s[6] = speed;
    for (int k = 0; k < 6; ++k) run(v, s, {one, one});
    run(v, s, {zero, zero});
    // Both speeds must decay with a 5 ms time constant, so a setting of 1 ms is raised to the
    // minimum.
    EXPECT_NEAR(wah_readout(v)[1], top * std::exp(-block_ms / 5.0f), 1e-6f) << speed;
  }
}

TEST(ZarvWahUnit, RangeZeroIsAFixedBandAtTheLowFrequency) {
  for (const float type : {0.0f, 1.0f}) {
    // With no octaves to travel the cutoff stays at 700 Hz whatever the envelope does, even at
    // sensitivity 1, so a fixed filter response can serve as the reference.
    const std::vector<float> s = wah_settings(700.0f, 0.0f, 1.0f, 0.6f, 0.0f, type, 50.0f);
    for (const double f : {300.0, 700.0, 2000.0}) {
      WahUnit u = prepared<WahUnit>();
      const double want =
          zarv_filter_response({type > 0.5f ? kLp12 : kBandPass, 700.0f, 0.6f, 0.0f, 0.0f, 1.0f}, kRate,
                               static_cast<float>(f));
      EXPECT_NEAR(measured_db(u, s, f, 0.3), want, 0.05) << type << " at " << f;
    }
  }
}

// The filter (held settings, then a type and cutoff change) and the wah (a cutoff that
// moves every call) give the baseline build's bits on every vector path.
TEST(ZarvToneUnits, EveryVectorPathGivesTheBaselineBits) {
  const std::vector<float> l = sine(310.0, 0.7, 2400), r = sine(190.0, 0.4, 2400);
  const auto filter = [&] {
    FilterUnit u = prepared<FilterUnit>();
    const Stereo y = run(u, {0.0f, 900.0f, 0.6f, 0.8f}, {l, r}, 13);
    // The same unit takes the first run's output, so memory built up under type 0 at 900 Hz is
    // carried into type 2 at 2500 Hz and the change itself is among the compared bits.
    return run(u, {2.0f, 2500.0f, 0.3f, 1.0f}, y, 64);
  };
  const auto wah = [&] {
    WahUnit u = prepared<WahUnit>();
    return run(u, wah_settings(350.0f, 2.5f, 0.7f, 0.55f, 0.0f, 0.0f, 40.0f), {l, r}, 16);
  };
  // Each callable builds its own unit, so every time it is called it starts from the same state.
  fx_unit_checks::expect_scalar_bits(filter, "filter");
  fx_unit_checks::expect_scalar_bits(wah, "wah");
}

}  // namespace tone_units_test
}  // namespace brovane::zarv
