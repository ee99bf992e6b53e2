/*
 * Packs equalizer bands into the lanes of an EqWave and runs them with the vector steps of a
 * chosen path. eq_wave_begin lays out the lanes and loads coefficients and states, eq_wave_run
 * advances from t0 to t1, and eq_wave_save puts states and mix back into a band record.
 * eq_wave_load replaces a band's coefficients, and eq_wave_resume reuses a layout that still
 * holds. The width given to eq_wave_begin has to fit the path given to eq_wave_run, whose steps
 * are built for 8, 4 or 2 lanes.
 */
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
// The steps are included once per path, inside its own namespace and target region, so each path
// gets its own instantiation. The signature has no vector types, so baseline code can call it.
void run_steps(EqWave& w, const EqWaveBlock& io, std::size_t t0, std::size_t t1) {
  run<8>(w, io, t0, t1);
}
void write(const double* wet_l, const double* wet_r, double g, float* l, float* r, std::size_t n) {
  write_scaled<8>(wet_l, wet_r, g, l, r, n);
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
void write(const double* wet_l, const double* wet_r, double g, float* l, float* r, std::size_t n) {
  write_scaled<4>(wet_l, wet_r, g, l, r, n);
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
void write(const double* wet_l, const double* wet_r, double g, float* l, float* r, std::size_t n) {
  write_scaled<2>(wet_l, wet_r, g, l, r, n);
}
}  // namespace sse2

// The AVX2 steps use fused multiply-adds; a machine with AVX2 and without them takes
// the SSE2 steps.
SimdPath wave_path(SimdPath level) {
  // Scalar passes through: eq_simd_width reports 0 for it, while eq_wave_run and eq_wave_write
  // send it to the SSE2 steps.
  return level == SimdPath::Avx2 && !simd_machine_has_fma() ? SimdPath::Sse2 : level;
}

// Vector g's form: the bits its running bands share (a band's both lanes hold the same
// coefficients), and the form the vectors share.
void set_form(EqWave& w, std::size_t g) {
  const std::size_t per = w.width / 2;
  const std::size_t end = std::min(g * per + per, w.bands);
  std::uint8_t form = kEqFormBell;
  for (std::size_t i = g * per; i < end; ++i) form &= w.band_forms[i];
  w.forms[g] = form;
}
void set_shared_form(EqWave& w) {
  const std::size_t vectors = w.lanes / w.width;
  std::uint8_t same = kEqFormBell, any = 0;
  for (std::size_t g = 0; g < vectors; ++g) {
    same &= w.forms[g];
    any |= w.forms[g];
  }
  // The AND and the OR of the forms agree only when the vectors share one form.
  w.form = same == any ? same : kEqFormMixed;
}

// Band i takes lanes 2i and 2i + 1, the first with state_a and the second with state_b. With
// states false, the running states and mix are kept. The live, one_pole, plain and sections
// entries are not updated here, so a band whose section count or pole kind changed needs
// eq_wave_begin.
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
  const SvfSection& s = b.sections[0];
  w.band_forms[i] = static_cast<std::uint8_t>((s.m0 == 1.0 ? kEqFormUnitInput : 0) |
                                              (s.m2 == 0.0 ? kEqFormNoLow : 0));
}

