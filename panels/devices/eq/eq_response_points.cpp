/*
 * Computes the equalizer's response curves and places them on screen, redoing only what changed.
 * The point set is brought up to date first, then a curve's dB values, then its screen points. A
 * generation number links the steps: new points make every older curve stale. Comparisons go by
 * bits, so equal inputs reuse the kept results exactly.
 */
#include "panels/devices/eq/eq_response_points.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace brovane {

double eq_curve_rate(double sample_rate) { return sample_rate > 8000.0 ? sample_rate : 8000.0; }

void eq_eval_points(const EqGraphMap& map, double sample_rate, EqEvalPoints& out) {
  const float w = std::max(map.rect.width(), 0.0f);
  // A graph 800 wide gets 400 segments and 401 points, one 40 wide gets 32 and 33. The minimum
  // also keeps the division below away from zero when the width is 0.
  const std::size_t n = std::max<std::size_t>(static_cast<std::size_t>(w / 2.0f), 32);
  const double fs = eq_curve_rate(sample_rate);
  out.x.resize(n + 1);
  out.t.resize(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    const float x = map.rect.left + w * static_cast<float>(i) / static_cast<float>(n);
    out.x[i] = x;
    const double f = map.freq_at(x);
    // The tangent grows without bound at half the rate and turns negative beyond it, so higher
    // frequencies are held just below.
    out.t[i] = std::tan(std::numbers::pi * std::min(f, 0.4999 * fs) / fs);
  }
}

namespace {

// Two points at once (GCC vector extension: each lane is the scalar IEEE operation, so
// the values are those of the scalar loop).
typedef double Pair __attribute__((vector_size(16)));

// Squared magnitude of (m2 + j m0 w) / (1 + j w), with w = 1 where x equals g. For m0 = 0 and m2 =
// 1 that point gives re 0.5 and im -0.5, so a power of 0.5, about -3 dB.
template <typename T>
T one_pole_power(const SvfSection& s, T x) {
  const T w = x / s.g;
  const T w2 = w * w;
  const T re = (s.m2 + s.m0 * w2) / (1.0 + w2);
  const T im = (s.m0 - s.m2) * w / (1.0 + w2);
  return re * re + im * im;
}

// Squared magnitude of a second-order section: nr and ni are the numerator's parts, dr and di the
// denominator's. With m0 = m1 = 0, m2 = 1 and k * k = 2, w = 1 gives a power of 0.5.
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
    // Copying through memcpy lets the pair load from any double's address, without needing 16-byte
    // alignment.
    std::memcpy(&xv, x + i, sizeof xv);
    std::memcpy(&pv, p + i, sizeof pv);
    pv *= OnePole ? one_pole_power(s, xv) : two_pole_power(s, xv);
    std::memcpy(p + i, &pv, sizeof pv);
  }
  // Takes the last point when n is odd.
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
  // The sections run in series, so their powers multiply, starting from 1.
  std::fill(p, p + n, 1.0);
  for (std::uint64_t k = 0; k < filter.count && k < kEqMaxSections; ++k) {
    const SvfSection& s = filter.sections[k];
    if (s.one_pole) {
      multiply_section<true>(s, x, p, n);
    } else {
      multiply_section<false>(s, x, p, n);
    }
  }
  // A power of 4 becomes about 6.02 dB. The floor turns a zero into -300 dB instead of minus
  // infinity.
  for (std::size_t i = 0; i < n; ++i) p[i] = 10.0 * std::log10(std::max(p[i], 1e-30));
}

void eq_curve_points(const EqGraphMap& map, std::span<const float> x, std::span<const double> db,
                     std::vector<Vec2>& out) {
  const std::size_t n = std::min(x.size(), db.size());
  out.resize(n);
  const float lo = map.rect.top - 40.0f;
  const float hi = map.rect.bottom + 40.0f;
  // Screen points per dB: a half height of 120 at a 12 dB range gives 10, so +6 dB lies 60 above
  // cy. The range must not be 0.
  const float per_db = map.half_h / map.range;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = db[i];
    const float c = static_cast<float>(d < -200.0 ? -200.0 : (d > 200.0 ? 200.0 : d));
    const float y = map.cy - c * per_db;
    out[i] = {x[i], y < lo ? lo : (y > hi ? hi : y)};
  }
}

namespace {

// Unlike ==, this finds a NaN equal to itself, so a NaN input does not force a rebuild every
// frame. 0.0 and -0.0 differ, which costs only an extra evaluation.
template <typename T>
bool same_bits(T a, T b) {
  if constexpr (sizeof(T) == 8) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  } else {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  }
}

bool same_section(const SvfSection& a, const SvfSection& b) {
  return same_bits(a.g, b.g) && same_bits(a.k, b.k) && same_bits(a.m0, b.m0) && same_bits(a.m1, b.m1) &&
         same_bits(a.m2, b.m2) && same_bits(a.a1, b.a1) && same_bits(a.a2, b.a2) && same_bits(a.a3, b.a3) &&
         a.one_pole == b.one_pole;
}

bool same_filter(const EqBandFilter& a, const EqBandFilter& b) {
  if (a.count != b.count) return false;
  // Sections past the count are ignored, as they may be left over from an earlier design.
  const std::uint64_t n = std::min<std::uint64_t>(a.count, kEqMaxSections);
  for (std::uint64_t k = 0; k < n; ++k) {
    if (!same_section(a.sections[k], b.sections[k])) return false;
  }
  return true;
}

}  // namespace

void eq_update_points(const EqGraphMap& map, double design_rate, EqPointSet& set) {
  const float width = map.rect.width();
  if (set.generation != 0 && same_bits(set.left, map.rect.left) && same_bits(set.width, width) &&
      same_bits(set.rate, design_rate)) {
    return;
  }
  eq_eval_points(map, design_rate, set.points);
  set.left = map.rect.left;
  set.width = width;
  set.rate = design_rate;
  ++set.generation;
}

void eq_curve_update(EqCurve& curve, const EqBandFilter& filter, const EqPointSet& set) {
  if (curve.generation == set.generation && same_filter(curve.filter, filter)) return;
  curve.filter = filter;
  curve.generation = set.generation;
  curve.db.resize(set.points.t.size());
  eq_band_response(filter, set.points.t, curve.db);
  // The values are new, so the screen points must be remade even on the same map.
  curve.placed = false;
}

const std::vector<Vec2>& eq_curve_screen(EqCurve& curve, const EqGraphMap& map, const EqPointSet& set) {
  // The left edge and width need no test here: changing either makes a new generation, and
  // eq_curve_update then clears placed. It must therefore run before this call.
  if (!(curve.placed && same_bits(curve.top, map.rect.top) && same_bits(curve.bottom, map.rect.bottom) &&
        same_bits(curve.half_h, map.half_h) && same_bits(curve.range, map.range) && same_bits(curve.cy, map.cy))) {
    eq_curve_points(map, set.points.x, curve.db, curve.pts);
    curve.placed = true;
    curve.top = map.rect.top;
    curve.bottom = map.rect.bottom;
    curve.half_h = map.half_h;
    curve.range = map.range;
    curve.cy = map.cy;
  }
  return curve.pts;
}

}  // namespace brovane
