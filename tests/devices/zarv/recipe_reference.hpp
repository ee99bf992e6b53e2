/*
 * Turns a recipe kind, its six numbers and a position into the 1024 complex bins that the recipe
 * should produce. The function render picks the formula by name, and each formula returns a new
 * spectrum, so calls share no state. Placed partials go through partial, while sampled cycles go
 * through cycle_bins and fft; both use the same scale, a magnitude of 1 for a sine of amplitude 1.
 * The growl formula uses both routes: it places partials, transforms them to a cycle, folds that
 * and transforms back. A separate Bessel sum gives a second way to reach the spectrum of plain
 * two-operator FM.
 */
#pragma once
// 64-bit references for the recipe kinds, written from the formulas: partial-placing kinds
// as their sums, waveform kinds as a cycle of 16384 samples and its transform by a plain
// radix-2 FFT of our own (not the library the renderer uses). Only the integer hash is
// shared with the renderer (its values are pinned by their own test).
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <vector>

#include "engine/devices/zarv/wavetable/recipe_render.hpp"
#include "engine/devices/zarv/wavetable/recipe_tables.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv::recipe_reference {

using Bins = std::vector<std::complex<double>>;
using Numbers = std::array<float, 6>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::size_t kBins = 1024;

inline double hash(std::uint32_t x) { return static_cast<double>(hash_unit(x)); }
// A plain cast from a double outside the integer's range is undefined behaviour, so selectors and
// seeds go through saturating_cast.
inline std::uint64_t index(double v) { return saturating_cast<std::uint64_t>(v); }
inline std::uint32_t seed(double v) { return saturating_cast<std::uint32_t>(v); }
inline double lerp(double a, double b, double t) { return a + t * (b - a); }
inline double clampd(double v, double lo, double hi) { return std::clamp(v, lo, hi); }

// Adds a * sin(2 pi k t + phi) in the bin convention used throughout: phi = 0 gives -i * a and phi
// = pi / 2 gives +a. Because it adds, several partials may share a harmonic; a harmonic past the
// end is dropped.
inline void partial(Bins& s, std::size_t k, double a, double phi) {
  if (k >= s.size()) return;
  s[k] += std::complex<double>(a * std::sin(phi), -a * std::cos(phi));
}

// In-place iterative radix-2 transform; sign -1 forward, +1 inverse (unnormalised).
inline void fft(std::vector<std::complex<double>>& x, int sign) {
  const std::size_t n = x.size();
  // Puts the samples in bit-reversed order by counting j with its carry running downwards. For n =
  // 8, i = 1 pairs with j = 4 and i = 3 with j = 6; the test i < j swaps each pair once instead of
  // undoing it. The length must be a power of two.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    for (std::size_t i = 0; i < n; i += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        // Each factor is computed from its own angle and not by repeated multiplication, so
        // rounding errors do not build up along a long pass.
        const double angle = sign * kTwoPi * static_cast<double>(k) / static_cast<double>(len);
        const std::complex<double> w(std::cos(angle), std::sin(angle));
        const std::complex<double> u = x[i + k];
        const std::complex<double> v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
      }
    }
  }
}

// Bins 1..1023 of a 16384-sample cycle, scaled by 2^-13.
template <class F>
Bins cycle_bins(F&& sample) {
  constexpr std::size_t n = 16384;
  std::vector<std::complex<double>> x(n);
  // The sample function receives the phase in [0, 1) and also the integer index, which kinds with
  // tables or steps on fixed sample counts need.
  for (std::size_t i = 0; i < n; ++i) x[i] = sample(static_cast<double>(i) / n, i);
  fft(x, -1);
  Bins s(kBins);
  // Dividing by half the length gives a sine of amplitude 1 a magnitude of 1, as partial does. Bin
  // 0 is skipped, so a constant offset in the cycle leaves no trace in the result.
  for (std::size_t k = 1; k < kBins; ++k) s[k] = x[k] / 8192.0;
  return s;
}

