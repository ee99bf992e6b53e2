#pragma once
// Measurement helpers shared by the DSP tests.
#include <cmath>
#include <complex>
#include <numbers>

#include "engine/dsp/biquad.hpp"

namespace brovane::dsptest {

// |H(e^jw)| of normalised coefficients, evaluated in double precision.
inline double biquad_magnitude(const BiquadCoeffs& c, double freq, double rate) {
  const double w = 2.0 * std::numbers::pi * freq / rate;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> num = double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2;
  const std::complex<double> den = 1.0 + double(c.a1) * z1 + double(c.a2) * z2;
  return std::abs(num / den);
}

inline double to_db(double linear) { return 20.0 * std::log10(linear); }

// Steady-state gain of a per-sample process for a sine of `freq`: the amplitude of the
// output's component at that frequency, by correlation over whole cycles after a settle.
template <typename Process>
double measure_gain(Process&& process, double freq, double rate, int settle, int measure) {
  const double w = 2.0 * std::numbers::pi * freq / rate;
  for (int i = 0; i < settle; ++i) (void)process(static_cast<float>(std::sin(w * i)));
  double re = 0.0, im = 0.0;
  for (int i = settle; i < settle + measure; ++i) {
    const double y = process(static_cast<float>(std::sin(w * i)));
    re += y * std::sin(w * i);
    im += y * std::cos(w * i);
  }
  return 2.0 * std::hypot(re, im) / measure;
}

}  // namespace brovane::dsptest
