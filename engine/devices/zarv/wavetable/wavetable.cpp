/*
 * Renders harmonic spectra into single-cycle waveforms, as one frame, as a table with a row per
 * level and frame, or as a coarse preview. Every path goes through inverse, which overwrites the
 * bins and the fold buffer of a reused workspace, so a result must be copied out before the next
 * call. A failed transform makes the table null and the preview empty, while levelling returns its
 * input unscaled.
 */
#include "engine/devices/zarv/wavetable/wavetable.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/devices/zarv/wavetable/recipe_kinds.hpp"

namespace brovane::zarv {
namespace wavetable_build {

constexpr std::size_t kSampleAlign = 64;

void* default_table_allocate(std::size_t alignment, std::size_t bytes) { return std::aligned_alloc(alignment, bytes); }

// ws.fold becomes the cycle of harmonics 1..n of `spectrum`: half of each harmonic in its
// bin of the real-output inverse transform, DC and the middle bin zero.
bool inverse(RecipeWorkspace& ws, std::span<const std::complex<float>> spectrum, std::size_t n) {
  if (!ws.ready()) return false;
  std::complex<float>* bins = ws.fold_bins;
  // At least 1, so an empty spectrum still gets its DC bin written and the fill below clears the
  // rest, including bins left by an earlier call.
  const std::size_t end = std::max<std::size_t>(std::min({n + 1, spectrum.size(), kSpectrumBins}), 1);
  bins[0] = {0.0f, 0.0f};
  for (std::size_t j = 1; j < end; ++j) bins[j] = spectrum[j] * 0.5f;
  std::fill(bins + end, bins + kFoldLength / 2 + 1, std::complex<float>(0.0f, 0.0f));
  return recipe_detail::fold_inverse(ws);
}

}  // namespace wavetable_build

using namespace wavetable_build;

// Pairs with aligned_alloc; memory from a caller's own allocate also ends here, so it must be
// memory that std::free accepts.
void Wavetable::Free::operator()(float* p) const noexcept { std::free(p); }

bool render_frame(RecipeWorkspace& ws, std::span<const std::complex<float>> spectrum, std::size_t n,
                  std::span<float, kTableCycle> out) {
  if (!inverse(ws, spectrum, n)) return false;
  std::copy(ws.fold, ws.fold + kTableCycle, out.begin());
  return true;
}

bool render_frame(std::span<const std::complex<float>> spectrum, std::size_t n, std::span<float, kTableCycle> out) {
  return render_frame(recipe_thread_workspace(), spectrum, n, out);
}

HarmonicSpectrum spectrum_to_frame(std::span<const std::complex<float>> spectrum) {
  HarmonicSpectrum s{};
  std::copy_n(spectrum.begin(), std::min(spectrum.size(), kSpectrumBins), s.begin());
  s[0] = {0.0f, 0.0f};
  RecipeWorkspace& ws = recipe_thread_workspace();
  // Without a transform there is no peak to measure: the copy goes back unscaled, with only DC
  // removed.
  if (!inverse(ws, s, kSpectrumBins - 1)) return s;
  float peak = 0.0f;
  double energy = 0.0;
  for (std::size_t i = 0; i < kTableCycle; ++i) {
    const float v = ws.fold[i];
    peak = std::max(peak, std::fabs(v));
    energy += static_cast<double>(v) * static_cast<double>(v);
  }
  // A NaN sample never raises peak, since its comparison is false, so an all-NaN cycle leaves 0
  // and lands here too. This also guards the divisions by peak below.
  if (!(peak >= 1e-9f)) {
    // Silence (or a spectrum that is no number) plays as a unit sine.
    s.fill({0.0f, 0.0f});
    // The real part of -i e^(ix) is sin x.
    s[1] = {0.0f, -1.0f};
    return s;
  }
  const float rms = static_cast<float>(std::sqrt(energy / static_cast<double>(kTableCycle)));
  const float ratio = rms / peak;
  // After scaling the peak equals g and the RMS g * ratio. A sine (ratio 0.707) stays at peak 1;
  // ratio 0.125 gives g = 2 and RMS 0.25; ratio 0.05 would need 5 and is held at 3.5.
  const float g = std::min(std::max(0.25f / std::max(ratio, 1e-6f), 1.0f), 3.5f);
  const float scale = g / peak;
  for (auto& e : s) e *= scale;
  return s;
}

WavetablePtr build_wavetable(std::span<const HarmonicSpectrum> spectra, RecipeAllocate allocate) {
  const std::size_t frames = std::clamp<std::size_t>(spectra.size(), 1, kTableMaxFrames);
  const std::size_t count = kTableLevels * frames * kTableStride;
  // aligned_alloc wants a size that is a multiple of the alignment, so 4100 bytes would be rounded
  // up to 4160.
  auto* samples = static_cast<float*>((allocate != nullptr ? allocate : default_table_allocate)(
      kSampleAlign, (count * sizeof(float) + kSampleAlign - 1) / kSampleAlign * kSampleAlign));
  if (samples == nullptr) return nullptr;
  // Owned before make_shared can throw, so the early return frees the samples.
  std::unique_ptr<float[], Wavetable::Free> owned(samples);
  std::shared_ptr<Wavetable> table;
  try {
    table = std::make_shared<Wavetable>();
  } catch (...) {
    return nullptr;
  }
  table->frames = frames;
  table->samples = std::move(owned);
  // No spectra gives one silent frame, not a null table.
  if (spectra.empty()) {
    std::memset(samples, 0, count * sizeof(float));
    return table;
  }
  RecipeWorkspace& ws = recipe_thread_workspace();
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t level = 0; level < kTableLevels; ++level) {
      // Rows run level by level: with 4 frames, level 2 of frame 1 is row 9. The same frame one
      // level down is therefore `frames` rows back, already filled because levels ascend.
      float* row = samples + (level * frames + f) * kTableStride;
      const std::size_t n = kLevelHarmonics[level];
      if (level > 0 && n == kLevelHarmonics[level - 1]) {
        // The top levels keep the fundamental alone: the same cycle again.
        std::memcpy(row, row - frames * kTableStride, kTableStride * sizeof(float));
        continue;
      }
      if (!inverse(ws, spectra[f], n)) return nullptr;
      std::memcpy(row, ws.fold, kTableCycle * sizeof(float));
      // One sample past the cycle repeats the first, so reading from the last sample to the next
      // crosses the wrap without a special case.
      row[kTableCycle] = row[0];
    }
  }
  return table;
}

WavetablePreview preview_of(std::span<const HarmonicSpectrum> spectra) {
  WavetablePreview preview;
  RecipeWorkspace& ws = recipe_thread_workspace();
  try {
    preview.samples.resize(spectra.size() * kPreviewSamples);
  } catch (...) {
    return {};
  }
  for (std::size_t p = 0; p < spectra.size(); ++p) {
    if (!inverse(ws, spectra[p], kPreviewHarmonics)) return {};
    float* out = preview.samples.data() + p * kPreviewSamples;
    // Plain decimation with no filter; the harmonic limit passed to inverse is the only band
    // limiting.
    for (std::size_t i = 0; i < kPreviewSamples; ++i) out[i] = ws.fold[i * (kTableCycle / kPreviewSamples)];
  }
  preview.frames = spectra.size();
  return preview;
}

}  // namespace brovane::zarv
