#pragma once
// The stereo bands of a block as one wavefront in 64-bit vector lanes: lane pair i holds
// band i's left and right, and step t runs frame t - i of band i, so every band's
// recursion stays in frame order while all bands run side by side. One step is one
// frame for every band; the caller loads and saves a band's lanes at its chunk edges.
// The widest path the processor has (AVX-512, AVX2, SSE2) is chosen once at start-up;
// each gives the bits of svf_tick and the crossfade run band by band.
#include <cstddef>
#include <cstdint>

#include "engine/catalog/eq_params.hpp"
#include "engine/devices/eq/eq_band_state.hpp"

namespace brovane {

inline constexpr std::size_t kEqWaveLanes = 2 * kEqBandCount;

// Scalar is the chunk-by-chunk band pass with no vector lanes (the reference).
enum class EqSimd : std::uint8_t { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// The widest path this processor runs, and the one in use (the widest unless a test
// chose another with eq_use_simd, which clamps to what the processor runs).
EqSimd eq_simd_supported();
EqSimd eq_simd_in_use();
void eq_use_simd(EqSimd level);

// Doubles per vector of a vector path (0 for Scalar).
std::size_t eq_simd_width(EqSimd level);

struct EqWave {
  std::size_t bands = 0;  // running bands in the wave, 1 .. kEqBandCount
  std::size_t lanes = 0;  // 2 * bands rounded up to whole vectors
  std::size_t width = 2;  // doubles per vector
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
  alignas(64) std::int64_t band_of_lane[kEqWaveLanes];  // lane / 2; past the bands, more
  alignas(64) double mix[kEqWaveLanes];
  alignas(64) double out[kEqWaveLanes];  // each lane's output of the last step
  // Per vector: sections to run, and whether section k is a two-pole on every lane.
  std::uint8_t sections[kEqWaveLanes] = {};
  bool plain[kEqMaxSections][kEqWaveLanes] = {};
};

// Sets up the wave for `count` bands at `width` doubles per vector: lanes, masks and
// every band's coefficients, states and mix. The bands keep their section counts and
// one-pole sections while the wave runs; eq_wave_load refreshes one band's values.
void eq_wave_begin(EqWave& w, EqBandState* const* bands, std::size_t count, std::size_t width);
void eq_wave_load(EqWave& w, std::size_t lane_pair, const EqBandState& b);
// Writes one band's states and mix back.
void eq_wave_save(const EqWave& w, std::size_t lane_pair, EqBandState& b);

// Step t of a block of `total` frames: band i runs frame t - i where that frame is in the
// block, band 0 taking (in_l, in_r). The last band's output is out[2 * bands - 2] and
// out[2 * bands - 1] (frame t - bands + 1). Bands fade in towards a mix of 1 by
// `fade_step`. `level` is a vector path the processor runs.
void eq_wave_step(EqSimd level, EqWave& w, double in_l, double in_r, std::int64_t t,
                  std::int64_t total, double fade_step);

}  // namespace brovane