inline void base(std::uint64_t shape, Bins& s) {
  for (std::size_t m = 1; m < std::min<std::size_t>(s.size(), kBins); ++m) {
    const double md = static_cast<double>(m);
    switch (shape) {
      case 1: if (m % 2 == 1) partial(s, m, 1.0 / md, 0.0); break;
      // Bit 1 of an odd m alternates the sign: + for 1, - for 3, + for 5. With the 1 / m^2 levels
      // this is a triangle.
      case 2: if (m % 2 == 1) partial(s, m, ((m & 2u) ? -1.0 : 1.0) / (md * md), 0.0); break;
      case 3: if (m == 1) partial(s, 1, 1.0, 0.0); break;
      // These are the harmonics of a pulse that is high for the first 12 percent of the cycle,
      // scaled by pi; harmonic 1 has amplitude 2 * sin(0.12 pi), about 0.736.
      case 4: partial(s, m, 2.0 * std::sin(0.12 * std::numbers::pi * md) / md, std::numbers::pi / 2 - 0.12 * std::numbers::pi * md); break;
      case 5: partial(s, m, 1.0 / std::pow(md, 0.7), 0.0); break;
      case 6: partial(s, m, 1.0 / std::pow(md, 1.6), 0.0); break;
      // A saw's levels with hashed phases. The key is meant to wrap in unsigned 32-bit arithmetic,
      // so its operands must keep that type.
      case 7: partial(s, m, 1.0 / md, kTwoPi * hash(0x7c3c1176u + static_cast<std::uint32_t>(m - 1) * 0x28b7bd67u)); break;
      // Shape 0 and any number without a case of its own give the saw.
      default: partial(s, m, 1.0 / md, 0.0); break;
    }
  }
}

inline bool prime_or_small(std::size_t m) {
  if (m <= 2) return true;
  for (std::size_t d = 2; d < m; ++d) {
    if (m % d == 0) return false;
  }
  return true;
}

inline Bins additive(const Numbers& p, double pos) {
  Bins s(kBins);
  // The count stays fractional for the motion formulas below; only the loop limit rounds it down.
  const double n = clampd(p[0], 2, 400);
  const std::uint64_t sel = index(p[2]), motion = index(p[3]);
  const std::uint32_t sd = seed(p[4]);
  const std::uint32_t K = 0x9e3779b9u;
  for (std::size_t m = 1; m <= static_cast<std::size_t>(std::floor(n)); ++m) {
    // The test m & (m - 1) is zero only for powers of two: 8 & 7 is 0, but 6 & 5 is 4.
    const bool take = sel == 1 ? m % 2 == 1
                    : sel == 2 ? (m & (m - 1)) == 0
                    : sel == 3 ? prime_or_small(m)
                    : sel == 4 ? (m == 1 || m % 4 == 0 || m % 3 == 0)
                               : true;
    if (!take) continue;
    const double md = static_cast<double>(m);
    const auto mu = static_cast<std::uint32_t>(m);
    double o;
    if (motion == 0) {
      // Partials enter one after another, each over a span of one. With n = 20 and pos = 0.5,
      // harmonic 10 is full, 11 is at 0.5 and 12 is still silent.
      o = clampd(pos * n - md + 1.5, 0, 1);
    } else if (motion == 1) {
      const double c = 1 + (n - 1) * pos, w = n / 7 + 1;
      // A bell of width n / 7 + 1 travels from harmonic 1 to n, and the extra 0.6 keeps the
      // fundamental present once the bell has left it.
      o = std::exp(-std::pow((md - c) / w, 2)) + (m == 1 ? 0.6 : 0.0);
    } else if (motion == 2) {
      // Three humps spread over the n harmonics move with the position; levels stay between 0.15
      // and 1.
      o = std::pow(0.5 + 0.5 * std::cos(kTwoPi * (3 * md / n - pos)), 2) * 0.85 + 0.15;
    } else if (motion == 3) {
      o = m % 2 == 1 ? 1 - 0.9 * pos : 0.1 + 0.9 * pos;
    } else {
      const double a = hash((29u * mu + sd) * K), b = hash((13u * mu + sd) * K);
      // The squared sine repeats when its argument grows by pi, so a partial goes through one
      // swell over the sweep at b = 0 and four at b = 1, starting at a point set by a.
      o = std::pow(std::sin(std::numbers::pi * (a + (3 * b + 1) * pos)), 2) + (m == 1 ? 0.5 : 0.0);
    }
    const double phi = motion == 4 ? kTwoPi * hash((5u * mu + sd) * K) : 0.0;
    partial(s, m, o / std::pow(md, static_cast<double>(p[1])), phi);
  }
  return s;
}

