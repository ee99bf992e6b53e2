#include "engine/devices/zarv/voice/filter_response.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace brovane::zarv {

namespace {

using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Limited to lo..hi; NaN gives lo.
double limit(double x, double lo, double hi) { return std::fmin(hi, std::fmax(lo, x)); }

// Formants (Hz) of the vowels a, e, i, o, u.
constexpr std::array<std::array<double, 3>, 5> kVowels = {{
    {730.0, 1090.0, 2440.0},
    {530.0, 1840.0, 2480.0},
    {270.0, 2290.0, 3010.0},
    {570.0, 840.0, 2410.0},
    {300.0, 870.0, 2240.0},
}};

double svf_power(std::uint64_t type, double w, double k) {
  const double w2 = w * w;
  const double one = (1.0 - w2) * (1.0 - w2);
  const double e = one + (k * w) * (k * w);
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
  const double k = 3.9 * res;
  const double a = 1.0 / ((1.0 + w * w) * (1.0 + w * w));
  const double phi = -4.0 * std::atan(w);
  const double re = a * std::cos(phi);
  const double im = a * std::sin(phi);
  const double lift = (1.0 + k / 2.0) * (1.0 + k / 2.0);
  return (re * re + im * im) * lift / ((k * im) * (k * im) + (1.0 + k * re) * (1.0 + k * re));
}

double comb_power(double f, double fs, double cutoff, double res, double morph) {
  const double k = 0.985 * res;
  const double c = 0.9 * morph;
  const double omega = 2.0 * kPi * f / fs;
  const cd hd = (1.0 - c) / (1.0 - c * std::polar(1.0, -omega));
  const double d = std::max(fs / cutoff, 2.0);
  const double q = std::ceil(d);
  const double phi = q - d;
  const cd z = (1.0 - phi) * std::polar(1.0, -omega * q) + phi * std::polar(1.0, -omega * (q - 1.0));
  const double wet = (1.0 - k / 2.0) * (1.0 - k / 2.0);
  return wet / std::norm(1.0 - k * hd * z);
}

double formant_power(double f, double fs, double cutoff, double res, double morph) {
  const double k = 1.0 / (16.0 * res + 4.0);
  const double position = 4.0 * morph;
  const auto v = static_cast<std::size_t>(std::min(std::floor(position), 3.0));
  const double t = position - static_cast<double>(v);
  const double tf = std::tan(kPi * f / fs);
  constexpr std::array<double, 3> kWeights = {2.0, 1.2, 0.7};
  cd sum = 0.0;
  for (std::size_t j = 0; j < 3; ++j) {
    const double fj = limit((kVowels[v][j] + (kVowels[v + 1][j] - kVowels[v][j]) * t) * cutoff / 1000.0, 30.0,
                            0.45 * fs);
    const double wj = tf / std::tan(kPi * fj / fs);
    const cd kw{0.0, k * wj};
    sum += kWeights[j] * (kw / ((1.0 - wj * wj) + kw));
  }
  return std::norm(sum);
}

}  // namespace

float zarv_filter_response(const ZarvFilterSettings& s, float sample_rate, float frequency_hz) {
  const double fs = std::fmax(static_cast<double>(sample_rate), 35.0);
  const double cutoff = limit(s.cutoff_hz, 16.0, 0.46 * fs);
  const double res = limit(s.res, 0.0, 1.0);
  const double morph = limit(s.morph, 0.0, 1.0);
  const double mix = limit(s.mix, 0.0, 1.0);
  const double f = limit(frequency_hz, 1.0, 0.499 * fs);
  const double w = std::tan(kPi * f / fs) / std::tan(kPi * cutoff / fs);
  double power;
  if (s.filter_type <= kPeak) {
    power = svf_power(s.filter_type, w, 1.0 / (0.707 * std::pow(40.0, res)));
  } else if (s.filter_type == kLadder) {
    power = ladder_power(w, res);
  } else if (s.filter_type == kComb) {
    power = comb_power(f, fs, cutoff, res, morph);
  } else {
    power = formant_power(f, fs, cutoff, res, morph);
  }
  const double a = std::sqrt(std::max(power, 1e-18)) * mix + (1.0 - mix);
  return static_cast<float>(20.0 * std::log10(std::max(a, 1e-9)));
}

}  // namespace brovane::zarv
