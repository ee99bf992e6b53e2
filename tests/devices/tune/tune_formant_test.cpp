// Formants on a synthetic vowel: a pulse train of 120 Hz under one Gaussian formant at 900 Hz
// (a parabola in log amplitude, so the envelope peak is read back from three harmonics).
// A shift of a fifth keeps the peak; a formant shift of an octave moves it by 2.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/devices/tune/tune_fixture.hpp"

namespace brovane {
namespace {

using namespace tune_test;

constexpr double kRate = 48000.0, kF0 = 120.0, kFormant = 900.0, kWidth = 260.0;

std::vector<float> vowel(std::size_t n) {
  std::vector<float> v(n, 0.0f);
  for (int k = 1; k * kF0 < 6000.0; ++k) {
    const double f = k * kF0;
    const double a = 0.25 * std::exp(-0.5 * std::pow((f - kFormant) / kWidth, 2.0));
    for (std::size_t i = 0; i < n; ++i) {
      v[i] += static_cast<float>(a * std::cos(2.0 * std::numbers::pi * f * i / kRate));
    }
  }
  return v;
}

// The envelope peak of v[from, to): the strongest harmonic of f0 with a parabola through
// the log amplitudes of it and its neighbours.
double envelope_peak(const std::vector<float>& v, std::size_t from, std::size_t to, double f0) {
  std::vector<double> amp;
  for (int k = 1; k * f0 < 5000.0; ++k) amp.push_back(hann_magnitude(v, from, to, k * f0, kRate));
  std::size_t best = 1;
  for (std::size_t k = 1; k + 1 < amp.size(); ++k) {
    if (amp[k] > amp[best]) best = k;
  }
  const double a = std::log(amp[best - 1]), b = std::log(amp[best]), c = std::log(amp[best + 1]);
  const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
  return (static_cast<double>(best) + 1.0 + offset) * f0;
}

TEST(TuneFormant, ShiftKeepsTheEnvelopeAndFormantMovesIt) {
  const std::vector<float> in = vowel(24000);
  ASSERT_NEAR(envelope_peak(in, 12000, 24000, kF0) / kFormant, 1.0, 0.02);
  const struct {
    const char* name;
    ParamMap params;
    double f0, peak, within;
  } cases[] = {
      {"up a fifth", {{"transpose", 7.0}}, kF0 * std::pow(2.0, 7.0 / 12.0), kFormant, 0.05},
      {"formant up an octave", {{"formant", 12.0}}, kF0, 2.0 * kFormant, 0.10},
      {"formant down an octave", {{"formant", -12.0}}, kF0, 0.5 * kFormant, 0.10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParamMap params = instant(c.params);
    params["amount"] = 0.0;
    auto p = make_tune(params);
    Stereo s(in);
    run(*p, s);
    const double f0 = measure_f0(s.l, 12000, 24000, c.f0, kRate);
    EXPECT_NEAR(f0 / c.f0, 1.0, 0.002);
    EXPECT_NEAR(envelope_peak(s.l, 12000, 24000, f0) / c.peak, 1.0, c.within);
  }
}

}  // namespace
}  // namespace brovane
