#pragma once
// Test signals and block runners shared by the device tests: stereo buffers processed in
// place, squares (a steady peak with changing sign), sines, seeded noise, and the values
// a meter lane has written.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"

namespace brovane::device_test {

inline double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }
inline double gain_to_db(double g) { return 20.0 * std::log10(g); }

// Amplitude `amp` alternating in sign every frame.
inline std::vector<float> square(std::size_t n, double amp) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i % 2 == 0 ? amp : -amp);
  return v;
}

// A square wave of `freq` Hz (+amp for the first half of each period, -amp for the
// second): a steady peak that a peak detector holds.
inline std::vector<float> square_wave(std::size_t n, double amp, double freq, double rate) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = std::fmod(static_cast<double>(i) * freq / rate, 1.0);
    v[i] = static_cast<float>(phase < 0.5 ? amp : -amp);
  }
  return v;
}

inline std::vector<float> sine(std::size_t n, double amp, double freq, double rate,
                               double phase = 0.0) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = static_cast<float>(
        amp * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate + phase));
  }
  return v;
}

// Uniform noise in [-amp, amp) from a fixed seed.
inline std::vector<float> noise(std::size_t n, double amp, std::uint32_t seed) {
  std::vector<float> v(n);
  std::uint32_t x = seed;
  for (float& s : v) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<float>(amp * (static_cast<double>(x >> 8) / 8388608.0 - 1.0));
  }
  return v;
}

// Windowed-sinc helpers (double precision) for band-limited test signals.
inline double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 60; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

inline double kaiser(double r, double beta) {
  return std::fabs(r) >= 1.0 ? 0.0 : bessel_i0(beta * std::sqrt(1.0 - r * r)) / bessel_i0(beta);
}

inline double sinc(double u) {
  return std::fabs(u) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
}

// x low-passed at `cutoff` (fraction of the rate) by a 255-tap Kaiser-windowed sinc.
inline std::vector<float> low_passed(const std::vector<float>& x, double cutoff) {
  constexpr int kHalf = 127;
  std::vector<double> h(2 * kHalf + 1);
  for (int k = -kHalf; k <= kHalf; ++k) {
    h[k + kHalf] = 2.0 * cutoff * sinc(2.0 * cutoff * k) * kaiser(k / (kHalf + 1.0), 9.0);
  }
  std::vector<float> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    double acc = 0.0;
    for (int k = -kHalf; k <= kHalf; ++k) {
      const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) - k;
      if (j >= 0 && j < static_cast<std::ptrdiff_t>(x.size())) acc += h[k + kHalf] * x[j];
    }
    y[i] = static_cast<float>(acc);
  }
  return y;
}

inline std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Stereo {
  std::vector<float> l, r;
  Stereo() = default;
  Stereo(std::vector<float> left, std::vector<float> right)
      : l(std::move(left)), r(std::move(right)) {}
  explicit Stereo(std::vector<float> both) : l(both), r(std::move(both)) {}
  std::size_t size() const { return l.size(); }
};

// Calls process(left, right, context) over the buffer in blocks of the given sizes
// (repeating the list); the sidechain, when given, is cut into the same blocks.
template <class Process>
void run_blocks(Stereo& s, std::initializer_list<std::size_t> sizes, const Stereo* key,
                Process&& process) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    for (std::size_t want : sizes) {
      if (pos >= s.size()) break;
      const std::size_t n = want < s.size() - pos ? want : s.size() - pos;
      ProcessContext ctx;
      if (key != nullptr) {
        ctx.sidechain_left = std::span<const float>(key->l.data() + pos, n);
        ctx.sidechain_right = std::span<const float>(key->r.data() + pos, n);
      }
      process(std::span<float>(s.l.data() + pos, n), std::span<float>(s.r.data() + pos, n), ctx);
      pos += n;
    }
  }
}

// Everything a lane has written, oldest first (at most its length).
inline std::vector<float> lane_values(const MeterTap& tap, std::size_t lane) {
  const MeterRing& ring = tap.lane(lane);
  return tap_read_last(ring, static_cast<std::size_t>(
                                 std::min<std::uint64_t>(ring.write_count(), ring.length())));
}

