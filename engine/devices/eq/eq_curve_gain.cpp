#include "engine/devices/eq/eq_curve_gain.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brovane {

float eq_curve_gain_at(std::span<const BiquadSetting> settings, float frequency) {
  constexpr double kRate = 96000.0;
  const double w = static_cast<double>(frequency) * 2.0 * std::numbers::pi / kRate;
  const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2.0 * w), s2 = std::sin(2.0 * w);
  float sum = -0.0f;
  for (const BiquadSetting& s : settings) {
    // Designed in 64 bits: 32-bit coefficients miss the cookbook by 0.05 dB below 40 Hz.
    const BiquadCoeffs64 k = design_biquad64(s.kind, kRate, s.frequency, s.q, s.gain_db);
    // e^(-jw) = cos w - j sin w.
    const double nr = k.b0 + k.b1 * c1 + k.b2 * c2, ni = -(k.b1 * s1 + k.b2 * s2);
    const double dr = 1.0 + k.a1 * c1 + k.a2 * c2, di = -(k.a1 * s1 + k.a2 * s2);
    const double n2 = nr * nr + ni * ni, d2 = dr * dr + di * di;
    sum += static_cast<float>(10.0 * std::log10(std::max(n2 / std::max(d2, 1e-30), 1e-30)));
  }
  return sum;
}

}  // namespace brovane
