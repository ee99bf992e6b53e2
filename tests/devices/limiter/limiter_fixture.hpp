#pragma once
// Helpers for the limiter tests: a prepared limiter, block runs and an independent
// true-peak measurement (4x oversampling with a long windowed sinc in double).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/devices/dynamics/limiter/limiter.hpp"
#include "engine/devices/dynamics/limiter/limiter_settings.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::limiter_test {

using device_test::db_to_gain;
using device_test::gain_to_db;
using device_test::noise;
using device_test::sine;
using device_test::Stereo;

// A limiter at `rate` with `params` (missing keys take the row defaults).
inline std::unique_ptr<Limiter> make_limiter(const ParamMap& params, float rate = 48000.0f) {
  auto l = std::make_unique<Limiter>();
  limiter_prepare(*l, rate);
  limiter_set_params(*l, params);
  return l;
}

// The buffer processed in place in blocks of `block` frames (the last one shorter).
inline void run(Limiter& l, Stereo& s, std::size_t block = 256) {
  for (std::size_t i = 0; i < s.size(); i += block) {
    const std::size_t n = std::min(block, s.size() - i);
    limiter_process(l, {s.l.data() + i, n}, {s.r.data() + i, n});
  }
}

using device_test::kaiser;
using device_test::low_passed;
using device_test::sinc;

// The largest magnitude of x[from, to) and of the three points interpolated at 4x after
// each of those samples (64 samples either side, Kaiser beta 10, in double). The whole
// of x serves as context, so a measured stretch has no edges of its own.
inline double true_peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  constexpr int kHalf = 64;
  double best = 0.0;
  for (std::size_t i = from; i < to; ++i) best = std::max(best, std::fabs(static_cast<double>(x[i])));
  for (int p = 1; p < 4; ++p) {
    const double f = p / 4.0;
    std::vector<double> h(2 * kHalf);
    for (int j = 0; j < 2 * kHalf; ++j) {
      const double u = (j - (kHalf - 1)) - f;
      h[j] = sinc(u) * kaiser(u / kHalf, 10.0);
    }
    for (std::size_t i = from; i < to; ++i) {
      double acc = 0.0;
      for (int j = 0; j < 2 * kHalf; ++j) {
        const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) + j - (kHalf - 1);
        if (k >= 0 && k < static_cast<std::ptrdiff_t>(x.size())) acc += h[j] * x[k];
      }
      best = std::max(best, std::fabs(acc));
    }
  }
  return best;
}

inline double true_peak(const std::vector<float>& x) { return true_peak(x, 0, x.size()); }

inline double sample_peak(const std::vector<float>& x) { return device_test::peak(x, 0, x.size()); }

}  // namespace brovane::limiter_test
