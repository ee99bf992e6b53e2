#pragma once
// A prepared suppressor, block runs, a reference transform computed in doubles and the
// band measurements the suppressor tests share.
#include <cmath>
#include <complex>
#include <cstddef>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/devices/voice/resonance/resonance.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::resonance_test {

using namespace device_test;

inline std::unique_ptr<ResonanceSuppressor> make_suppressor(const ParamMap& params,
                                                            float rate = 48000.0f) {
  auto r = std::make_unique<ResonanceSuppressor>();
  resonance_prepare(*r, rate);
  resonance_set_params(*r, params);
  return r;
}

inline void run(ResonanceSuppressor& r, Stereo& s, std::size_t block = 256) {
  device_test::run_blocks(s, {block}, nullptr,
                          [&r](std::span<float> l, std::span<float> rt, const ProcessContext&) {
                            resonance_process(r, l, rt);
                          });
}

// The discrete Fourier transform of x, in doubles (radix 2; x.size() a power of two).
inline std::vector<std::complex<double>> reference_dft(std::vector<std::complex<double>> x) {
  const std::size_t n = x.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double a = -2.0 * std::numbers::pi / static_cast<double>(len);
    for (std::size_t i = 0; i < n; i += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = std::polar(1.0, a * static_cast<double>(k));
        const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
      }
    }
  }
  return x;
}

// Power of v[from, from + frames) between lo and hi Hz: Hann-windowed transforms of 4096
// frames at half overlap, summed.
inline double band_power(const std::vector<float>& v, std::size_t from, std::size_t frames,
                         double lo, double hi, double rate = 48000.0) {
  constexpr std::size_t kSize = 4096;
  double sum = 0.0;
  for (std::size_t start = from; start + kSize <= from + frames; start += kSize / 2) {
    std::vector<std::complex<double>> x(kSize);
    for (std::size_t j = 0; j < kSize; ++j) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / kSize);
      x[j] = v[start + j] * w;
    }
    const auto spectrum = reference_dft(std::move(x));
    for (std::size_t k = 0; k <= kSize / 2; ++k) {
      const double f = static_cast<double>(k) * rate / kSize;
      if (f >= lo && f <= hi) sum += std::norm(spectrum[k]);
    }
  }
  return sum;
}

// The band's level in `out` against `in` delayed by `delay`, in dB.
inline double band_change_db(const std::vector<float>& in, const std::vector<float>& out,
                             std::size_t delay, std::size_t from, std::size_t frames, double lo,
                             double hi) {
  const std::vector<float> late(in.begin() + static_cast<std::ptrdiff_t>(from - delay),
                                in.begin() + static_cast<std::ptrdiff_t>(from - delay + frames));
  const std::vector<float> now(out.begin() + static_cast<std::ptrdiff_t>(from),
                               out.begin() + static_cast<std::ptrdiff_t>(from + frames));
  return 10.0 * std::log10(band_power(now, 0, frames, lo, hi) / band_power(late, 0, frames, lo, hi));
}

// Element-wise sum of two signals.
inline std::vector<float> plus(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] + b[i];
  return out;
}

// A sine of `peak_db` dBFS peak at `freq` Hz over uniform noise of `noise_db` dBFS RMS.
inline std::vector<float> tone_over_noise(std::size_t n, double freq, double peak_db,
                                          double noise_db, std::uint32_t seed) {
  const double noise_amp = db_to_gain(noise_db) * std::sqrt(3.0);  // uniform: rms = amp / sqrt 3
  return plus(sine(n, db_to_gain(peak_db), freq, 48000.0), noise(n, noise_amp, seed));
}

}  // namespace brovane::resonance_test