inline Bins morph(const Numbers& p, double pos) {
  Bins a(kBins), b(kBins), s(kBins);
  base(index(p[0]), a);
  base(index(p[1]), b);
  // A fourth number of 0 stands for 1, so a recipe that leaves it out still gets the full effect.
  const double amount = (p[3] != 0 ? p[3] : 1.0) * pos;
  const std::uint64_t mode = index(p[2]);
  auto mag = [&](std::size_t k) { return lerp(std::abs(a[k]), std::abs(b[k]), pos); };
  for (std::size_t m = 1; m < kBins; ++m) {
    const double md = static_cast<double>(m);
    if (mode == 1) {
      // Mode 1 slides shape A upwards. At amount 0.1 the shift is 2.4, so harmonic 10 reads
      // position 7.6 and takes 0.4 of harmonic 7 plus 0.6 of harmonic 8; positions outside 1 to
      // 1023 read as zero.
      const double x = md - 24 * amount;
      const double P = std::floor(x), f = x - P;
      auto at = [&](double i) { return i >= 1 && i <= 1023 ? a[static_cast<std::size_t>(i)] : std::complex<double>(); };
      s[m] = b[m] * 0.5 * pos + (1 - f) * at(P) + f * at(P + 1);
    } else if (mode == 2) {
      const double u = 12 * amount + 1;
      // The window reaches two widths to each side and is cut to the valid harmonics. At amount
      // 0.5 the width is 7, so harmonic 10 averages harmonics 1 to 24.
      const double lo = std::max(std::floor(md - 2 * u), 1.0), hi = std::min(std::floor(md + 2 * u), 1023.0);
      double num = 0, den = 0;
      for (double k = lo; k <= hi; k += 1) {
        const double w = std::exp(-std::pow((k - md) / u, 2));
        num += w * mag(static_cast<std::size_t>(k));
        den += w;
      }
      // Dividing by the summed weights keeps the level right where the window is cut. A negative
      // amount can empty the window, for example a width of -5 at amount -0.5, and the result is
      // then 0.
      const double g = lo <= hi ? num / std::max(den, 1e-6) : 0.0;
      const double phi = kTwoPi * pos * hash(static_cast<std::uint32_t>(m) * 0x81af1549u);
      // Here phase 0 means a cosine, since the cosine goes to the real part, unlike in partial. At
      // position 0 the factor pos makes all phases 0.
      s[m] = {g * std::cos(phi), g * std::sin(phi)};
    } else if (mode == 3) {
      const double e = 1 / (0.6 * amount + 1);
      // Mode 3 spreads harmonics apart by reading at a smaller power of m. At amount 1 the
      // exponent is 0.625, so harmonic 32 reads position 8.72, between harmonics 8 and 9.
      const double st = std::pow(md, e), i = std::floor(st), f = st - i;
      const double low = i >= 1 && i <= 1023 ? mag(static_cast<std::size_t>(i)) : 0.0;
      const double high = i <= 1022 ? mag(static_cast<std::size_t>(i + 1)) : 0.0;
      s[m] = {0.0, -((1 - f) * low + f * high)};
    } else {
      s[m] = a[m] * (1 - pos) + b[m] * pos;
    }
  }
  return s;
}

inline Bins comb(const Numbers& p, double pos) {
  Bins s(kBins);
  base(index(p[0]), s);
  const double P = lerp(std::max<double>(p[1], 1.5), std::max<double>(p[2], 1.5), pos);
  const double q = std::max<double>(p[3], 0.2);
  for (std::size_t m = 1; m < kBins; ++m) {
    // The teeth lie on multiples of P. With P = 4 and q = 1 the factors for harmonics 1, 2 and 4
    // are 0.58, 0.08 and 1.08. The floor at 0 keeps a negative base, which would give NaN with a
    // fractional power, away from pow.
    s[m] *= std::pow(std::max(0.5 * std::cos(kTwoPi * m / P) + 0.5, 0.0), q) + 0.08;
  }
  return s;
}

