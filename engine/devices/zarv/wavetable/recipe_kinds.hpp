#pragma once
// What the kind renderers share inside the recipe renderer: their arguments, the loop
// that adds a run of partials, the transforms, and one renderer per kind word.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>

#include "engine/devices/zarv/wavetable/recipe_lanes.hpp"
#include "engine/devices/zarv/wavetable/recipe_render.hpp"
#include "engine/numeric.hpp"

// On every lambda a loop calls: the loops are built for AVX2 as well, and a lambda left
// out of line would be called across two conventions for 32-byte vectors.
#define RECIPE_INLINE __attribute__((always_inline))

namespace brovane::zarv::recipe_detail {

inline constexpr float kInvTwoPi = 0.15915494309189535f;

struct KindArgs {
  RecipeWorkspace& ws;
  RecipePath path;
  const std::array<float, 6>& p;
  float pos;
  // At least kRecipeBins bins; `count` of them belong to the caller.
  std::complex<float>* bins;
  std::size_t count;

  RecipeBins span() const { return {bins, count}; }
};

inline float lerp(float a, float b, float t) { return a + t * (b - a); }
inline std::uint64_t index_of(float v) { return saturating_cast<std::uint64_t>(v); }
inline std::uint32_t seed_of(float v) { return saturating_cast<std::uint32_t>(v); }
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// For harmonics m in [first, end) (end at most the bin count), f(m lanes) gives the
// amplitude lanes and, unless ZeroPhase, writes the phase lanes (in cycles) through its
// second argument; each partial is added to its bin. Lanes past `end` are computed and
// dropped.
template <class V, bool ZeroPhase, class F>
[[gnu::always_inline]] inline void add_partials_run(std::complex<float>* bins, std::size_t first, std::size_t end, F&& f) {
  using namespace recipe_lanes;
  constexpr std::size_t w = width<V>;
  for (std::size_t m = first; m < end; m += w) {
    V phase = fill<V>(0.0f);
    const V a = f(ramp<V>(m), phase);
    if constexpr (ZeroPhase) {
      for (std::size_t k = 0; k < w && m + k < end; ++k) {
        bins[m + k] = {bins[m + k].real(), bins[m + k].imag() - lane(a, k)};
      }
    } else {
      const V s = a * sin_2pi(phase);
      const V c = a * cos_2pi(phase);
      for (std::size_t k = 0; k < w && m + k < end; ++k) {
        bins[m + k] = {bins[m + k].real() + lane(s, k), bins[m + k].imag() - lane(c, k)};
      }
    }
  }
}

template <bool ZeroPhase, class F>
[[gnu::always_inline]] inline void add_partials(RecipePath path, std::complex<float>* bins, std::size_t first,
                                                std::size_t end, F&& f) {
  if (first >= end) return;
  if (path == RecipePath::lanes8) {
    add_partials_run<recipe_lanes::f32x8, ZeroPhase>(bins, first, end, f);
  } else if (path == RecipePath::lanes4) {
    add_partials_run<recipe_lanes::f32x4, ZeroPhase>(bins, first, end, f);
  } else {
    add_partials_run<float, ZeroPhase>(bins, first, end, f);
  }
}

// out[i] = f(first + i lanes) for i in [0, n), on the chosen path.
template <class F>
[[gnu::always_inline]] inline void run_fill(RecipePath path, float* out, std::size_t first, std::size_t n, F&& f) {
  if (path == RecipePath::lanes8) {
    recipe_lanes::fill_run<recipe_lanes::f32x8>(out, first, n, f);
  } else if (path == RecipePath::lanes4) {
    recipe_lanes::fill_run<recipe_lanes::f32x4>(out, first, n, f);
  } else {
    recipe_lanes::fill_run<float>(out, first, n, f);
  }
}

// base_spectrum on a chosen path.
void base_spectrum_on(RecipePath path, std::uint64_t shape, std::complex<float>* bins, std::size_t count);

// cycle_spectrum of kCycleLength samples at `samples`, inside the workspace (where the
// transform's alignment holds) and apart from ws.cycle_bins.
bool samples_spectrum(RecipeWorkspace& ws, const float* samples, RecipeBins bins);

// The growl fold's round trip: ws.fold_bins (kFoldLength / 2 + 1 bins) to ws.fold
// samples, and back. False when the transforms cannot be had.
bool fold_inverse(RecipeWorkspace& ws);
bool fold_forward(RecipeWorkspace& ws);

void render_additive(const KindArgs& a);
void render_morph(const KindArgs& a);
void render_comb(const KindArgs& a);
void render_walk(const KindArgs& a);
void render_band(const KindArgs& a);
void render_vocal(const KindArgs& a);
void render_metal(const KindArgs& a);
void render_organ(const KindArgs& a);
void render_fm(const KindArgs& a);
// Whether an fm frame at `position` runs its feedback passes in render_fm_lanes.
bool fm_frame_takes_lanes(const std::array<float, 6>& numbers, float position);
// Up to eight such frames side by side, frame l into bins[l], each with render_fm's bits
// on the eight-lane path (ws ready).
void render_fm_lanes(RecipeWorkspace& ws, const std::array<float, 6>& numbers, const float* positions,
                     const RecipeBins* bins, std::size_t count);
void render_pd(const KindArgs& a);
void render_sync(const KindArgs& a);
void render_fold(const KindArgs& a);
void render_crush(const KindArgs& a);
void render_chip(const KindArgs& a);
void render_growl(const KindArgs& a);

}  // namespace brovane::zarv::recipe_detail
