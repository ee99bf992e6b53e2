/*
 * Maps display bands to runs of bins once per sample rate and size, then reduces two cut arrays to
 * one peak per band. Neighbouring bands share an edge frequency, so no bin between them is
 * skipped.
 */
#include "engine/devices/voice/resonance/resonance_bands.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {

ResonanceBands resonance_display_bands(float sample_rate, std::uint32_t fft_size) {
  ResonanceBands bands{};
  const float ratio = sample_rate * 0.5f / 20.0f;
  const float n = static_cast<float>(fft_size);
  const auto top = static_cast<std::uint16_t>(std::min<std::uint32_t>(fft_size / 2, 0xffff));
  constexpr float kLast = static_cast<float>(kResonanceBands - 1);
  const auto bin_of = [&](float f) {
    return std::min(saturating_cast<std::uint16_t>(std::round(f * n / sample_rate)), top);
  };
  for (std::size_t b = 0; b < kResonanceBands; ++b) {
    const float bf = static_cast<float>(b);
    // Edges lie half a band either side of the centre, held to the outer centres at both ends. At
    // 48000 Hz and N = 1024, band 64 runs from 692.8 to 732.6 Hz, which rounds to bins 15 and 16.
    const float f_lo = 20.0f * std::pow(ratio, std::max(bf - 0.5f, 0.0f) / kLast);
    const float f_hi = 20.0f * std::pow(ratio, std::min(bf + 0.5f, kLast) / kLast);
    bands[b].first = bin_of(f_lo);
    bands[b].last = std::max(bin_of(f_hi), bands[b].first);
  }
  return bands;
}

void resonance_band_cuts(const ResonanceBands& bands, std::span<const float> cut_a,
                         std::span<const float> cut_b, std::span<float, kResonanceBands> out) {
  const std::size_t bins = std::min(cut_a.size(), cut_b.size());
  for (std::size_t b = 0; b < kResonanceBands; ++b) {
    float m = 0.0f;
    for (std::size_t k = bands[b].first; k <= bands[b].last && k < bins; ++k) {
      m = simd::smax(m, simd::smax(cut_a[k], cut_b[k]));
    }
    out[b] = m;
  }
}

}  // namespace brovane