inline Bins walk(const Numbers& p, double pos) {
  Bins s(kBins);
  const std::uint32_t sd = seed(p[0]);
  const auto n = static_cast<std::size_t>(std::floor(clampd(p[1], 4, 300)));
  const double v = std::max<double>(p[3], 0.2), t0 = 4 * v * pos;
  for (std::size_t m = 1; m <= n; ++m) {
    const auto mu = static_cast<std::uint32_t>(m);
    const std::uint32_t B = sd * 0x9e3779b9u + 0x4a3314cau + (mu - 1) * 0x6be305fdu;
    const std::uint32_t Q = sd * 0x5384540fu + mu * 0x9e3779b9u;
    // Each harmonic reads its own smooth random curve, starting 3.7 further along than the
    // harmonic below it, and the position moves all of them by up to 4 * v.
    const double x = 3.7 * m + t0;
    const auto i = static_cast<std::uint32_t>(saturating_cast<std::int32_t>(std::floor(x)));
    const double f = x - std::floor(x), smooth = (3 - 2 * f) * f * f;
    // The two hashes are the curve's values at the ends of the current cell. The next cell starts
    // from the value at which this one ends, so levels do not jump when x crosses a whole number.
    const double low = hash(B + (i - 1) * 0xde500ecdu), high = hash(B + i * 0xde500ecdu);
    const double value = low + (high - low) * smooth;
    partial(s, m, value * value / std::pow(static_cast<double>(m), static_cast<double>(p[2])), kTwoPi * hash(Q));
  }
  // This is added to what the curve gave harmonic 1, so a fundamental is supplied even where the
  // curve is near zero.
  partial(s, 1, 0.5, 0.0);
  return s;
}

inline Bins band(const Numbers& p, double pos) {
  Bins s(kBins);
  const double c = lerp(std::max<double>(p[0], 1), std::max<double>(p[1], 1), pos);
  const double w = std::max<double>(p[2], 0.5);
  const std::uint32_t sd = seed(p[3]);
  for (std::size_t m = 1; m < kBins; ++m) {
    const double g = std::exp(-std::pow((m - c) / w, 2));
    // The bell falls to 1e-4 at about 3.03 widths from the centre, and harmonics from there on
    // stay exactly zero.
    if (g <= 1e-4) continue;
    const auto mu = static_cast<std::uint32_t>(m);
    // Level and phase are hashed from the harmonic and the seed, not from the position, so a
    // moving band passes over a fixed set of partials.
    const double a = g * (0.4 + 0.6 * hash(mu * 0xdaa66d2bu + sd * 0x9e3779b9u)) /
                     std::pow(static_cast<double>(m), static_cast<double>(p[4]));
    partial(s, m, a, kTwoPi * hash(mu * 0x9e3779b9u + sd * 0xd1b78b09u));
  }
  return s;
}

inline Bins vocal(const Numbers& p, double pos) {
  Bins s(kBins);
  const auto& seq = VOWEL_SEQUENCES[index(p[0]) % 10];
  const double x = clampd(pos, 0, 1) * static_cast<double>(seq.length - 1);
  // The limit makes position 1 the end of the last segment instead of the start of one past it, so
  // i + 1 stays a valid index; a sequence needs at least two vowels. With five vowels, position
  // 0.6 gives x = 2.4, the third segment at f = 0.4 and a smoothed weight of 0.352.
  const auto i = std::min(static_cast<std::size_t>(std::floor(x)), seq.length - 2);
  const double f = x - static_cast<double>(i), smooth = (3 - 2 * f) * f * f;
  double F[3], bw[3];
  const double f0 = clampd(p[1], 40, 600), Q = clampd(p[2], 2, 30);
  for (int j = 0; j < 3; ++j) {
    F[j] = lerp(VOWEL_FORMANTS[seq.vowels[i]][j], VOWEL_FORMANTS[seq.vowels[i + 1]][j], smooth);
    bw[j] = F[j] / Q;
  }
  for (std::size_t m = 1; m < kBins; ++m) {
    const double h = f0 * m;
    // Frequencies rise with m, so the first one above the limit ends the loop. At the lowest pitch
    // of 40 Hz that leaves 300 harmonics.
    if (h > 12000) break;
    // Three resonance peaks weighted 1, 0.6 and 0.35. A harmonic one bandwidth away from a centre
    // gets half of that peak, and a higher Q narrows all three.
    const double a = (1 / (1 + std::pow((h - F[0]) / bw[0], 2)) + 0.6 / (1 + std::pow((h - F[1]) / bw[1], 2)) +
                      0.35 / (1 + std::pow((h - F[2]) / bw[2], 2))) /
                     std::pow(static_cast<double>(m), static_cast<double>(p[3]));
    partial(s, m, a, kTwoPi * p[4] * hash(static_cast<std::uint32_t>(m) * 0xdaa66d2bu + 11u * 0x9e3779b9u));
  }
  return s;
}

