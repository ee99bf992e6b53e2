#pragma once
// Zarv's band-limited wavetables: harmonic spectra turned into frames of 21 band levels,
// and the small preview frames the panels draw.
//
// A spectrum holds harmonic k as a complex amplitude in entry k: A (cos phi, sin phi)
// sounds as A cos(k theta + phi) over one cycle. Entry 0 (DC) is cleared before use.
//
// Building runs on this thread's recipe workspace and the transform plans the recipe
// renderer keeps for the process. Nothing here throws; memory that cannot be had gives no
// table.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/devices/zarv/wavetable/recipe_render.hpp"

namespace brovane::zarv {

inline constexpr std::size_t kSpectrumBins = kRecipeBins;  // harmonics 0..1023
inline constexpr std::size_t kTableCycle = 2048;           // samples of one stored cycle
inline constexpr std::size_t kTableStride = kTableCycle + 1;  // the cycle and its wrap sample
inline constexpr std::size_t kTableLevels = 21;
inline constexpr std::size_t kTableMaxFrames = 256;
inline constexpr std::size_t kPreviewSamples = 256;    // every eighth sample of a cycle
inline constexpr std::size_t kPreviewHarmonics = 100;

// Harmonics kept at each band level, half an octave apart: max(floor(1023 / 2^(L/2)), 1).
inline constexpr std::array<std::size_t, kTableLevels> kLevelHarmonics = {
    1023, 723, 511, 361, 255, 180, 127, 90, 63, 45, 31, 22, 15, 11, 7, 5, 3, 2, 1, 1, 1};

using HarmonicSpectrum = std::array<std::complex<float>, kSpectrumBins>;

// Shared by reference count and never changed after building.
struct Wavetable {
  struct Free {
    void operator()(float* p) const noexcept;
  };
  std::size_t frames = 1;  // 1 to kTableMaxFrames
  // kTableLevels x frames x kTableStride samples: level L, frame f, sample s at
  // (L frames + f) kTableStride + s. Sample 2048 of each cycle repeats sample 0.
  std::unique_ptr<float[], Free> samples;

  const float* cycle(std::size_t level, std::size_t frame) const {
    return samples.get() + (level * frames + frame) * kTableStride;
  }
  std::size_t sample_count() const { return kTableLevels * frames * kTableStride; }
};
using WavetablePtr = std::shared_ptr<const Wavetable>;

struct WavetablePreview {
  std::size_t frames = 0;
  std::vector<float> samples;  // frame p at p kPreviewSamples
};
using WavetablePreviewPtr = std::shared_ptr<const WavetablePreview>;

// The cycle of harmonics 1..n of `spectrum` (which holds more than n entries, n at most
// 1023) into `out`. False, `out` untouched, when the workspace or transform cannot be had.
bool render_frame(RecipeWorkspace& ws, std::span<const std::complex<float>> spectrum, std::size_t n,
                  std::span<float, kTableCycle> out);
bool render_frame(std::span<const std::complex<float>> spectrum, std::size_t n, std::span<float, kTableCycle> out);

// `spectrum` padded or cut to 1024 entries, DC cleared, and scaled so that its cycle
// peaks at 1 (crest factor up to 4) or reaches rms 0.25 with the peak at most 3.5; a
// silent spectrum becomes a unit sine. Unscaled when no transform can be had.
HarmonicSpectrum spectrum_to_frame(std::span<const std::complex<float>> spectrum);

// The table of `spectra` (at most kTableMaxFrames used; none give one silent frame).
// None when its memory cannot be had (`allocate`: 64-byte aligned, released with
// std::free; the default is std::aligned_alloc).
WavetablePtr build_wavetable(std::span<const HarmonicSpectrum> spectra, RecipeAllocate allocate = nullptr);

// Preview frames of normalised spectra: per spectrum every eighth sample of its cycle of
// harmonics 1..100. An empty preview when memory or a transform cannot be had.
WavetablePreview preview_of(std::span<const HarmonicSpectrum> spectra);

}  // namespace brovane::zarv
