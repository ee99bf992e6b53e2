#include "panels/devices/eq/eq_response_points.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace brovane {

double eq_curve_rate(double sample_rate) { return sample_rate > 8000.0 ? sample_rate : 8000.0; }

void eq_eval_points(const EqGraphMap& map, double sample_rate, EqEvalPoints& out) {
  const float w = std::max(map.rect.width(), 0.0f);
  const std::size_t n = std::max<std::size_t>(static_cast<std::size_t>(w / 2.0f), 32);
  const double fs = eq_curve_rate(sample_rate);
  out.x.resize(n + 1);
  out.t.resize(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    const float x = map.rect.left + w * static_cast<float>(i) / static_cast<float>(n);
    out.x[i] = x;
    const double f = map.freq_at(x);
    out.t[i] = std::tan(std::numbers::pi * std::min(f, 0.4999 * fs) / fs);
  }
}

namespace {

// Two points at once (GCC vector extension: each lane is the scalar IEEE operation, so
// the values are those of the scalar loop).
typedef double Pair __attribute__((vector_size(16)));

template <typename T>
T one_pole_power(const SvfSection& s, T x) {
  const T w = x / s.g;
  const T w2 = w * w;
  const T re = (s.m2 + s.m0 * w2) / (1.0 + w2);
  const T im = (s.m0 - s.m2) * w / (1.0 + w2);
  return re * re + im * im;
}

template <typename T>
T two_pole_power(const SvfSection& s, T x) {
  const T w = x / s.g;
  const T w2 = w * w;
  const T dr = 1.0 - w2, di = s.k * w;
  const T nr = s.m0 * (1.0 - w2) + s.m2, ni = s.m0 * s.k * w + s.m1 * w;
  const T d2 = dr * dr + di * di;
  const T re = (nr * dr + ni * di) / d2;
  const T im = (ni * dr - nr * di) / d2;
  return re * re + im * im;
}

// p[i] *= |H(x[i])|^2 of one section, two points per step.
template <bool OnePole>
void multiply_section(const SvfSection& s, const double* x, double* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    Pair xv, pv;
    std::memcpy(&xv, x + i, sizeof xv);
    std::memcpy(&pv, p + i, sizeof pv);
    pv *= OnePole ? one_pole_power(s, xv) : two_pole_power(s, xv);
    std::memcpy(p + i, &pv, sizeof pv);
  }
  for (; i < n; ++i) p[i] *= OnePole ? one_pole_power(s, x[i]) : two_pole_power(s, x[i]);
}

}  // namespace

void eq_band_response(const EqBandFilter& filter, std::span<const double> t, std::span<double> out) {
  const std::size_t n = std::min(t.size(), out.size());
  const double* x = t.data();
  double* p = out.data();
  if (filter.count == 0) {
    std::fill(p, p + n, 0.0);
    return;
  }
  std::fill(p, p + n, 1.0);
  for (std::uint64_t k = 0; k < filter.count && k < kEqMaxSections; ++k) {
    const SvfSection& s = filter.sections[k];
    if (s.one_pole) {
      multiply_section<true>(s, x, p, n);
    } else {
      multiply_section<false>(s, x, p, n);
    }
  }
  for (std::size_t i = 0; i < n; ++i) p[i] = 10.0 * std::log10(std::max(p[i], 1e-30));
}

void eq_curve_points(const EqGraphMap& map, std::span<const float> x, std::span<const double> db,
                     std::vector<Vec2>& out) {
  const std::size_t n = std::min(x.size(), db.size());
  out.resize(n);
  const float lo = map.rect.top - 40.0f;
  const float hi = map.rect.bottom + 40.0f;
  const float per_db = map.half_h / map.range;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = db[i];
    const float c = static_cast<float>(d < -200.0 ? -200.0 : (d > 200.0 ? 200.0 : d));
    const float y = map.cy - c * per_db;
    out[i] = {x[i], y < lo ? lo : (y > hi ? hi : y)};
  }
}

}  // namespace brovane
