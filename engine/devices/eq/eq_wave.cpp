#include "engine/devices/eq/eq_wave.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

// Vectors wider than the baseline's registers are passed only between inlined functions
// of one path, so no call crosses a boundary compiled differently.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace brovane {
namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif
namespace avx512 {
#include "engine/devices/eq/eq_wave_steps.inl"
void run_steps(EqWave& w, const EqWaveBlock& io, std::size_t t0, std::size_t t1) {
  run<8>(w, io, t0, t1);
}
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace avx2 {
#include "engine/devices/eq/eq_wave_steps.inl"
void run_steps(EqWave& w, const EqWaveBlock& io, std::size_t t0, std::size_t t1) {
  run<4>(w, io, t0, t1);
}
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace sse2 {
#include "engine/devices/eq/eq_wave_steps.inl"
void run_steps(EqWave& w, const EqWaveBlock& io, std::size_t t0, std::size_t t1) {
  run<2>(w, io, t0, t1);
}
}  // namespace sse2

// The AVX2 steps use fused multiply-adds; a machine with AVX2 and without them takes
// the SSE2 steps.
SimdPath wave_path(SimdPath level) {
  return level == SimdPath::Avx2 && !simd_machine_has_fma() ? SimdPath::Sse2 : level;
}

// Vector g's form from the coefficients its running bands' lanes hold, and the form the
// vectors share.
void set_form(EqWave& w, std::size_t g) {
  std::uint8_t form = kEqFormBell;
  const std::size_t end = std::min(g * w.width + w.width, 2 * w.bands);
  for (std::size_t j = g * w.width; j < end; ++j) {
    if (w.m0[0][j] != 1.0) form &= ~kEqFormUnitInput;
    if (w.m2[0][j] != 0.0) form &= ~kEqFormNoLow;
  }
  w.forms[g] = form;
}
void set_shared_form(EqWave& w) {
  w.form = w.forms[0];
  for (std::size_t g = 1; g < w.lanes / w.width; ++g) {
    if (w.forms[g] != w.form) w.form = kEqFormMixed;
  }
}

void load_band(EqWave& w, std::size_t i, const EqBandState& b, bool states) {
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
    if (!states) continue;
    w.s1[k][j] = b.state_a[k].s1;
    w.s2[k][j] = b.state_a[k].s2;
    w.s1[k][j + 1] = b.state_b[k].s1;
    w.s2[k][j + 1] = b.state_b[k].s2;
  }
  if (states) w.mix[j] = w.mix[j + 1] = b.mix;
}

}  // namespace

std::size_t eq_simd_width(SimdPath level) {
  switch (wave_path(level)) {
    case SimdPath::Avx512: return 8;
    case SimdPath::Avx2: return 4;
    case SimdPath::Sse2: return 2;
    case SimdPath::Scalar: break;
  }
  return 0;
}

void eq_wave_begin(EqWave& w, EqBandState* const* bands, std::size_t count, std::size_t width) {
  w.bands = count;
  w.width = width;
  w.lanes = (2 * count + width - 1) / width * width;
  std::uint64_t most = 0;
  for (std::size_t i = 0; i < count; ++i) most = std::max(most, bands[i]->count);
  const std::size_t used = std::min<std::uint64_t>(most, kEqMaxSections);
  for (std::size_t k = 0; k < used; ++k) {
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
  w.single = true;
  for (std::size_t o = 0; o < w.lanes; o += width) {
    const std::size_t g = o / width;
    std::uint64_t here = 0;
    for (std::size_t j = o; j < o + width; ++j) {
      if (j / 2 < count) here = std::max(here, bands[j / 2]->count);
    }
    w.sections[g] = static_cast<std::uint8_t>(std::min<std::uint64_t>(here, kEqMaxSections));
    for (std::size_t k = 0; k < w.sections[g]; ++k) {
      bool plain = true;
      for (std::size_t j = o; j < o + width; ++j) plain = plain && w.live[k][j] && !w.one_pole[k][j];
      w.plain[k][g] = plain;
    }
    w.single = w.single && w.sections[g] == 1 && w.plain[0][g];
  }
  w.fading = false;
  for (std::size_t i = 0; i < count; ++i) {
    load_band(w, i, *bands[i], true);
    w.fading = w.fading || bands[i]->mix != 1.0;
  }
  for (std::size_t g = 0; g < w.lanes / width; ++g) set_form(w, g);
  set_shared_form(w);
}

void eq_wave_load(EqWave& w, std::size_t i, const EqBandState& b, bool states) {
  load_band(w, i, b, states);
  set_form(w, 2 * i / w.width);
  set_shared_form(w);
}

void eq_wave_save(const EqWave& w, std::size_t i, EqBandState& b) {
  const std::size_t j = 2 * i;
  for (std::uint64_t k = 0; k < b.count && k < kEqMaxSections; ++k) {
    b.state_a[k] = {w.s1[k][j], w.s2[k][j]};
    b.state_b[k] = {w.s1[k][j + 1], w.s2[k][j + 1]};
  }
  b.mix = w.mix[j];
}

void eq_wave_run(SimdPath level, EqWave& w, const EqWaveBlock& block, std::size_t t0, std::size_t t1) {
  switch (wave_path(level)) {
#if defined(__x86_64__) && defined(__GNUC__)
    case SimdPath::Avx512: avx512::run_steps(w, block, t0, t1); return;
    case SimdPath::Avx2: avx2::run_steps(w, block, t0, t1); return;
#endif
    default: sse2::run_steps(w, block, t0, t1); return;
  }
}

}  // namespace brovane
