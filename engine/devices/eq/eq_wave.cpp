#include "engine/devices/eq/eq_wave.hpp"

#include <algorithm>
#include <cstring>

// Vectors wider than the baseline's registers are passed only between inlined functions
// of one path, so no call crosses a boundary compiled differently.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace brovane {
namespace {

EqSimd detect() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return EqSimd::Avx512;
  if (__builtin_cpu_supports("avx2")) return EqSimd::Avx2;
  return EqSimd::Sse2;
#else
  return EqSimd::Scalar;
#endif
}

const EqSimd g_supported = detect();
EqSimd g_in_use = g_supported;

using f64x2 = double __attribute__((vector_size(16)));
using f64x4 = double __attribute__((vector_size(32)));
using f64x8 = double __attribute__((vector_size(64)));
using i64x2 = std::int64_t __attribute__((vector_size(16)));
using i64x4 = std::int64_t __attribute__((vector_size(32)));
using i64x8 = std::int64_t __attribute__((vector_size(64)));

template <int W>
struct Vec;
template <>
struct Vec<2> {
  using F = f64x2;
  using I = i64x2;
};
template <>
struct Vec<4> {
  using F = f64x4;
  using I = i64x4;
};
template <>
struct Vec<8> {
  using F = f64x8;
  using I = i64x8;
};

