#pragma once
// Largest magnitude of points interpolated between samples (true-peak detection), for
// both channels of a run at once.
//
// The interpolation phases come in mirror pairs (one phase's taps are the other's
// reversed) and self-mirrored phases. With the window x[0 .. 2H) folded into
// s_j = x_j + x_(2H-1-j) and d_j = x_j - x_(2H-1-j), a pair with taps h gives
// E = sum e_j s_j and O = sum o_j d_j, e_j = (h_j + h_(2H-1-j)) / 2 and
// o_j = (h_j - h_(2H-1-j)) / 2; its two points are E + O and E - O, whose larger
// magnitude is |E| + |O|. A self-mirrored phase is sum e_j s_j. Half the
// multiplications of the direct form, and the pair needs no second sum.
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::kernels {

template <std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored>
struct MirrorPhaseTaps {
  static constexpr std::size_t kWindow = 2 * kHalf;
  std::array<std::array<float, kHalf>, kPairs> even{};
  std::array<std::array<float, kHalf>, kPairs> odd{};
  std::array<std::array<float, kHalf>, kSelfMirrored> self{};
};

// The folded taps of full phases: `pair_phases` holds one phase of each mirror pair,
// `self_phases` the self-mirrored ones (only their first halves are read).
template <std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored>
constexpr MirrorPhaseTaps<kHalf, kPairs, kSelfMirrored> fold_mirror_phases(
    const std::array<std::array<double, 2 * kHalf>, kPairs>& pair_phases,
    const std::array<std::array<double, 2 * kHalf>, kSelfMirrored>& self_phases) {
  MirrorPhaseTaps<kHalf, kPairs, kSelfMirrored> t{};
  for (std::size_t q = 0; q < kPairs; ++q) {
    for (std::size_t j = 0; j < kHalf; ++j) {
      const double a = pair_phases[q][j];
      const double b = pair_phases[q][2 * kHalf - 1 - j];
      t.even[q][j] = static_cast<float>((a + b) / 2.0);
      t.odd[q][j] = static_cast<float>((a - b) / 2.0);
    }
  }
  for (std::size_t q = 0; q < kSelfMirrored; ++q) {
    for (std::size_t j = 0; j < kHalf; ++j) t.self[q][j] = static_cast<float>(self_phases[q][j]);
  }
  return t;
}

namespace detail {

// The peak over every phase of the window whose sample j `load(j)` gives (V is float, or
// simd::f32x4 or f32x8 for four or eight windows at once). The folded sums run over j in order, so both
// forms round alike. `tap(row, j)` gives a tap as a V.
template <typename V, std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored,
          typename Load, typename Tap, typename Abs, typename Max>
[[gnu::always_inline]] inline V mirror_peak(Load load, Tap tap, Abs vabs_, Max vmax_, V zero) {
  std::array<V, kPairs> e{};
  std::array<V, kPairs> o{};
  std::array<V, kSelfMirrored> m{};
  for (std::size_t j = 0; j < kHalf; ++j) {
    const V a = load(j);
    const V b = load(2 * kHalf - 1 - j);
    const V s = a + b;
    const V d = a - b;
    for (std::size_t q = 0; q < kPairs; ++q) {
      e[q] = j == 0 ? s * tap(q, j) : e[q] + s * tap(q, j);
      o[q] = j == 0 ? d * tap(kPairs + q, j) : o[q] + d * tap(kPairs + q, j);
    }
    for (std::size_t q = 0; q < kSelfMirrored; ++q) {
      m[q] = j == 0 ? s * tap(2 * kPairs + q, j) : m[q] + s * tap(2 * kPairs + q, j);
    }
  }
  V peak = zero;
  for (std::size_t q = 0; q < kPairs; ++q) peak = vmax_(vabs_(e[q]) + vabs_(o[q]), peak);
  for (std::size_t q = 0; q < kSelfMirrored; ++q) peak = vmax_(vabs_(m[q]), peak);
  return peak;
}

// Row r of the taps: the even halves, then the odd halves, then the self-mirrored phases.
template <std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored>
inline float tap_row(const MirrorPhaseTaps<kHalf, kPairs, kSelfMirrored>& t, std::size_t r,
                     std::size_t j) {
  if (r < kPairs) return t.even[r][j];
  if (r < 2 * kPairs) return t.odd[r - kPairs][j];
  return t.self[r - 2 * kPairs][j];
}

inline float abs_scalar(float x) { return std::fabs(x); }

}  // namespace detail

// out[i] = the largest interpolated magnitude of either channel over the windows
// left[i .. i + 2H) and right[i .. i + 2H); both inputs hold n + 2H - 1 samples.
// A NaN point is never taken.
template <std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored>
void stereo_interp_peak_block_scalar(const MirrorPhaseTaps<kHalf, kPairs, kSelfMirrored>& t,
                                     const float* left, const float* right, float* out,
                                     std::size_t n) {
  auto smax = [](float a, float b) { return a > b ? a : b; };
  auto tap = [&](std::size_t r, std::size_t j) { return detail::tap_row(t, r, j); };
  for (std::size_t i = 0; i < n; ++i) {
    const float pl = detail::mirror_peak<float, kHalf, kPairs, kSelfMirrored>(
        [&](std::size_t k) { return left[i + k]; }, tap, detail::abs_scalar, smax, 0.0f);
    const float pr = detail::mirror_peak<float, kHalf, kPairs, kSelfMirrored>(
        [&](std::size_t k) { return right[i + k]; }, tap, detail::abs_scalar, smax, 0.0f);
    out[i] = smax(pr, pl);
  }
}

namespace detail {

// Windows [i, n) in groups of as many as V has lanes; returns where the groups end.
template <typename V, std::size_t kLanes, std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored,
          typename Load, typename Store, typename Splat, typename Abs, typename Max>
[[gnu::always_inline]] inline std::size_t interp_peak_groups(
    const MirrorPhaseTaps<kHalf, kPairs, kSelfMirrored>& t, const float* left, const float* right, float* out,
    std::size_t i, std::size_t n, Load load, Store store, Splat splat, Abs vabs_, Max vmax_) {
  // Every tap in all lanes, once per call.
  constexpr std::size_t kRows = 2 * kPairs + kSelfMirrored;
  std::array<std::array<V, kHalf>, kRows> taps;
  for (std::size_t r = 0; r < kRows; ++r) {
    for (std::size_t j = 0; j < kHalf; ++j) taps[r][j] = splat(tap_row(t, r, j));
  }
  auto tap = [&](std::size_t r, std::size_t j) __attribute__((always_inline)) { return taps[r][j]; };
  const V zero = splat(0.0f);
  for (; i + kLanes <= n; i += kLanes) {
    const V pl = mirror_peak<V, kHalf, kPairs, kSelfMirrored>(
        [&](std::size_t k) __attribute__((always_inline)) { return load(left + i + k); }, tap, vabs_, vmax_,
        zero);
    const V pr = mirror_peak<V, kHalf, kPairs, kSelfMirrored>(
        [&](std::size_t k) __attribute__((always_inline)) { return load(right + i + k); }, tap, vabs_, vmax_,
        zero);
    store(out + i, vmax_(pr, pl));
  }
  return i;
}

template <std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored>
[[gnu::always_inline]] inline std::size_t interp_peak_fours(
    const MirrorPhaseTaps<kHalf, kPairs, kSelfMirrored>& t, const float* left, const float* right, float* out,
    std::size_t i, std::size_t n) {
  return interp_peak_groups<simd::f32x4, 4>(
      t, left, right, out, i, n, [](const float* p) __attribute__((always_inline)) { return simd::load4(p); },
      [](float* p, simd::f32x4 v) __attribute__((always_inline)) { simd::store4(p, v); },
      [](float x) __attribute__((always_inline)) { return simd::splat(x); },
      [](simd::f32x4 x) __attribute__((always_inline)) { return simd::vabs(x); },
      [](simd::f32x4 a, simd::f32x4 b) __attribute__((always_inline)) { return simd::vmax(a, b); });
}

// Eight windows at a time (one register each), then four, then one.
template <std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored>
BROVANE_TARGET_AVX2 void stereo_interp_peak_block_avx2(const MirrorPhaseTaps<kHalf, kPairs, kSelfMirrored>& t,
                                                       const float* left, const float* right, float* out,
                                                       std::size_t n) {
  std::size_t i = interp_peak_groups<simd::f32x8, 8>(
      t, left, right, out, 0, n, [](const float* p) __attribute__((always_inline)) { return simd::load8(p); },
      [](float* p, simd::f32x8 v) __attribute__((always_inline)) { simd::store8(p, v); },
      [](float x) __attribute__((always_inline)) { return simd::splat8(x); },
      [](simd::f32x8 x) __attribute__((always_inline)) { return simd::vabs8(x); },
      [](simd::f32x8 a, simd::f32x8 b) __attribute__((always_inline)) { return simd::vmax8(a, b); });
  i = interp_peak_fours(t, left, right, out, i, n);
  stereo_interp_peak_block_scalar(t, left + i, right + i, out + i, n - i);
}

template <std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored>
void stereo_interp_peak_block_baseline(const MirrorPhaseTaps<kHalf, kPairs, kSelfMirrored>& t,
                                       const float* left, const float* right, float* out, std::size_t n) {
  const std::size_t i = interp_peak_fours(t, left, right, out, 0, n);
  stereo_interp_peak_block_scalar(t, left + i, right + i, out + i, n - i);
}

}  // namespace detail

// The same, several windows at a time on the vector path in use (eight with AVX2, else
// four); bit for bit the scalar twin.
template <std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored>
void stereo_interp_peak_block(const MirrorPhaseTaps<kHalf, kPairs, kSelfMirrored>& t, const float* left,
                              const float* right, float* out, std::size_t n) {
  if (simd_path() >= SimdPath::Avx2) {
    detail::stereo_interp_peak_block_avx2(t, left, right, out, n);
  } else {
    detail::stereo_interp_peak_block_baseline(t, left, right, out, n);
  }
}

}  // namespace brovane::kernels