// Clears lanes [from, to) of section k: no coefficients, no states.
void clear_lanes(EqWave& w, std::size_t k, std::size_t from, std::size_t to) {
  for (std::size_t j = from; j < to; ++j) {
    w.live[k][j] = w.one_pole[k][j] = 0;
    w.s1[k][j] = w.s2[k][j] = 0.0;
    w.a1[k][j] = w.a2[k][j] = w.a3[k][j] = 0.0;
    w.m0[k][j] = w.m1[k][j] = w.m2[k][j] = w.k1[k][j] = 0.0;
  }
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
  // Rounds up to whole vectors: 3 bands at width 4 need 6 lanes and get 8. The width must not be
  // 0, and count must not exceed kEqBandCount, the size of counts.
  w.lanes = (2 * count + width - 1) / width * width;
  std::uint64_t counts[kEqBandCount];
  std::uint64_t most = 0;
  for (std::size_t i = 0; i < count; ++i) {
    counts[i] = std::min<std::uint64_t>(bands[i]->count, kEqMaxSections);
    most = std::max(most, counts[i]);
  }
  for (std::size_t k = 0; k < most; ++k) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t j = 2 * i;
      // A band shorter than the longest one gets zeroed lanes here, so nothing from an earlier
      // layout stays in them.
      if (k >= counts[i]) {
        clear_lanes(w, k, j, j + 2);
        continue;
      }
      w.live[k][j] = w.live[k][j + 1] = -1;
      w.one_pole[k][j] = w.one_pole[k][j + 1] = bands[i]->sections[k].one_pole ? -1 : 0;
    }
    clear_lanes(w, k, 2 * count, w.lanes);
  }
  for (std::size_t j = 2 * count; j < w.lanes; ++j) w.out[j] = w.mix[j] = 0.0;
  // A vector's section k is plain when each of its lanes holds a band with a two-pole
  // section k.
  const std::size_t per = width / 2;
  w.single = true;
  for (std::size_t g = 0; g < w.lanes / width; ++g) {
    const std::size_t from = g * per, to = std::min(from + per, count);
    std::uint64_t here = 0;
    for (std::size_t i = from; i < to; ++i) here = std::max(here, counts[i]);
    w.sections[g] = static_cast<std::uint8_t>(here);
    for (std::size_t k = 0; k < here; ++k) {
      // A partly filled vector is never plain: with 3 bands at width 4, the second vector holds
      // one band where two fit.
      bool plain = to - from == per;
      for (std::size_t i = from; i < to; ++i) {
        plain = plain && k < counts[i] && !bands[i]->sections[k].one_pole;
      }
      w.plain[k][g] = plain;
    }
    w.single = w.single && here == 1 && w.plain[0][g];
  }
  w.fading = false;
  for (std::size_t i = 0; i < count; ++i) {
    load_band(w, i, *bands[i], true);
    w.out[2 * i] = w.out[2 * i + 1] = 0.0;
    w.fading = w.fading || bands[i]->mix != 1.0;
  }
  for (std::size_t g = 0; g < w.lanes / width; ++g) set_form(w, g);
  set_shared_form(w);
}

// Expects the same bands in the same order as eq_wave_begin. Fading is read from the records while
// w.mix is left alone, so the two must agree, as they do after eq_wave_save.
void eq_wave_resume(EqWave& w, EqBandState* const* bands) {
  w.fading = false;
  for (std::size_t i = 0; i < w.bands; ++i) {
    w.out[2 * i] = w.out[2 * i + 1] = 0.0;
    w.fading = w.fading || bands[i]->mix != 1.0;
  }
  for (std::size_t j = 2 * w.bands; j < w.lanes; ++j) w.out[j] = 0.0;
}

void eq_wave_load(EqWave& w, std::size_t i, const EqBandState& b, bool states) {
  load_band(w, i, b, states);
  // Band 5 at width 4 is in vector 10 / 4 = 2. That vector's form must be renewed before the
  // shared form, which is built from it.
  set_form(w, 2 * i / w.width);
  set_shared_form(w);
}

void eq_wave_save(const EqWave& w, std::size_t i, EqBandState& b) {
  const std::size_t j = 2 * i;
  // The count must still be the one the lanes were laid out for; coefficients are not copied back.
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
    // Also takes the scalar level, and any level in a build without the x86-64 paths.
    default: sse2::run_steps(w, block, t0, t1); return;
  }
}

void eq_wave_write(SimdPath level, const double* wet_l, const double* wet_r, double g, float* l,
                   float* r, std::size_t n) {
  switch (wave_path(level)) {
#if defined(__x86_64__) && defined(__GNUC__)
    case SimdPath::Avx512: avx512::write(wet_l, wet_r, g, l, r, n); return;
    case SimdPath::Avx2: avx2::write(wet_l, wet_r, g, l, r, n); return;
#endif
    default: sse2::write(wet_l, wet_r, g, l, r, n); return;
  }
}

}  // namespace brovane
