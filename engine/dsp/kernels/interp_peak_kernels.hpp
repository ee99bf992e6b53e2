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

#include "engine/dsp/simd/f32x4.hpp"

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

// The peak over every phase for windows starting at x (one lane per window start).
// V is float or simd::f32x4; `load` reads one V at an offset.
template <typename V, std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored,
          typename Load, typename Abs, typename Max>
[[gnu::always_inline]] inline V mirror_peak(const MirrorPhaseTaps<kHalf, kPairs, kSelfMirrored>& t,
                                            Load load, Abs vabs_, Max vmax_, V zero) {
  std::array<V, kHalf> s{};
  std::array<V, kHalf> d{};
  for (std::size_t j = 0; j < kHalf; ++j) {
    const V a = load(j);
    const V b = load(2 * kHalf - 1 - j);
    s[j] = a + b;
    d[j] = a - b;
  }
  V peak = zero;
  for (std::size_t q = 0; q < kPairs; ++q) {
    V e = s[0] * t.even[q][0];
    V o = d[0] * t.odd[q][0];
    for (std::size_t j = 1; j < kHalf; ++j) {
      e = e + s[j] * t.even[q][j];
      o = o + d[j] * t.odd[q][j];
    }
    peak = vmax_(vabs_(e) + vabs_(o), peak);
  }
  for (std::size_t q = 0; q < kSelfMirrored; ++q) {
    V e = s[0] * t.self[q][0];
    for (std::size_t j = 1; j < kHalf; ++j) e = e + s[j] * t.self[q][j];
    peak = vmax_(vabs_(e), peak);
  }
  return peak;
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
  for (std::size_t i = 0; i < n; ++i) {
    const float pl = detail::mirror_peak<float>(
        t, [&](std::size_t k) { return left[i + k]; }, detail::abs_scalar, smax, 0.0f);
    const float pr = detail::mirror_peak<float>(
        t, [&](std::size_t k) { return right[i + k]; }, detail::abs_scalar, smax, 0.0f);
    out[i] = smax(pr, pl);
  }
}

// The same, four windows at a time; bit for bit the scalar twin.
template <std::size_t kHalf, std::size_t kPairs, std::size_t kSelfMirrored>
void stereo_interp_peak_block(const MirrorPhaseTaps<kHalf, kPairs, kSelfMirrored>& t,
                              const float* left, const float* right, float* out, std::size_t n) {
  using simd::f32x4;
  const f32x4 zero = simd::splat(0.0f);
  auto vabs_ = [](f32x4 x) { return simd::vabs(x); };
  auto vmax_ = [](f32x4 a, f32x4 b) { return simd::vmax(a, b); };
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const f32x4 pl = detail::mirror_peak<f32x4>(
        t, [&](std::size_t k) { return simd::load4(left + i + k); }, vabs_, vmax_, zero);
    const f32x4 pr = detail::mirror_peak<f32x4>(
        t, [&](std::size_t k) { return simd::load4(right + i + k); }, vabs_, vmax_, zero);
    simd::store4(out + i, vmax_(pr, pl));
  }
  stereo_interp_peak_block_scalar(t, left + i, right + i, out + i, n - i);
}

}  // namespace brovane::kernels
