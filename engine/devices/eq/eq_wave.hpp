#pragma once
// The stereo bands of a block as one wavefront in 64-bit vector lanes: lane pair i holds
// band i's left and right, and step t runs frame t - i of band i, so every band's
// recursion stays in frame order while all bands run side by side. One step is one
// frame for every band; the caller loads and saves a band's lanes at its chunk edges.
// The vector path in use picks AVX-512, AVX2 or SSE2; each gives the bits of svf_tick
// and the crossfade run band by band, which the Scalar path runs.
#include <cstddef>
#include <cstdint>

#include "engine/catalog/eq_params.hpp"
#include "engine/devices/eq/eq_band_state.hpp"
#include "engine/dsp/simd/simd_path.hpp"

namespace brovane {

inline constexpr std::size_t kEqWaveLanes = 2 * kEqBandCount;
// Most steps one eq_wave_run call takes.
inline constexpr std::size_t kEqWaveSpan = 64;

// How a vector's first section forms its output from the input and the band and low
// outputs, over the lanes of running bands: bit 0 when every m0 is 1 (the input passes
// as it is), bit 1 when every m2 is 0 (the low output adds nothing). Bells and notches
// have both; low shelves and low cuts the first.
inline constexpr std::uint8_t kEqFormUnitInput = 1;
inline constexpr std::uint8_t kEqFormNoLow = 2;
inline constexpr std::uint8_t kEqFormBell = 3;
inline constexpr std::uint8_t kEqFormMixed = 4;  // of `form`: the vectors differ

// The path the EQ takes: Scalar is the chunk-by-chunk band pass with no vector lanes
// (the reference).
inline SimdPath eq_simd_in_use() { return simd_path(); }

// Doubles per vector of a vector path (0 for Scalar).
std::size_t eq_simd_width(SimdPath level);

struct EqWave {
  std::size_t bands = 0;  // running bands in the wave, 1 .. kEqBandCount
  std::size_t lanes = 0;  // 2 * bands rounded up to whole vectors
  std::size_t width = 2;  // doubles per vector
  bool fading = false;    // some band's mix is below 1
  bool single = false;    // every band is one two-pole section
  // Per section and lane: the state, the coefficients (k1 is a one-pole's k) and whether
  // the section is a one-pole and whether it exists (all bits set when so).
  alignas(64) double s1[kEqMaxSections][kEqWaveLanes];
  alignas(64) double s2[kEqMaxSections][kEqWaveLanes];
  alignas(64) double a1[kEqMaxSections][kEqWaveLanes];
  alignas(64) double a2[kEqMaxSections][kEqWaveLanes];
  alignas(64) double a3[kEqMaxSections][kEqWaveLanes];
  alignas(64) double m0[kEqMaxSections][kEqWaveLanes];
  alignas(64) double m1[kEqMaxSections][kEqWaveLanes];
  alignas(64) double m2[kEqMaxSections][kEqWaveLanes];
  alignas(64) double k1[kEqMaxSections][kEqWaveLanes];
  alignas(64) std::int64_t one_pole[kEqMaxSections][kEqWaveLanes];
  alignas(64) std::int64_t live[kEqMaxSections][kEqWaveLanes];
  alignas(64) std::int64_t band_of_lane[kEqWaveLanes];  // lane / 2 (past the bands, more)
  alignas(64) double mix[kEqWaveLanes];
  alignas(64) double out[kEqWaveLanes];  // each lane's output of the last step
  alignas(64) double wet_l[kEqWaveSpan], wet_r[kEqWaveSpan];  // the last band's, by step
  // Per vector: sections to run, and whether section k is a two-pole on every lane.
  std::uint8_t sections[kEqWaveLanes] = {};
  bool plain[kEqMaxSections][kEqWaveLanes] = {};
  // Per vector: its first section's form (kEqForm* bits); `form` is the one every vector
  // has, or kEqFormMixed.
  std::uint8_t forms[kEqWaveLanes] = {};
  std::uint8_t form = 0;
  std::uint8_t band_forms[kEqBandCount] = {};  // each band's own

  EqWave() {
    for (std::size_t j = 0; j < kEqWaveLanes; ++j) {
      band_of_lane[j] = static_cast<std::int64_t>(j / 2);
    }
  }
};

// Sets up the wave for `count` bands at `width` doubles per vector: lanes, masks and
// every band's coefficients, states and mix. The bands keep their section counts and
// one-pole sections while the wave runs; eq_wave_load refreshes one band's coefficients
// (and its states with `states`).
void eq_wave_begin(EqWave& w, EqBandState* const* bands, std::size_t count, std::size_t width);
void eq_wave_load(EqWave& w, std::size_t lane_pair, const EqBandState& b, bool states);
// Sets up the wave for the bands it last ran, their coefficients, states and mixes as it
// saved them: clears the outputs and reads whether any band fades.
void eq_wave_resume(EqWave& w, EqBandState* const* bands);
// Writes one band's states and mix back.
void eq_wave_save(const EqWave& w, std::size_t lane_pair, EqBandState& b);

struct EqWaveBlock {
  const float* in_l;
  const float* in_r;
  std::size_t total;  // frames in the block
  std::size_t start;  // frames of the current chunk done before the block
  double fade_step;   // bands fade in towards a mix of 1 by this much a frame
};

// Steps [t0, t1) (t1 - t0 at most kEqWaveSpan) of a block: at step t band i runs frame
// t - i where that frame is in the block, band 0 reading the input, and its section
// states are flushed where that frame ends a chunk. wet_l[t - t0] and wet_r[t - t0] take
// the last band's output (frame t - bands + 1). `level` is a vector path the processor
// runs.
void eq_wave_run(SimdPath level, EqWave& w, const EqWaveBlock& block, std::size_t t0, std::size_t t1);

// l[i] = wet_l[i] * g and r[i] = wet_r[i] * g as floats for i < n, in `level`'s lanes
// (the bits of the products rounded one by one).
void eq_wave_write(SimdPath level, const double* wet_l, const double* wet_r, double g, float* l,
                   float* r, std::size_t n);

}  // namespace brovane
