#include "engine/devices/dynamics/limiter/k_weighting.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brovane {
namespace {

BiquadCoeffs normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  return {static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b2 / a0),
          static_cast<float>(a1 / a0), static_cast<float>(a2 / a0)};
}

}  // namespace

KWeighting design_k_weighting(double sample_rate) {
  // The prototypes' constants: centre frequencies, Q and shelf gain.
  constexpr double kShelfHz = 1681.974450955533;
  constexpr double kShelfGainDb = 3.999843853973347;
  constexpr double kShelfQ = 0.7071752369554196;
  constexpr double kShelfMidExponent = 0.4996667741545416;
  constexpr double kHighPassHz = 38.13547087602444;
  constexpr double kHighPassQ = 0.5003270373238773;

  // Below about 3.4 kHz the shelf would pass Nyquist; both stay under it.
  auto warped = [&](double hz) {
    return std::tan(std::numbers::pi * std::min(hz, 0.49 * sample_rate) / sample_rate);
  };
  KWeighting k;
  {
    const double t = warped(kShelfHz);
    const double vh = std::pow(10.0, kShelfGainDb / 20.0);
    const double vb = std::pow(vh, kShelfMidExponent);
    const double tq = t / kShelfQ;
    k.shelf = normalised(vh + vb * tq + t * t, 2.0 * (t * t - vh), vh - vb * tq + t * t,
                         1.0 + tq + t * t, 2.0 * (t * t - 1.0), 1.0 - tq + t * t);
  }
  {
    const double t = warped(kHighPassHz);
    const double tq = t / kHighPassQ;
    const double a0 = 1.0 + tq + t * t;
    // Unit numerator, as published.
    k.high_pass = normalised(a0, -2.0 * a0, a0, a0, 2.0 * (t * t - 1.0), 1.0 - tq + t * t);
  }
  return k;
}

}  // namespace brovane
