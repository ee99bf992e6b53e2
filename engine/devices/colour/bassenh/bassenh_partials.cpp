/*
 * Predicts the levels of a test note and its added harmonics from the settings alone, without
 * running audio. The band-limit filters are designed for the given rate, and their combined
 * response at each harmonic is added in decibels to its amplitude.
 */
#include "engine/devices/colour/bassenh/bassenh_partials.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/colour/section_response.hpp"
#include "engine/dsp/biquad.hpp"

namespace brovane {

std::array<BassPartial, 4> bass_partials(float rate, float freq, float bass_db, float harmonics) {
  constexpr float kQ = 0.70710677f;
  constexpr std::array<float, 3> kWeights = {0.9f, 0.55f, 0.25f};
  const BiquadCoeffs hp = design_biquad(BiquadKind::HighPass, rate, freq, kQ, 0.0f);
  const BiquadCoeffs lp = design_biquad(BiquadKind::LowPass, rate, 6.0f * freq, kQ, 0.0f);
  const std::array<BiquadCoeffs, 4> limits = {hp, hp, lp, lp};
  const float f0 = std::max(0.55f * freq, 25.0f);
  std::array<BassPartial, 4> out{};
  out[0] = {f0, bass_db - 6.0f};
  for (std::size_t k = 0; k < kWeights.size(); ++k) {
    const float f = static_cast<float>(k + 2) * f0;
    // With harmonics at 1 the 2nd harmonic has 0.9 x 0.5 x 1.3 = 0.585, about -4.7 dB before the
    // filters.
    const float c = kWeights[k] * 0.5f * harmonics * 1.3f;
    const float db = c > 1e-4f ? 20.0f * std::log10(c) + static_cast<float>(cascade_db(limits, rate, f)) : -120.0f;
    out[k + 1] = {f, db};
  }
  return out;
}

}  // namespace brovane
