/*
 * Designs the two pictured tape filters and sums their response, both at one fixed rate.
 */
#include "engine/devices/colour/retro/retro_tape_response.hpp"

#include <cmath>

#include "engine/devices/colour/section_response.hpp"

namespace brovane {

namespace {
constexpr float kPictureRate = 48000.0f;
}

// Amount 0 gives a flat peak and a 20 kHz low-pass; amount 1 gives 4 dB and 9 kHz.
std::array<BiquadCoeffs, 2> retro_tape_sections(float amount) {
  return {design_biquad(BiquadKind::Peak, kPictureRate, 85.0f, 1.1f, 4.0f * amount),
          design_biquad(BiquadKind::LowPass, kPictureRate, 20000.0f * std::pow(0.45f, amount), 0.6f, 0.0f)};
}

double retro_tape_response_db(const std::array<BiquadCoeffs, 2>& sections, double f) {
  return cascade_db(sections, kPictureRate, f);
}

}  // namespace brovane
