/*
 * Turns a filter kind, frequency, Q and gain into five coefficients that BiquadSection::process
 * can run directly. One template serves both public functions, so the 32-bit and 64-bit designs
 * share every formula and clamp and differ only in precision. Nothing is kept between calls.
 */
#include "engine/dsp/biquad.hpp"

#include <cmath>
#include <numbers>

namespace brovane {

namespace {

template <class T, class C>
C design_cookbook(BiquadKind kind, T sample_rate, T frequency, T q, T gain_db) {
  T f = frequency;
  if (!std::isnan(f)) {
    // At 48000 Hz the ceiling is about 23520 Hz. It keeps w0 below pi, where the sine is still
    // positive, so alpha stays above 0. Being applied last, it wins over the 10 Hz floor at very
    // low rates.
    const T hi = static_cast<T>(0.49f) * sample_rate;
    if (f < T(10)) f = T(10);
    if (f > hi) f = hi;
  }
  const T w0 = f * (T(2) * std::numbers::pi_v<T>) / sample_rate;
  const T s = std::sin(w0);
  const T c = std::cos(w0);
  const T qq = (q >= static_cast<T>(0.05f)) ? q : static_cast<T>(0.05f);  // NaN fails the test and takes the floor
  const T alpha = s / (T(2) * qq);
  // A is the square root of the linear gain. A peak's centre gain is (alpha * A) / (alpha / A), or
  // A squared: 12 dB gives A near 1.995 and a gain near 3.98.
  const T A = std::pow(T(10), gain_db / T(40));
  const T sA = T(2) * std::sqrt(A) * alpha;

  T b0, b1, b2, a0, a1, a2;
  switch (static_cast<std::uint8_t>(kind)) {
    case 1:  // high-pass
      b0 = (T(1) + c) / T(2);
      b1 = -(T(1) + c);
      b2 = (T(1) + c) / T(2);
      a0 = T(1) + alpha;
      a1 = -T(2) * c;
      a2 = T(1) - alpha;
      break;
    case 2:  // peak
      b0 = T(1) + alpha * A;
      b1 = -T(2) * c;
      b2 = T(1) - alpha * A;
      a0 = T(1) + alpha / A;
      a1 = -T(2) * c;
      a2 = T(1) - alpha / A;
      break;
    case 3:  // low shelf
      b0 = A * ((A + T(1)) - (A - T(1)) * c + sA);
      b1 = T(2) * A * ((A - T(1)) - (A + T(1)) * c);
      b2 = A * ((A + T(1)) - (A - T(1)) * c - sA);
      a0 = (A + T(1)) + (A - T(1)) * c + sA;
      a1 = -T(2) * ((A - T(1)) + (A + T(1)) * c);
      a2 = (A + T(1)) + (A - T(1)) * c - sA;
      break;
    case 4:  // high shelf
      b0 = A * ((A + T(1)) + (A - T(1)) * c + sA);
      b1 = -T(2) * A * ((A - T(1)) + (A + T(1)) * c);
      b2 = A * ((A + T(1)) + (A - T(1)) * c - sA);
      a0 = (A + T(1)) - (A - T(1)) * c + sA;
      a1 = T(2) * ((A - T(1)) - (A + T(1)) * c);
      a2 = (A + T(1)) - (A - T(1)) * c - sA;
      break;
    case 5:  // band-pass, 0 dB peak
      b0 = alpha;
      b1 = T(0);
      b2 = -alpha;
      a0 = T(1) + alpha;
      a1 = -T(2) * c;
      a2 = T(1) - alpha;
      break;
    default:  // low-pass and unknown kinds
      b0 = (T(1) - c) / T(2);
      // At low corners c is close to 1, so this difference loses significant digits in 32 bits.
      b1 = T(1) - c;
      b2 = (T(1) - c) / T(2);
      a0 = T(1) + alpha;
      a1 = -T(2) * c;
      a2 = T(1) - alpha;
      break;
  }
  // The section has no a0 term, so its scale is divided out here.
  return C{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

BiquadCoeffs design_biquad(BiquadKind kind, float sample_rate, float frequency, float q, float gain_db) {
  return design_cookbook<float, BiquadCoeffs>(kind, sample_rate, frequency, q, gain_db);
}

BiquadCoeffs64 design_biquad64(BiquadKind kind, double sample_rate, double frequency, double q, double gain_db) {
  return design_cookbook<double, BiquadCoeffs64>(kind, sample_rate, frequency, q, gain_db);
}

}  // namespace brovane
