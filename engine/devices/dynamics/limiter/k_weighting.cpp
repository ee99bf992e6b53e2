#include "engine/devices/dynamics/limiter/k_weighting.hpp"

#include <array>

namespace brovane {
namespace {

using Poly = std::array<double, 3>;  // coefficients of 1, z^-1, z^-2

// The published filters at 48 kHz: numerators and denominators.
constexpr double kPublishedRate = 48000.0;
constexpr Poly kShelfB = {1.53512485958697, -2.69169618940638, 1.19839281085285};
constexpr Poly kShelfA = {1.0, -1.69065929318241, 0.73248077421585};
constexpr Poly kHighPassB = {1.0, -2.0, 1.0};
constexpr Poly kHighPassA = {1.0, -1.99004745483398, 0.99007225036621};

// A polynomial of the published rate at rate r x that rate. With z^-1 = (1 - u) / (1 + u),
// u = s / (2 x 48 kHz), a polynomial times (1 + u)^2 is n2 u^2 + n1 u + n0 (the analog
// prototype); at the new rate u = r (1 - z^-1) / (1 + z^-1), which multiplied out by
// (1 + z^-1)^2 gives the result.
Poly at_rate(const Poly& p, double r) {
  const double n2 = (p[0] - p[1] + p[2]) * r * r;
  const double n1 = 2.0 * (p[0] - p[2]) * r;
  const double n0 = p[0] + p[1] + p[2];
  return {n2 + n1 + n0, 2.0 * (n0 - n2), n2 - n1 + n0};
}

BiquadCoeffs section(const Poly& b, const Poly& a, double r) {
  const Poly nb = at_rate(b, r);
  const Poly na = at_rate(a, r);
  return {static_cast<float>(nb[0] / na[0]), static_cast<float>(nb[1] / na[0]),
          static_cast<float>(nb[2] / na[0]), static_cast<float>(na[1] / na[0]),
          static_cast<float>(na[2] / na[0])};
}

}  // namespace

KWeighting design_k_weighting(double sample_rate) {
  const double r = sample_rate / kPublishedRate;
  return {section(kShelfB, kShelfA, r), section(kHighPassB, kHighPassA, r)};
}

}  // namespace brovane