template <class V, class T>
[[gnu::always_inline]] inline V vload(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V, class T>
[[gnu::always_inline]] inline void vstore(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// The last two lanes of a, then all but the last two of b.
template <int W>
[[gnu::always_inline]] inline typename Vec<W>::F shift_in(const typename Vec<W>::F& a,
                                                        const typename Vec<W>::F& b) {
  using I = typename Vec<W>::I;
  if constexpr (W == 2) {
    return a;
  } else if constexpr (W == 4) {
    return __builtin_shuffle(a, b, I{2, 3, 4, 5});
  } else {
    return __builtin_shuffle(a, b, I{6, 7, 8, 9, 10, 11, 12, 13});
  }
}

// One step over every vector, highest first so that each reads its neighbour's output of
// the step before. Masked: only lanes whose frame is in the block move.
template <int W, bool Masked>
[[gnu::always_inline]] inline void step(EqWave& w, double in_l, double in_r, std::int64_t t,
                                        std::int64_t total, double fade_step) {
  using F = typename Vec<W>::F;
  using I = typename Vec<W>::I;
  const F one = F{} + 1.0, two = F{} + 2.0;
  F in{};
  in[W - 2] = in_l;
  in[W - 1] = in_r;
  for (std::size_t o = w.lanes; o > 0;) {
    o -= W;
    const F prev = o == 0 ? in : vload<F>(w.out + o - W);
    const F x = shift_in<W>(prev, vload<F>(w.out + o));
    I act{};
    if constexpr (Masked) {
      const I band = vload<I>(w.band_of_lane + o);
      act = (band <= t) & (band > t - total);
    }
    F y = x;
    const std::size_t g = o / W;
    for (std::size_t k = 0; k < w.sections[g]; ++k) {
      const F s1 = vload<F>(w.s1[k] + o), s2 = vload<F>(w.s2[k] + o);
      const F a1 = vload<F>(w.a1[k] + o), a2 = vload<F>(w.a2[k] + o), a3 = vload<F>(w.a3[k] + o);
      const F m0 = vload<F>(w.m0[k] + o), m1 = vload<F>(w.m1[k] + o), m2 = vload<F>(w.m2[k] + o);
      const F tt = y - s2;
      const F band = a1 * s1 + a2 * tt;
      const F low = s2 + a2 * s1 + a3 * tt;
      F n1 = two * band - s1;
      F n2 = two * low - s2;
      F ny = m0 * y + m1 * band + m2 * low;
      if (!w.plain[k][g]) {
        const I pole = vload<I>(w.one_pole[k] + o), live = vload<I>(w.live[k] + o);
        const F v = (y - s1) * vload<F>(w.k1[k] + o);
        const F lo = s1 + v;
        n1 = pole ? lo + v : n1;
        n2 = pole ? s2 : n2;
        ny = pole ? m0 * (y - lo) + m2 * lo : ny;
        n1 = live ? n1 : s1;
        n2 = live ? n2 : s2;
        ny = live ? ny : y;
      }
      if constexpr (Masked) {
        n1 = act ? n1 : s1;
        n2 = act ? n2 : s2;
      }
      vstore(w.s1[k] + o, n1);
      vstore(w.s2[k] + o, n2);
      y = ny;
    }
    const F mix = vload<F>(w.mix + o);
    F m = mix + fade_step;
    m = m < one ? m : one;
    if constexpr (Masked) m = act ? m : mix;
    vstore(w.mix + o, m);
    F out = x + (y - x) * m;
    if constexpr (Masked) out = act ? out : F{};
    vstore(w.out + o, out);
  }
}

template <int W>
[[gnu::always_inline]] inline void step_any(EqWave& w, double in_l, double in_r,
                                            std::int64_t t, std::int64_t total,
                                            double fade_step) {
  const auto bands = static_cast<std::int64_t>(w.bands);
  if (t >= bands - 1 && t < total) {
    step<W, false>(w, in_l, in_r, t, total, fade_step);
  } else {
    step<W, true>(w, in_l, in_r, t, total, fade_step);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx512f"))) void step_avx512(EqWave& w, double in_l, double in_r,
                                                    std::int64_t t, std::int64_t total,
                                                    double fade_step) {
  step_any<8>(w, in_l, in_r, t, total, fade_step);
}
__attribute__((target("avx2"))) void step_avx2(EqWave& w, double in_l, double in_r,
                                               std::int64_t t, std::int64_t total,
                                               double fade_step) {
  step_any<4>(w, in_l, in_r, t, total, fade_step);
}
#endif
void step_sse2(EqWave& w, double in_l, double in_r, std::int64_t t, std::int64_t total,
               double fade_step) {
  step_any<2>(w, in_l, in_r, t, total, fade_step);
}

}  // namespace

EqSimd eq_simd_supported() { return g_supported; }
EqSimd eq_simd_in_use() { return g_in_use; }
void eq_use_simd(EqSimd level) { g_in_use = std::min(level, g_supported); }

std::size_t eq_simd_width(EqSimd level) {
  switch (level) {
    case EqSimd::Avx512: return 8;
    case EqSimd::Avx2: return 4;
    case EqSimd::Sse2: return 2;
    case EqSimd::Scalar: break;
  }
  return 0;
}

void eq_wave_begin(EqWave& w, EqBandState* const* bands, std::size_t count, std::size_t width) {
  w.bands = count;
  w.width = width;
  w.lanes = (2 * count + width - 1) / width * width;
  for (std::size_t k = 0; k < kEqMaxSections; ++k) {
    for (std::size_t j = 0; j < w.lanes; ++j) {
      const std::size_t i = j / 2;
      const bool live = i < count && k < bands[i]->count;
      w.live[k][j] = live ? -1 : 0;
      w.one_pole[k][j] = live && bands[i]->sections[k].one_pole ? -1 : 0;
      if (!live) {
        w.s1[k][j] = w.s2[k][j] = 0.0;
        w.a1[k][j] = w.a2[k][j] = w.a3[k][j] = 0.0;
        w.m0[k][j] = w.m1[k][j] = w.m2[k][j] = w.k1[k][j] = 0.0;
      }
    }
  }
  for (std::size_t j = 0; j < w.lanes; ++j) {
    w.band_of_lane[j] = static_cast<std::int64_t>(j / 2);
    w.out[j] = 0.0;
    w.mix[j] = 0.0;
  }
  for (std::size_t o = 0; o < w.lanes; o += width) {
    const std::size_t g = o / width;
    std::uint64_t most = 0;
    for (std::size_t j = o; j < o + width; ++j) {
      if (j / 2 < count) most = std::max(most, bands[j / 2]->count);
    }
    w.sections[g] = static_cast<std::uint8_t>(std::min<std::uint64_t>(most, kEqMaxSections));
    for (std::size_t k = 0; k < kEqMaxSections; ++k) {
      bool plain = true;
      for (std::size_t j = o; j < o + width; ++j) plain = plain && w.live[k][j] && !w.one_pole[k][j];
      w.plain[k][g] = plain;
    }
  }
  for (std::size_t i = 0; i < count; ++i) eq_wave_load(w, i, *bands[i]);
}

void eq_wave_load(EqWave& w, std::size_t i, const EqBandState& b) {
  const std::size_t j = 2 * i;
  for (std::uint64_t k = 0; k < b.count && k < kEqMaxSections; ++k) {
    const SvfSection& s = b.sections[k];
    w.a1[k][j] = w.a1[k][j + 1] = s.a1;
    w.a2[k][j] = w.a2[k][j + 1] = s.a2;
    w.a3[k][j] = w.a3[k][j + 1] = s.a3;
    w.m0[k][j] = w.m0[k][j + 1] = s.m0;
    w.m1[k][j] = w.m1[k][j + 1] = s.m1;
    w.m2[k][j] = w.m2[k][j + 1] = s.m2;
    w.k1[k][j] = w.k1[k][j + 1] = s.k;
    w.s1[k][j] = b.state_a[k].s1;
    w.s2[k][j] = b.state_a[k].s2;
    w.s1[k][j + 1] = b.state_b[k].s1;
    w.s2[k][j + 1] = b.state_b[k].s2;
  }
  w.mix[j] = w.mix[j + 1] = b.mix;
}

void eq_wave_save(const EqWave& w, std::size_t i, EqBandState& b) {
  const std::size_t j = 2 * i;
  for (std::uint64_t k = 0; k < b.count && k < kEqMaxSections; ++k) {
    b.state_a[k] = {w.s1[k][j], w.s2[k][j]};
    b.state_b[k] = {w.s1[k][j + 1], w.s2[k][j + 1]};
  }
  b.mix = w.mix[j];
}

void eq_wave_step(EqSimd level, EqWave& w, double in_l, double in_r, std::int64_t t,
                  std::int64_t total, double fade_step) {
  switch (level) {
#if defined(__x86_64__) && defined(__GNUC__)
    case EqSimd::Avx512: step_avx512(w, in_l, in_r, t, total, fade_step); return;
    case EqSimd::Avx2: step_avx2(w, in_l, in_r, t, total, fade_step); return;
#endif
    default: step_sse2(w, in_l, in_r, t, total, fade_step); return;
  }
}

}  // namespace brovane
