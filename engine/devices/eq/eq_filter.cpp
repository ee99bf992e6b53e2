/*
 * Designs equalizer bands as cascades of state-variable sections and computes their magnitude
 * response. A design comes down to a pre-warped frequency g, a damping k and the weights m0, m1
 * and m2 that mix the input, band and low outputs; set_gains derives the a1..a3 that svf_tick runs
 * with. The response functions read g, k and the weights instead, so a section must have both sets
 * in step.
 */
#include "engine/devices/eq/eq_filter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brovane {
namespace {

constexpr double kSlopes[] = {6, 12, 18, 24, 36, 48, 72, 96};
constexpr double kEqFilterButterworthQ = 0.7071067811865476;
constexpr double kSqrt2 = 1.414213562373095;

// The clamp keeps the tangent positive and finite, as it grows without bound towards half the
// rate. 1 kHz at 48 kHz gives 0.0655.
double prewarp(double freq, double rate) {
  return std::tan(std::numbers::pi * std::clamp(freq, 5.0, 0.49 * rate) / rate);
}

void set_gains(SvfSection& s) {
  s.a1 = 1.0 / (1.0 + s.g * (s.g + s.k));
  s.a2 = s.g * s.a1;
  s.a3 = s.g * s.a2;
  s.one_pole = false;
}

SvfSection second_order(double g, double k, double m0, double m1, double m2) {
  SvfSection s;
  s.g = g;
  s.k = k;
  s.m0 = m0;
  s.m1 = m1;
  s.m2 = m2;
  set_gains(s);
  return s;
}

std::uint64_t design_cut(bool low_cut, double g, double q, double slope, SvfSection* out) {
  const double snapped = eq_snap_slope(slope);
  // One pole per 6 dB: 18 gives 3 poles (a one-pole and one pair), 96 gives 16, which fills all
  // eight sections.
  const int poles = snapped == 96.0 ? 16 : static_cast<int>(snapped / 6.0);
  std::uint64_t count = 0;
  if (poles % 2 == 1) {
    SvfSection s;
    s.g = g;
    s.k = g / (g + 1.0);
    s.m0 = low_cut ? 1.0 : 0.0;
    s.m2 = low_cut ? 0.0 : 1.0;
    s.one_pole = true;
    out[count++] = s;
  }
  for (int j = 0; j < poles / 2; ++j) {
    // The angle of pole pair j of a Butterworth filter. At q = 0.7071, 12 dB gives theta = pi / 4
    // and k = 1.414. A higher q lowers the damping of every pair, but a 6 dB cut has no pair and
    // ignores q.
    const double theta = (2.0 * j + 1.0) * std::numbers::pi / (2.0 * poles);
    const double k = 2.0 * std::sin(theta) * kEqFilterButterworthQ / q;
    out[count++] = low_cut ? second_order(g, k, 1.0, -k, -1.0) : second_order(g, k, 0.0, 0.0, 1.0);
  }
  return count;
}

}  // namespace

double eq_snap_slope(double slope) {
  if (std::isnan(slope)) return 6.0;
  double best = kSlopes[0];
  for (double s : kSlopes) {
    if (std::fabs(slope - s) < std::fabs(slope - best)) best = s;
  }
  return best;
}

std::uint64_t eq_band_filter(const EqBand& band, double sample_rate, double gain_db,
                             SvfSection* sections) {
  const double g = prewarp(band.freq, sample_rate);
  const double gain = std::clamp(gain_db, -60.0, 60.0);
  const double a = std::pow(10.0, gain / 40.0);
  const double q = std::clamp(band.q, 0.05, 40.0);
  switch (band.type) {
    case EqBandType::Bell: {
      // Dividing by a makes a boost and the equal cut mirror images; at the centre the gain is 1 +
      // (a * a - 1) = a * a.
      const double k = 1.0 / (q * a);
      sections[0] = second_order(g, k, 1.0, k * (a * a - 1.0), 0.0);
      return 1;
    }
    case EqBandType::LowShelf: {
      const double k = 1.0 / q;
      // Shifting g by the square root of a puts half the gain in dB at band.freq, so a +12 dB
      // shelf passes +6 dB there.
      sections[0] = second_order(g / std::sqrt(a), k, 1.0, k * (a - 1.0), a * a - 1.0);
      return 1;
    }
    case EqBandType::HighShelf: {
      const double k = 1.0 / q;
      sections[0] = second_order(g * std::sqrt(a), k, a * a, k * a * (1.0 - a), 1.0 - a * a);
      return 1;
    }
    case EqBandType::Notch: {
      const double k = 1.0 / q;
      sections[0] = second_order(g, k, 1.0, -k, 0.0);
      return 1;
    }
    case EqBandType::BandPass: {
      const double k = 1.0 / q;
      sections[0] = second_order(g, k, 0.0, k, 0.0);
      return 1;
    }
    case EqBandType::Tilt: {
      const double k = 1.0 / q;
      // The weights of the high shelf divided by a: the gain is 1 / a at the bottom and a at the
      // top, so +6 dB of tilt means -3 dB to +3 dB.
      sections[0] = second_order(g * std::sqrt(a), k, a, k * (1.0 - a), (1.0 - a * a) / a);
      return 1;
    }
    case EqBandType::LowCut:
      return design_cut(true, g, q, band.slope, sections);
    case EqBandType::HighCut:
      return design_cut(false, g, q, band.slope, sections);
  }
  return 0;
}

SvfSection eq_focus_filter(EqBandType type, double freq, double q, double sample_rate) {
  const double g = prewarp(freq, sample_rate);
  switch (type) {
    case EqBandType::LowShelf:
    case EqBandType::HighCut:
      return second_order(g, kSqrt2, 0.0, 0.0, 1.0);
    case EqBandType::HighShelf:
    case EqBandType::LowCut:
    case EqBandType::Tilt:
      return second_order(g, kSqrt2, 1.0, -kSqrt2, -1.0);
    default: {
      const double k = 1.0 / std::clamp(q, 0.5, 12.0);
      return second_order(g, k, 0.0, k, 0.0);
    }
  }
}

double eq_response_at(const EqBandFilter& filter, double x) {
  if (filter.count == 0) return 0.0;
  return 10.0 * std::log10(eq_power_at(filter, x));
}

double eq_power_at(const EqBandFilter& filter, double x) {
  double p = 1.0;
  for (std::uint64_t i = 0; i < filter.count && i < kEqMaxSections; ++i) {
    const SvfSection& s = filter.sections[i];
    const double w = x / s.g;
    const double w2 = w * w;
    double re, im;
    if (s.one_pole) {
      re = (s.m2 + s.m0 * w2) / (1.0 + w2);
      im = (s.m0 - s.m2) * w / (1.0 + w2);
    } else {
      const double dr = 1.0 - w2, di = s.k * w;
      const double nr = s.m0 * (1.0 - w2) + s.m2, ni = s.m0 * s.k * w + s.m1 * w;
      const double d2 = dr * dr + di * di;
      re = (nr * dr + ni * di) / d2;
      im = (ni * dr - nr * di) / d2;
    }
    p *= re * re + im * im;
  }
  return std::max(p, 1e-30);
}

}  // namespace brovane
