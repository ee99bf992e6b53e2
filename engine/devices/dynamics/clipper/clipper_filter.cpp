/*
 * Builds the resampling low-pass in double precision, scales it to unit sum and sorts its taps
 * into the paired sets the interpolation and decimation passes multiply by. Interpolation taps
 * carry a factor of 4, since each phase sees only a quarter of the prototype; decimation taps
 * carry none. Each clipper_tap_sets call recomputes the prototype, so callers keep the result.
 */
#include "engine/devices/dynamics/clipper/clipper_filter.hpp"

#include <cmath>
#include <numbers>

namespace brovane {
namespace {

constexpr double kBeta = 7.9;

// Modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double x) {
  const double q = x * x / 4.0;
  double term = 1.0;
  double sum = 1.0;
  // At x = 7.9, q is 15.6, so terms grow up to k = 3 and shrink from k = 4 on.
  for (int k = 1; k < 64 && term > 1e-18 * sum; ++k) {
    term *= q / (static_cast<double>(k) * static_cast<double>(k));
    sum += term;
  }
  return sum;
}

}  // namespace

std::array<float, kClipperTaps> clipper_prototype() {
  std::array<double, kClipperTaps> h{};
  const double i0_beta = bessel_i0(kBeta);
  double sum = 0.0;
  for (std::size_t i = 0; i < kClipperTaps; ++i) {
    const int r = static_cast<int>(i) - 64;
    // sin(r pi / 4) / (pi r): 1/4 at the centre, exactly 0 at the other multiples of 4.
    double s = 0.25;
    if (r % 4 != 0) {
      s = std::sin(r * std::numbers::pi / 4.0) / (std::numbers::pi * r);
    } else if (r != 0) {
      s = 0.0;
    }
    const double t = 2.0 * static_cast<double>(i) / 128.0 - 1.0;
    const double w = bessel_i0(kBeta * std::sqrt(std::max(0.0, 1.0 - t * t))) / i0_beta;
    h[i] = s * w;
    sum += h[i];
  }
  std::array<float, kClipperTaps> out{};
  for (std::size_t i = 0; i < kClipperTaps; ++i) out[i] = static_cast<float>(h[i] / sum);
  return out;
}

ClipperTapSets clipper_tap_sets() {
  const std::array<float, kClipperTaps> h = clipper_prototype();
  auto p = [&h](std::size_t k, std::size_t j) { return 4.0f * h[4 * j + k]; };
  ClipperTapSets t{};
  for (std::size_t j = 0; j < kClipperHalfTaps; ++j) {
    // By symmetry p(1, m) equals p(3, j): for j = 0, h[125] = h[3]. Phase 3 therefore needs no set
    // of its own.
    const std::size_t m = kClipperPhaseTaps - 1 - j;
    t.interp_even[j] = simd::splat((p(1, j) + p(1, m)) * 0.5f);
    t.interp_odd[j] = simd::splat((p(1, j) - p(1, m)) * 0.5f);
    t.interp_mid[j] = simd::splat(p(2, j));
    t.decim_mid[j] = simd::splat(h[126 - 4 * j]);
  }
  for (std::size_t q = 0; q < kClipperPhaseTaps; ++q) t.decim_outer[q] = simd::splat(h[127 - 4 * q]);
  t.interp_centre = simd::splat(4.0f * h[64]);
  t.decim_centre = simd::splat(h[64]);
  return t;
}

}  // namespace brovane