inline Bins metal(const Numbers& p, double pos) {
  Bins s(kBins);
  partial(s, 1, 0.8, 0.0);
  const auto n = static_cast<std::size_t>(std::floor(clampd(p[1], 2, 60)));
  const std::uint32_t sd = seed(p[0]);
  // Scaling by 1 + p[4] lets the sweep finish: at position 1 the gain below is 1 for each partial,
  // whatever its place in the list.
  const double bright = pos * (1 + p[4]);
  for (std::size_t i = 0; i < n; ++i) {
    const auto iu = static_cast<std::uint32_t>(i);
    // The harmonic is picked in 32-bit arithmetic, as the renderer does, so that a pick
    // near a half never lands on the neighbouring harmonic.
    const float lowest = std::max(p[2], 1.0f);
    const float highest = std::min(std::max(p[3], p[2] + 2.0f), 900.0f);
    // The pick is even on a logarithmic scale: between 2 and 32 a hash of 0.5 gives 8, not 17. Two
    // picks may meet on one harmonic, and partial then sums them.
    const std::uint64_t h = index(std::round(lowest * std::pow(highest / lowest, hash_unit(sd * 0xf66349abu + iu * 0xc17c334du))));
    if (h == 0 || h >= kBins) continue;
    const double x = static_cast<double>(i) / n;
    // Earlier partials open first. With p[4] = 1 and position 0.5, the first has gain 1 and the
    // one halfway through the list has 0.5^0.7, about 0.616.
    const double g = std::pow(clampd(bright - p[4] * x, 0, 1), 0.7);
    const double a = (0.3 + 0.7 * hash(sd * 0x9e3779b9u + iu * 0x5384540fu)) * g / (1.5 * x + 1);
    partial(s, h, a, kTwoPi * hash(0xdaa66d2bu + iu * 0xcc623af3u));
  }
  return s;
}

inline Bins organ(const Numbers& p, double pos) {
  Bins s(kBins);
  const auto& ra = ORGAN_REGISTRATIONS[std::min<std::uint64_t>(index(p[0]), 7)];
  const auto& rb = ORGAN_REGISTRATIONS[std::min<std::uint64_t>(index(p[1]), 7)];
  // Registration values are divided by 8, so a drawbar at 8 has amplitude 1. The phases step by
  // 0.4 radians per drawbar.
  for (std::size_t d = 0; d < 9; ++d) partial(s, DRAWBAR_HARMONICS[d], lerp(ra[d], rb[d], pos) / 8, 0.4 * d);
  for (std::size_t h = 20; h <= 59; h += 3) partial(s, h, 0.03 * p[2], static_cast<double>(h));
  return s;
}

inline Bins fm(const Numbers& p, double pos) {
  // The sign of p[2] chooses what the position sweeps: positive sweeps the main index, negative
  // holds it at -p[2] and sweeps the inner one. With p[2] = -2, p[4] = 3 and position 0.5, i1 is 2
  // and i2 is 1.5.
  const double i1 = p[2] < 0 ? -p[2] : p[2] * pos;
  const double i2 = p[2] < 0 ? p[4] * pos : p[4];
  const double f = p[5] * pos;
  std::vector<double> y(16384);
  double y1 = 0, y2 = 0;
  // With feedback the cycle depends on the samples before it. y1 and y2 carry over from one pass
  // to the next, so the last of three passes starts from the state at a cycle's end and not from
  // silence.
  for (int pass = 0; pass < (f > 0 ? 3 : 1); ++pass) {
    for (std::size_t n = 0; n < y.size(); ++n) {
      const double th = kTwoPi * static_cast<double>(n) / 16384;
      const double mod = p[3] > 0 ? i1 * std::sin(p[1] * th + i2 * std::sin(p[3] * th)) : i1 * std::sin(p[1] * th);
      const double v = std::sin(p[0] * th + mod + f / 2 * (y1 + y2));
      y2 = y1;
      y1 = v;
      y[n] = v;
    }
  }
  return cycle_bins([&](double, std::size_t n) { return y[n]; });
}

