/*
 * Computes the decibel gain of the filter at one frequency from closed-form magnitude formulas,
 * without running audio or touching voice state. The entry point limits the settings, turns the
 * frequency into a ratio to cutoff, and hands both to one of four power functions chosen by filter
 * type. Each returns squared magnitude, which is then rooted, mixed with dry and converted to
 * decibels. Drive is not read, so the curve is that of the undriven filter.
 */
#include "engine/devices/zarv/voice/filter_response.hpp"

#include "engine/devices/zarv/voice/filter_coeffs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace brovane::zarv {

namespace {

namespace fc = filter_coeffs;
using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

double svf_power(std::uint64_t type, double w, double k) {
  const double w2 = w * w;
  const double one = (1.0 - w2) * (1.0 - w2);
  const double e = one + (k * w) * (k * w);
  // Denominator of the 24 dB types' second section; it expands to 1 + w^4, so that section halves
  // the power at w = 1 whatever k is.
  const double b = one + 2.0 * w2;
  const double w4 = w2 * w2;
  switch (type) {
    case kLp12: return 1.0 / e;
    case kLp24: return (1.0 / e) * (1.0 / b);
    case kHp12: return w4 / e;
    case kHp24: return (w4 / e) * (w4 / b);
    case kBandPass: return (k * w) * (k * w) / e;
    case kNotch: return one / e;
    default: return (1.0 + w2) * (1.0 + w2) / e;  // peak
  }
}

double ladder_power(double w, double res) {
  const double k = fc::ladder_k(res);
  // Magnitude of four equal one-poles in series. At w = 1 it is 1/4 with phase -pi, so the
  // feedback denominator becomes (1 - k/4)^2.
  const double a = 1.0 / ((1.0 + w * w) * (1.0 + w * w));
  const double phi = -4.0 * std::atan(w);
  const double re = a * std::cos(phi);
  const double im = a * std::sin(phi);
  const double lift = (1.0 + k / 2.0) * (1.0 + k / 2.0);
  return (re * re + im * im) * lift / ((k * im) * (k * im) + (1.0 + k * re) * (1.0 + k * re));
}

double comb_power(double f, double fs, double cutoff, double res, double morph) {
  const double k = fc::comb_feedback(res);
  const double c = fc::comb_damping(morph);
  const double omega = 2.0 * kPi * f / fs;
  const cd hd = (1.0 - c) / (1.0 - c * std::polar(1.0, -omega));
  const double d = std::max(fs / cutoff, 2.0);
  const double q = std::ceil(d);
  // Weights the two neighbouring whole delays so they average d: for d = 3.75, q = 4 and phi =
  // 0.25, giving 0.75 x 4 + 0.25 x 3.
  const double phi = q - d;
  const cd z = (1.0 - phi) * std::polar(1.0, -omega * q) + phi * std::polar(1.0, -omega * (q - 1.0));
  const double wet = (1.0 - k / 2.0) * (1.0 - k / 2.0);
  return wet / std::norm(1.0 - k * hd * z);
}

double formant_power(double f, double fs, double cutoff, double res, double morph) {
  const double k = fc::formant_k(res);
  const double tf = std::tan(kPi * f / fs);
  cd sum = 0.0;
  for (std::size_t j = 0; j < 3; ++j) {
    const double wj = tf / std::tan(kPi * fc::formant_hz(j, morph, cutoff, fs) / fs);
    const cd kw{0.0, k * wj};
    // Summed as complex values, since the bands' phases decide whether they add or cancel.
    sum += fc::kFormantWeights[j] * (kw / ((1.0 - wj * wj) + kw));
  }
  return std::norm(sum);
}

}  // namespace

float zarv_filter_response(const ZarvFilterSettings& s, float sample_rate, float frequency_hz) {
  const double fs = fc::rate<double>(sample_rate);
  const double cutoff = fc::cutoff<double>(s.cutoff_hz, fs);
  const double res = fc::unit<double>(s.res);
  const double morph = fc::unit<double>(s.morph);
  const double mix = fc::unit<double>(s.mix);
  // Staying under half the rate keeps the tangent below its pole.
  const double f = fc::limit<double>(frequency_hz, 1.0, 0.499 * fs);
  const double w = std::tan(kPi * f / fs) / std::tan(kPi * cutoff / fs);
  double power;
  if (s.filter_type <= kPeak) {
    power = svf_power(s.filter_type, w, fc::svf_k(res));
  } else if (s.filter_type == kLadder) {
    power = ladder_power(w, res);
  } else if (s.filter_type == kComb) {
    power = comb_power(f, fs, cutoff, res, morph);
  } else {
    power = formant_power(f, fs, cutoff, res, morph);
  }
  // Blends magnitudes, ignoring wet phase. The floors keep the logarithm finite: a fully wet notch
  // at cutoff reads -180 dB.
  const double a = std::sqrt(std::max(power, 1e-18)) * mix + (1.0 - mix);
  return static_cast<float>(20.0 * std::log10(std::max(a, 1e-9)));
}

}  // namespace brovane::zarv
