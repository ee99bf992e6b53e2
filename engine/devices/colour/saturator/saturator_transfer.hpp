#pragma once
// The saturator's static in-to-out curve as its settings give it, without filters:
// T(x) = (curve(drive x) c mix + (1 - mix) x) out, with the drive gain 10^((drive_db +
// 18 with punish) / 20), the level factor c of saturator_auto_gain and the output gain
// 10^(output_db / 20). The panel draws it; the harmonic levels are those of a sine of
// amplitude a through it.
#include <array>
#include <cstdint>

namespace brovane {

struct SaturatorTransfer {
  std::uint8_t mode = 0;
  float drive = 1.0f;         // linear
  float compensation = 1.0f;  // saturator_auto_gain
  float mix = 1.0f;
  float output = 1.0f;        // linear
  float operator()(float x) const;
};

SaturatorTransfer saturator_transfer(float mode, float drive_db, bool punish, bool auto_gain, float mix,
                                     float output_db);

inline constexpr std::size_t kSaturatorHarmonics = 10;
inline constexpr std::size_t kSaturatorHarmonicSamples = 512;

// A_k for k = 0..10 (A_0 stays 0): 2 |sum_j e^{-i k theta_j} T(a sin theta_j)| / 512 over
// theta_j = 2 pi j / 512.
std::array<float, kSaturatorHarmonics + 1> saturator_harmonic_levels(const SaturatorTransfer& t, float amplitude);

// 100 sqrt(sum_{k=2..10} (A_k / A_1)^2), A_1 taken as at least 1e-9.
float saturator_thd_percent(const std::array<float, kSaturatorHarmonics + 1>& levels);

}  // namespace brovane
