#pragma once
// The suppressor's display bands: 128 logarithmically spaced bands from 20 Hz to half
// the sample rate, each a run of FFT bins (low bands may share one bin).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brovane {

inline constexpr std::size_t kResonanceBands = 128;

struct ResonanceBand {
  std::uint16_t first = 0;
  std::uint16_t last = 0;  // inclusive, never below first
};

using ResonanceBands = std::array<ResonanceBand, kResonanceBands>;

ResonanceBands resonance_display_bands(float sample_rate, std::uint32_t fft_size);

// out[b] = the largest of both channels' cuts over band b's bins, at least 0.
void resonance_band_cuts(const ResonanceBands& bands, std::span<const float> cut_a,
                         std::span<const float> cut_b, std::span<float, kResonanceBands> out);

}  // namespace brovane