inline Bins pd(const Numbers& p, double pos) {
  const double a = pos * clampd(p[1], 0, 1);
  const std::uint64_t v = index(p[0]);
  return cycle_bins([&](double t, std::size_t) {
    if (v == 1) return std::pow(1 - t, 2 * a + 1) * std::sin((std::max<double>(p[2], 1) * a + 1) * kTwoPi * t) +
                       (1 - a) * 0.3 * std::sin(kTwoPi * t);
    if (v == 2) {
      // Each half of the cycle is bent at its own knee, which moves from 0.5 down to 0.04 and so
      // never makes the division by k fail.
      const double k = 0.5 - 0.46 * a, u = 2 * t, fr = u - std::trunc(u);
      const double w = fr < k ? 0.5 * fr / k : 0.5 + 0.5 * (fr - k) / (1 - k);
      return std::cos(std::numbers::pi * (std::floor(u) + w));
    }
    // The first half of the cosine is squeezed into the share k of the cycle, from 0.5 at a = 0,
    // which leaves it unbent, down to 0.02 at a = 1.
    const double k = 0.5 - 0.48 * a;
    const double w = t < k ? 0.5 * t / k : 0.5 + 0.5 * (t - k) / (1 - k);
    return -std::cos(kTwoPi * w);
  });
}

// The basic cycles by the sync numbering (0 saw, 1 square, 2 sine, 3 triangle).
inline double sync_wave(std::uint64_t shape, double ph) {
  switch (shape) {
    case 1: return ph < 0.5 ? 1.0 : -1.0;
    case 2: return std::sin(kTwoPi * ph);
    case 3: return 1 - 4 * std::abs(ph - 0.5);
    default: return 1 - 2 * ph;
  }
}

inline Bins sync(const Numbers& p, double pos) {
  const double r = lerp(std::max<double>(p[1], 1), std::max<double>(p[2], 1), pos);
  const double soft = clampd(p[3], 0, 1);
  return cycle_bins([&](double t, std::size_t) {
    const double rt = r * t;
    // The cycle ends wherever the faster wave happens to be when r is not whole. The ramp e brings
    // the last 1/24 of the cycle down to zero, and soft blends it towards a full raised-cosine
    // window.
    const double e = std::min((1 - t) * 24, 1.0), h = 0.5 - 0.5 * std::cos(kTwoPi * t);
    return (e + (h - e) * soft) * sync_wave(index(p[0]), rt - std::trunc(rt));
  });
}

inline Bins fold(const Numbers& p, double pos) {
  const double g = std::max(lerp(p[1], p[2], pos), 0.05), o = p[3] * pos;
  const std::uint64_t shape = index(p[0]), folder = index(p[4]);
  return cycle_bins([&](double t, std::size_t) {
    const double w = shape == 1 ? 1 - 4 * std::abs(t - 0.5) : shape == 2 ? 1 - 2 * t : std::sin(kTwoPi * t);
    const double x = w * g + o;
    if (folder == 1) return std::sin(x * std::numbers::pi / 2);
    if (folder == 2) return std::tanh(x);
    if (folder == 3) {
      // Folder 3 wraps instead of reflecting: x = 1.2 comes out as -0.8. fmod keeps the sign of
      // its argument, so negative results are moved up by one period.
      double u = std::fmod(x / 2 + 0.5, 1.0);
      if (u < 0) u += 1;
      return 2 * u - 1;
    }
    // The default folder reflects at -1 and 1: x = 1.5 gives 0.5 and x = -1.5 gives -0.5.
    double v = std::fmod(x + 1, 4.0);
    if (v < 0) v += 4;
    return v < 2 ? v - 1 : 3 - v;
  });
}

