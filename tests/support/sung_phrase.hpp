#pragma once
// A short sung phrase for the slicer's tests.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace brovane::testing {

// Three sung notes (A3, C4, E4) of 0.6 s, each opened by a short noise burst, 0.15 s apart.
inline std::vector<float> sung_phrase(double rate) {
  std::vector<float> out(static_cast<std::size_t>(rate * 2.4), 0.0f);
  const double notes[] = {57.0, 60.0, 64.0};
  std::uint32_t noise = 12345;
  for (int k = 0; k < 3; ++k) {
    const auto start = static_cast<std::size_t>(rate * (0.15 + 0.75 * k));
    const double f = 440.0 * std::exp2((notes[k] - 69.0) / 12.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(rate * 0.6); ++i) {
      const double t = static_cast<double>(i) / rate;
      double v = 0.45 * std::sin(2.0 * std::numbers::pi * f * t) * std::min(1.0, t / 0.02) * std::min(1.0, (0.6 - t) / 0.05);
      if (t < 0.015) {
        noise = noise * 1664525u + 1013904223u;
        v += 0.3 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
      }
      out[start + i] = static_cast<float>(v);
    }
  }
  return out;
}

}  // namespace brovane::testing