// Largest magnitude of v[from, to).
inline double peak(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double p = 0.0;
  for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(static_cast<double>(v[i])));
  return p;
}

// |H(f)| of a finite impulse response h[from, to): the magnitude of its transform at
// `freq` (computed in doubles).
inline double response_at(const std::vector<float>& h, double freq, double rate,
                          std::size_t from = 0, std::size_t to = static_cast<std::size_t>(-1)) {
  to = std::min(to, h.size());
  const double w = 2.0 * std::numbers::pi * freq / rate;
  double re = 0.0, im = 0.0;
  for (std::size_t n = from; n < to; ++n) {
    const double t = w * static_cast<double>(n - from);
    re += static_cast<double>(h[n]) * std::cos(t);
    im -= static_cast<double>(h[n]) * std::sin(t);
  }
  return std::hypot(re, im);
}

// The frequency in [lo, hi] where a response is smallest: the lowest of `grid` points
// spaced evenly in log frequency, refined by a ternary search between its neighbours.
template <class Response>
double deepest_frequency(Response&& response, double lo, double hi, int grid = 200) {
  const double ratio = std::pow(hi / lo, 1.0 / grid);
  int best = 0;
  double best_value = response(lo);
  for (int k = 1; k <= grid; ++k) {
    const double v = response(lo * std::pow(ratio, k));
    if (v < best_value) {
      best_value = v;
      best = k;
    }
  }
  double a = lo * std::pow(ratio, std::max(best - 1, 0));
  double b = lo * std::pow(ratio, std::min(best + 1, grid));
  for (int it = 0; it < 60; ++it) {
    const double m1 = a + (b - a) / 3.0, m2 = b - (b - a) / 3.0;
    if (response(m1) < response(m2)) {
      b = m2;
    } else {
      a = m1;
    }
  }
  return 0.5 * (a + b);
}

// Whether any value is subnormal.
inline bool any_subnormal(std::span<const float> v) {
  return std::any_of(v.begin(), v.end(), [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; });
}

// A unit impulse at frame `at` in n frames.
inline std::vector<float> impulse(std::size_t n, std::size_t at = 0) {
  std::vector<float> v(n, 0.0f);
  if (at < n) v[at] = 1.0f;
  return v;
}

// Amplitude of the component at `freq` in v[from, to), by correlation (exact when the
// range holds whole cycles of freq).
inline double tone_amplitude(const std::vector<float>& v, std::size_t from, std::size_t to,
                             double freq, double rate) {
  const double w = 2.0 * std::numbers::pi * freq / rate;
  double re = 0.0, im = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    const double t = w * static_cast<double>(i);
    re += v[i] * std::cos(t);
    im += v[i] * std::sin(t);
  }
  const double n = static_cast<double>(to - from);
  return (freq == 0.0 ? 1.0 : 2.0) * std::hypot(re, im) / n;
}

// Root mean square of v[from, to).
inline double rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Whether any value of v is a subnormal number.
inline bool has_subnormal(const std::vector<float>& v) { return any_subnormal(v); }

// Mean of v[i]^2 (and of a[i] b[i]) over [from, to), in doubles.
inline double mean_square(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
  return sum / static_cast<double>(to - from);
}
inline double mean_product(const std::vector<float>& a, const std::vector<float>& b,
                           std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(a[i]) * b[i];
  return sum / static_cast<double>(to - from);
}

// The level of `out` against `in` over [from, to), in dB of power.
inline double gain_db(const std::vector<float>& in, const std::vector<float>& out,
                      std::size_t from, std::size_t to) {
  return 10.0 * std::log10(mean_square(out, from, to) / mean_square(in, from, to));
}

// Whether any value is subnormal.
inline bool any_subnormal(const std::vector<float>& v) {
  return std::any_of(v.begin(), v.end(), [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; });
}

}  // namespace brovane::device_test