inline Bins crush(const Numbers& p, double pos) {
  // L is the number of levels on each side of zero: 3 bits give 4, so values are rounded to
  // quarters.
  const double bits = clampd(lerp(p[1], p[2], pos), 1, 12), L = std::exp2(bits) / 2;
  // The step count as the renderer holds it (a 32-bit float): a step edge that falls on a
  // sample must fall on the same one.
  const double S = std::max(p[3] + static_cast<float>(pos) * (p[4] - p[3]), 2.0f);
  const std::uint64_t shape = index(p[0]);
  return cycle_bins([&](double t, std::size_t) {
    // Samples are held at the middle of their step: with S = 4, t = 0.3 falls in step 1 and reads
    // phase 0.375.
    const double g = std::floor(t * S) / S + 0.5 / S;
    const double w = shape == 0 ? 1 - 2 * g : shape == 1 ? (g < 0.5 ? 1.0 : -1.0)
                   : shape == 2 ? 1 - 4 * std::abs(g - 0.5) : std::sin(kTwoPi * g);
    return std::round(w * L) / L;
  });
}

inline Bins chip(const Numbers& p, double pos) {
  const std::uint64_t v = index(p[0]);
  auto frac = [](double x) { return x - std::trunc(x); };
  if (v == 3) {
    const std::uint32_t d = saturating_cast<std::uint32_t>(5 * static_cast<float>(pos)) + 3;
    // The pattern length stops at 64 steps because the cycle has only 64 slots of 256 samples,
    // while the seed goes on changing with d: at position 1 d is 8, the length 64.
    const std::uint32_t P = 1u << std::min<std::uint32_t>(d, 6);
    return cycle_bins([&](double, std::size_t n) {
      const std::uint32_t e = static_cast<std::uint32_t>(n / 256) & (P - 1);
      std::uint32_t s = 0xace1u + 977u * d;
      // The register is run from its seed for each sample, so the sample function needs no state
      // and does not depend on the order of calls.
      for (std::uint32_t k = 0; k < e; ++k) s = (s >> 1) ^ ((s & 1u) ? 0xb400u : 0u);
      return (s & 2u) ? 0.8 : -0.8;
    });
  }
  return cycle_bins([&](double t, std::size_t) {
    if (v == 1) {
      // The triangle's levels get coarser, from S = 16 with rounding to eighths down to S = 4 with
      // rounding to halves. The quarter-cycle offset below makes it start at zero.
      const double S = std::round(16 - 12 * pos);
      const double tri = 1 - 4 * std::abs(frac(t + 0.25) - 0.5);
      return std::round(tri * S / 2) / (S / 2);
    }
    if (v == 2) {
      const double h = pos;
      // A square gives way to one an octave up whose duty narrows to a quarter; a third square,
      // two octaves up, joins only after the middle of the sweep.
      return (frac(t) < 0.5 ? 1.0 : -1.0) * (1 - 0.6 * h) + (frac(2 * t) < 0.5 - 0.25 * h ? 0.6 : -0.6) * h +
             (frac(4 * t) < 0.5 ? 0.25 : -0.25) * std::max(h - 0.5, 0.0);
    }
    if (v == 4) {
      const double L = 4 - 2 * pos;
      return std::round((1 - 2 * t) * L) / L;
    }
    constexpr double D[] = {0.5, 0.25, 0.125, 0.0625};
    const double x = 3 * pos;
    const auto j = std::min<std::size_t>(static_cast<std::size_t>(std::floor(x)), 2);
    // The cube holds each duty for most of its third and then moves quickly to the next. At
    // position 0.5, j is 1 and the duty is 0.234, still close to 0.25. Limiting j to 2 lets
    // position 1 reach the last entry.
    const double duty = D[j] + (D[j + 1] - D[j]) * std::pow(x - j, 3);
    return t < duty ? 1.0 : -1.0;
  });
}

