#pragma once
// Measuring stored wavetable cycles: a 64-bit transform of our own (the recipe
// references' radix-2 FFT), giving each harmonic as the complex amplitude of the
// convention A (cos phi, sin phi) for A cos(k theta + phi).
#include <algorithm>
#include <complex>
#include <cstddef>
#include <vector>

#include "tests/devices/zarv/recipe_reference.hpp"

namespace brovane::zarv::wavetable_reference {

using Amplitudes = std::vector<std::complex<double>>;

// Harmonics 0..n/2 of one cycle of n samples (n a power of two).
inline Amplitudes harmonics_of(const float* cycle, std::size_t n) {
  std::vector<std::complex<double>> x(cycle, cycle + n);
  recipe_reference::fft(x, -1);
  Amplitudes out(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) out[k] = x[k] * (2.0 / static_cast<double>(n));
  return out;
}

inline double peak_of(const Amplitudes& a) {
  double peak = 0.0;
  for (const auto& v : a) peak = std::max(peak, std::abs(v));
  return peak;
}

// The largest |a[k]| for k in [from, a.size()).
inline double largest_from(const Amplitudes& a, std::size_t from) {
  double peak = 0.0;
  for (std::size_t k = from; k < a.size(); ++k) peak = std::max(peak, std::abs(a[k]));
  return peak;
}

inline double peak_sample(const float* cycle, std::size_t n) {
  double peak = 0.0;
  for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, static_cast<double>(std::abs(cycle[i])));
  return peak;
}

}  // namespace brovane::zarv::wavetable_reference
