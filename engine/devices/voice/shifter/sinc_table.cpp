/*
 * Evaluates a windowed sinc in double precision for each phase and tap, then divides the eight
 * taps of a phase by their own sum, so that a constant input is read back at its own level.
 */
#include "engine/devices/voice/shifter/sinc_table.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brovane {

SincTable make_sinc_table() {
  SincTable table{};
  constexpr double pi = std::numbers::pi;
  for (std::size_t p = 0; p < kSincPhases; ++p) {
    double taps[kSincTaps];
    double sum = 0.0;
    for (std::size_t k = 0; k < kSincTaps; ++k) {
      // Distance from the read point to the tap: phase 128 gives -3.5 .. 3.5.
      const double x = (static_cast<double>(k) - 3.0) - static_cast<double>(p) / 256.0;
      const double sinc = std::fabs(x) < 1e-6 ? 1.0 : std::sin(pi * x) / (pi * x);
      const double t = pi * std::clamp(x / 4.0, -1.0, 1.0);
      const double w = 0.42 + 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t);
      taps[k] = sinc * w;
      sum += taps[k];
    }
    for (std::size_t k = 0; k < kSincTaps; ++k) {
      table[p * kSincTaps + k] = static_cast<float>(taps[k] / sum);
    }
  }
  return table;
}

}  // namespace brovane
