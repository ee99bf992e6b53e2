// The shifter and resonator units: the shifted and ring-modulated partials and the image
// left over, the still oscillator, spread; the strings' lengths and the resonator against
// a per-frame model of its five strings, and how fast they die at decay 0.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "engine/devices/zarv/fx/fx_lanes.hpp"
#include "engine/devices/zarv/fx/pitch_units.hpp"
#include "tests/devices/zarv/fx_harness.hpp"
#include "tests/devices/zarv/fx_unit_checks.hpp"

namespace brovane::zarv {
namespace pitch_units_test {

using namespace fx_harness;
using fx_unit_checks::fresh;

// Level in dB of the partial at f in y, for an input sine of amplitude 1 (last 0.2 s).
double partial_db(const std::vector<float>& y, double f) {
  // The unit sine is the reference for gain_at, so the ratio reads directly as the level of the
  // partial. The 9600 frames are 0.2 s at 48000 Hz; each frequency measured here is a multiple of
  // 5 Hz and so fits whole cycles in that window.
  const std::vector<float> unit = sine(f, 1.0, y.size());
  return 20.0 * std::log10(std::abs(gain_at(unit, y, f, 9600)));
}

TEST(ZarvShifterUnit, ShiftsEveryPartialByItsFrequencyAndLeavesLittleImage) {
  const struct {
    float in_hz, shift, mode, spread;
    double left_hz, right_hz, level_db, image_left_hz;
  } cases[] = {
      {440.0f, 100.0f, 0.0f, 0.0f, 540.0, 540.0, 0.0, 340.0},
      {440.0f, -100.0f, 0.0f, 0.0f, 340.0, 340.0, 0.0, 540.0},
      {5000.0f, 700.0f, 0.0f, 0.0f, 5700.0, 5700.0, 0.0, 4300.0},
      {440.0f, 100.0f, 0.0f, 1.0f, 540.0, 340.0, 0.0, 340.0},  // spread 1: the right goes down
      {440.0f, 100.0f, 1.0f, 1.0f, 540.0, 540.0, -6.02, 0.0},  // ring: both sidebands
  };
  // The run lasts 24000 frames before the measured 9600, so start-up transients have passed. A
  // ring modulator gives half the amplitude to each sideband, and 20 * log10(0.5) is the -6.02 dB
  // in the table.
  for (const auto& c : cases) {
    ShifterUnit u = fresh<ShifterUnit>();
    const std::vector<float> x = sine(c.in_hz, 1.0, 24000 + 9600);
    const Stereo y = run(u, {c.shift, c.mode, 0.0f, c.spread, 1.0f}, {x, x});
    EXPECT_NEAR(partial_db(y.left, c.left_hz), c.level_db, 0.15) << c.in_hz << " + " << c.shift;
    EXPECT_NEAR(partial_db(y.right, c.right_hz), c.level_db, 0.15) << c.in_hz << " + " << c.shift;
    // Ring mode has no image to reject: 440 - 100 = 340 Hz is a wanted sideband here, and the
    // input frequency itself must vanish. The zero in image_left_hz is therefore not read.
    if (c.mode > 0.5f) {
      EXPECT_NEAR(partial_db(y.left, 340.0), -6.02, 0.15);
      EXPECT_LT(partial_db(y.left, 440.0), -60.0);
    } else {
      EXPECT_LT(partial_db(y.left, c.image_left_hz), -44.0) << c.in_hz << " + " << c.shift;
      EXPECT_LT(partial_db(y.left, c.in_hz), -60.0);
    }
  }
}

TEST(ZarvShifterUnit, StandingStillShiftModeIsChainADelayedAndRingModeIsSilent) {
  const double a[4] = {0.4794009, 0.8762185, 0.97659755, 0.9974992};
  const std::size_t n = 400;
  const std::vector<float> x = sine(700.0, 0.5, n);
  ShifterUnit shift = fresh<ShifterUnit>(), ring = fresh<ShifterUnit>();
  const Stereo y = run(shift, {0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {x, x});
  const Stereo z = run(ring, {0.0f, 1.0f, 0.5f, 0.0f, 1.0f}, {x, x});
  double x1[4] = {}, x2[4] = {}, y1[4] = {}, y2[4] = {}, previous = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    double v = x[i];
    for (int k = 0; k < 4; ++k) {
      // One all-pass section working on the samples two frames back. The four sections run in
      // series, each taking the output of the one before through v, and the histories must shift
      // from oldest to newest after out is computed.
      const double out = a[k] * (v + y2[k]) - x2[k];
      x2[k] = x1[k];
      x1[k] = v;
      y2[k] = y1[k];
      y1[k] = out;
      v = out;
    }
    // Comparing with the chain's result from the frame before expresses the one-sample delay; the
    // first frame compares with 0.
    ASSERT_NEAR(y.left[i], previous, 1e-5) << i;
    // The ring result must be exactly zero, not merely small, even though its feedback setting is
    // 0.5.
    ASSERT_EQ(z.left[i], 0.0f) << i;
    previous = v;
  }
}

TEST(ZarvShifterUnit, FeedbackAddsCopiesShiftedOnceMore) {
  ShifterUnit u = fresh<ShifterUnit>();
  const std::vector<float> x = sine(440.0, 0.5, 24000 + 9600);
  const Stereo y = run(u, {100.0f, 0.0f, 0.5f, 0.0f, 1.0f}, {x, x});
  // Each trip halves the level and moves it up another 100 Hz: the input of 0.5 gives 0.5 at 540
  // Hz, 0.25 at 640 Hz and 0.125 at 740 Hz.
  EXPECT_NEAR(partial_db(y.left, 540.0), -6.02, 0.3);
  EXPECT_NEAR(partial_db(y.left, 640.0), -12.04, 0.3);
  EXPECT_NEAR(partial_db(y.left, 740.0), -18.06, 0.3);
}

TEST(ZarvResonatorUnit, StringsFollowTheNoteAndTheChord) {
  const auto l = resonator_lengths(440.0f, 0.0f, 2.0f, kRate, 4096);
  // For 440 Hz the root string is 48000 / 440 = 109.09 samples long. The others are a fifth, an
  // octave, an octave and a fifth, and two octaves higher, so the last is a quarter of that
  // length, 27.27.
  const float want[] = {109.09f, 72.81f, 54.55f, 36.40f, 27.27f};
  for (std::size_t k = 0; k < kResonatorStrings; ++k) EXPECT_NEAR(l[k], want[k], 0.01f) << k;
  // Notes under 20 Hz count as 20 Hz, so both calls must give the same lengths.
  EXPECT_EQ(resonator_lengths(10.0f, 0.0f, 2.0f, kRate, 4096), resonator_lengths(20.0f, 0.0f, 2.0f, kRate, 4096));
  // Tune is in semitones: 12 makes 7000 Hz into 14000 Hz, a root of only 3.4 samples, which the
  // lower limit of 5 lengthens.
  const auto high = resonator_lengths(7000.0f, 12.0f, 1.0f, kRate, 4096);
  for (std::size_t k = 0; k < kResonatorStrings; ++k) EXPECT_GE(high[k], 5.0f);
  EXPECT_EQ(high[2], 5.0f);
  // Two octaves below 20 Hz the octave-down string would pass the memory: held at N - 4.
  EXPECT_EQ(resonator_lengths(20.0f, -24.0f, 1.0f, kRate, 4096)[3], 4092.0f);
  // Chord 5 puts the second string five semitones above the tuned root of 880 Hz, at about 40.86
  // samples.
  EXPECT_NEAR(resonator_lengths(440.0f, 12.0f, 5.0f, kRate, 4096)[1], 48000.0f / (880.0f * std::exp2(5.0f / 12.0f)), 0.01f);
}

TEST(ZarvResonatorUnit, OutputIsThePerFrameModelOfItsFiveStrings) {
  const std::size_t n = 24000, N = 4096;
  std::vector<float> xl(n, 0.0f), xr(n, 0.0f);
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < 2400; ++i) {
    seed = seed * 1664525u + 1013904223u;
    xl[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    // The right channel carries an offset, so the mono input has a constant part that the model's
    // dc follower must remove as the unit does.
    xr[i] = 0.3f * xl[i] + 0.1f;
  }
  const float tune = 0.0f, chord = 2.0f, decay = 0.5f, damping = 0.3f, mix = 0.7f;
  ResonatorUnit u = fresh<ResonatorUnit>();
  // process works in place, so y starts as a copy and xl and xr stay intact as the model's input.
  Stereo y = {xl, xr};
  const std::vector<float> s = {tune, chord, decay, damping, mix};
  // kStep must divide both 24000 and 12000: the last subspan would otherwise pass the end, and the
  // note would change on another frame than in the model.
  for (std::size_t at = 0; at < n; at += kStep) {
    const float note = at < 12000 ? 440.0f : 587.33f;  // a note change glides
    u.process(s, std::span(y.left).subspan(at, kStep), std::span(y.right).subspan(at, kStep),
              FxContext{ProcessContext{}, kRate, note});
  }
  std::vector<std::vector<double>> mem(5, std::vector<double>(N, 0.0));
  double len[5] = {}, damp[5] = {}, dc = 0.0;
  const double v = 1.0 - std::exp(-1.0 / (0.02 * 48000.0));
  // Decay 0.5 gives 0.25 * 6 + 0.05 = 1.55 s, or 74400 frames, to fall by 60 dB.
  const double t60 = (decay * decay * 6.0 + 0.05) * 48000.0;
  double e_ref = 0.0, e_err = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto p = resonator_lengths(i < 12000 ? 440.0f : 587.33f, tune, chord, kRate, N);
    const double mono = (xl[i] + xr[i]) * 0.5;
    dc += (mono - dc) * 0.002;
    const double e = (mono - dc) * 0.3;
    double sl = 0.0, sr = 0.0;
    for (std::size_t k = 0; k < 5; ++k) {
      // A length of 0 marks the first frame, where the string takes its target at once; later
      // changes glide with a time constant of 20 ms.
      len[k] = len[k] == 0.0 ? p[k] : len[k] + (p[k] - len[k]) * v;
      // Adding N keeps the position positive. With i = 200 and a length of 109.09 it is 4186.91,
      // read between cells 90 and 91 of the ring. Lengths of 5 or more mean both cells were
      // written in earlier frames.
      const double pos = static_cast<double>(i + N) - len[k];
      const double whole = std::floor(pos);
      const std::size_t j = static_cast<std::size_t>(whole);
      const double read = mem[k][j % N] + (mem[k][(j + 1) % N] - mem[k][j % N]) * (pos - whole);
      const double out = read + (damp[k] - read) * damping * 0.85;
      damp[k] = out;
      // Loss per trip is scaled by the string's length, so that all five strings reach -60 dB
      // after t60 frames: at 109.09 samples and 74400 frames the factor is about 0.9899. The
      // damped value goes back into the string, while the outputs below take the undamped read.
      mem[k][i % N] = std::pow(10.0, -3.0 * len[k] / t60) * out + e;
      // Across the five strings the left weight falls from 1.0 to 0.3 and the right weight rises
      // from 0.3 to 1.0.
      sl += (1.0 - 0.175 * k) * read;
      sr += (0.175 * k + 0.3) * read;
    }
    const double want_l = xl[i] + (sl * 0.5 - xl[i]) * mix, want_r = xr[i] + (sr * 0.5 - xr[i]) * mix;
    e_ref += want_l * want_l + want_r * want_r;
    e_err += (y.left[i] - want_l) * (y.left[i] - want_l) + (y.right[i] - want_r) * (y.right[i] - want_r);
  }
  // Error energy is summed over both channels and the whole run, note change included; -54 dB is a
  // ratio of about 4e-6.
  EXPECT_LT(10.0 * std::log10(e_err / e_ref), -54.0);
}

TEST(ZarvResonatorUnit, DecayZeroDiesWithinFiftyMilliseconds) {
  for (const float decay : {0.0f, 0.3f}) {
    ResonatorUnit u = fresh<ResonatorUnit>();
    const Stereo y = run(u, {0.0f, 2.0f, decay, 0.0f, 1.0f}, {impulse(9600), impulse(9600)});
    float early = 0.0f, late = 0.0f;
    for (std::size_t i = 0; i < 480; ++i) early = std::max(early, std::abs(y.left[i]));
    // The late window opens at 60 ms. Decay 0 has a 60 dB time of 0.05 s, so the strings are below
    // a thousandth by then; decay 0.3 has 0.59 s and has lost only about 6 dB, which shows that
    // the first result is not plain silence.
    for (std::size_t i = 2400 + 480; i < 9600; ++i) late = std::max(late, std::abs(y.left[i]));
    if (decay == 0.0f) {
      EXPECT_LT(late, early * 1e-3f);
    } else {
      EXPECT_GT(late, early * 0.1f);
    }
  }
}

TEST(ZarvPitchUnits, VectorSinesAndGainsGiveTheScalarBits) {
  const std::vector<float> xl = sine(310.0, 0.7, 4800), xr = sine(190.0, 0.4, 4800);
  // Shift and ring mode with and without feedback (each has a loop of its own), then the
  // resonator.
  const std::vector<std::vector<float>> shifter_cases = {
      {-230.0f, 0.0f, 0.6f, 0.3f, 0.8f},
      {-230.0f, 0.0f, 0.0f, 0.3f, 0.8f},
      {130.0f, 1.0f, 0.4f, 0.0f, 0.8f},
      {130.0f, 1.0f, 0.0f, 0.0f, 0.8f},
  };
  // A new unit is built on each call, so no state passes from one render to the next. The index
  // one past the shifter cases selects the resonator, which is why the loop below uses <=.
  const auto render = [&](std::size_t which) {
    if (which < shifter_cases.size()) {
      ShifterUnit u = fresh<ShifterUnit>();
      return run(u, shifter_cases[which], {xl, xr}, 13);
    }
    ResonatorUnit u = fresh<ResonatorUnit>();
    return run(u, {3.0f, 4.0f, 0.6f, 0.2f, 0.6f}, {xl, xr}, 13);
  };
  for (std::size_t which = 0; which <= shifter_cases.size(); ++which) {
    fx_unit_checks::expect_scalar_bits([&] { return render(which); }, "case " + std::to_string(which));
  }
}

// The shortened wrap at the edges of [0, 1] and of its halves.
TEST(ZarvPitchUnits, UnitPhaseSinesKeepTheFullWrapsBits) {
  // The number of entries must stay a multiple of 8, because the loop fills whole vectors of eight
  // lanes.
  const float edges[] = {0.0f, -0.0f, 1e-30f, 0.25f, std::nextafter(0.5f, 0.0f), 0.5f, std::nextafter(0.5f, 1.0f),
                         0.75f, std::nextafter(1.0f, 0.0f), 1.0f, 0.3f, 0.9f, 0.123456f, 0.6f, 0.999f, 1e-7f};
  for (std::size_t at = 0; at < std::size(edges); at += 8) {
    simd::f32x8 q;
    for (int k = 0; k < 8; ++k) q[k] = edges[at + static_cast<std::size_t>(k)];
    const simd::f32x8 y = fx_sin_2pi8_unit(q, false);
    for (int k = 0; k < 8; ++k) {
      // Comparing bit patterns also tells -0 from +0, which a float comparison would not.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(y[k]), std::bit_cast<std::uint32_t>(kernels::sin_2pi_scalar(q[k]))) << q[k];
    }
  }
}

}  // namespace pitch_units_test
}  // namespace brovane::zarv