inline Bins growl(const Numbers& p, double w) {
  const std::uint64_t v = index(p[0]) % 8;
  const double pi = std::numbers::pi;
  // A and B give the centres, in harmonics, of the two resonance peaks for each of the eight
  // variants; both move with the position.
  const double A[] = {3 + 22 * w, 4 + 10 * std::sin(pi * w), 6 + 18 * w * w, 2 + 6 * w,
                      5 + 3 * std::sin(4 * pi * w), 3 + 30 * w, 12 - 9 * w, 2.5 + 14 * std::pow(std::sin(pi * w), 2)};
  const double B[] = {28 - 20 * w, 14 + 30 * w, 9 + 4 * std::sin(2 * pi * w), 40 - 30 * std::sqrt(w),
                      20 + 18 * std::cos(2 * pi * w), 3.5 + 31 * w, 16 + 26 * w, 6 + 30 * (1 - w)};
  Bins s(kBins);
  for (std::size_t m = 1; m < kBins; ++m) {
    const double a = (2.2 / (1 + std::pow((m - A[v]) / (0.07 * A[v] + 0.9), 2)) + 0.2 +
                      1.7 / (1 + std::pow((m - B[v]) / (0.06 * B[v] + 1.2), 2))) / m;
    partial(s, m, a, 0.0);
  }
  const double drive = 1 + (w + 0.4) * p[1], offset = 0.15 * p[1];
  std::vector<std::complex<double>> z(2048);
  for (std::size_t k = 1; k < 1024; ++k) {
    // Mirrored conjugate bins make the inverse transform real, and the half on each side restores
    // the amplitude that partial assigned.
    z[k] = 0.5 * s[k];
    z[2048 - k] = 0.5 * std::conj(s[k]);
  }
  fft(z, +1);
  // The small starting peak keeps the division below finite for a silent cycle.
  double peak = 1e-9;
  for (const auto& c : z) peak = std::max(peak, std::abs(c.real()));
  for (auto& c : z) {
    // The cycle is scaled to a peak of 1 before the drive, so the depth of folding depends on p[1]
    // and the position, not on how loud the resonances are.
    double u = std::fmod(c.real() / peak * drive + offset + 1, 4.0);
    if (u < 0) u += 4;
    c = u < 2 ? u - 1 : 3 - u;
  }
  fft(z, -1);
  Bins out(kBins);
  // The 1024 is half of the 2048 samples, which returns to the common amplitude scale. Harmonics
  // from 700 up are dropped, and the fundamental is added afterwards so that it is not folded.
  for (std::size_t k = 1; k < 700; ++k) out[k] = z[k] / 1024.0;
  partial(out, 1, p[2], 0.0);
  return out;
}

inline Bins render(std::string_view kind, const Numbers& p, double pos) {
  if (kind == "additive") return additive(p, pos);
  if (kind == "morph") return morph(p, pos);
  if (kind == "comb") return comb(p, pos);
  if (kind == "walk") return walk(p, pos);
  if (kind == "band") return band(p, pos);
  if (kind == "vocal") return vocal(p, pos);
  if (kind == "metal") return metal(p, pos);
  if (kind == "organ") return organ(p, pos);
  if (kind == "fm") return fm(p, pos);
  if (kind == "pd") return pd(p, pos);
  if (kind == "sync") return sync(p, pos);
  if (kind == "fold") return fold(p, pos);
  if (kind == "crush") return crush(p, pos);
  if (kind == "chip") return chip(p, pos);
  if (kind == "growl") return growl(p, pos);
  // An unknown kind gives an all-zero spectrum and no error.
  return Bins(kBins);
}

// Two operators without feedback by the Bessel expansion: sum over n of J_n(I) sin((c + n m) theta).
inline Bins fm_bessel(double carrier, double ratio, double index) {
  Bins s(kBins);
  // Bessel terms die off quickly once the order passes the index, so 40 orders beyond it are
  // enough for the sum.
  const int reach = static_cast<int>(index) + 40;
  for (int n = -reach; n <= reach; ++n) {
    // The library function takes orders from 0 up, so negative ones use J_-n = (-1)^n * J_n.
    const double j = n < 0 ? ((-n) % 2 ? -1.0 : 1.0) * std::cyl_bessel_j(-n, index) : std::cyl_bessel_j(n, index);
    const double k = carrier + n * ratio;
    if (k == 0 || std::abs(k) >= kBins) continue;
    // sin(-x) = -sin(x): a negative harmonic folds over with its sign flipped.
    partial(s, static_cast<std::size_t>(std::abs(k)), k > 0 ? j : -j, 0.0);
  }
  return s;
}

}  // namespace brovane::zarv::recipe_reference
