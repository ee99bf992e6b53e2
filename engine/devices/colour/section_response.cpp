/*
 * Computes filter responses in decibels straight from biquad coefficients. The trigonometry is
 * done once per frequency and shared by all sections of a cascade.
 */
#include "engine/devices/colour/section_response.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brovane {

UnitCircle unit_circle(double w) {
  const double c1 = std::cos(w);
  const double s1 = std::sin(w);
  return {c1, s1, 2.0 * c1 * c1 - 1.0, 2.0 * s1 * c1};
}

double section_db(const BiquadCoeffs& k, const UnitCircle& u) {
  const double nr = k.b0 + k.b1 * u.c1 + k.b2 * u.c2;
  // The imaginary parts carry the opposite sign to e^{-iw}; squaring removes the difference.
  const double ni = k.b1 * u.s1 + k.b2 * u.s2;
  const double dr = 1.0 + k.a1 * u.c1 + k.a2 * u.c2;
  const double di = k.a1 * u.s1 + k.a2 * u.s2;
  const double num = std::max(nr * nr + ni * ni, 1e-20);
  const double den = std::max(dr * dr + di * di, 1e-20);
  return 10.0 * std::log10(std::max(num / den, 1e-20));
}

double cascade_db(std::span<const BiquadCoeffs> sections, double sample_rate, double f) {
  // A zero, negative or NaN rate yields a flat 0 dB, as does an empty cascade further down.
  if (!(sample_rate > 0.0)) return 0.0;
  const double held = std::min(std::max(f, 0.0), 0.49 * sample_rate);
  const UnitCircle u = unit_circle(2.0 * std::numbers::pi * held / sample_rate);
  double db = 0.0;
  for (const BiquadCoeffs& k : sections) db += section_db(k, u);
  return db;
}

}  // namespace brovane
