/*
 * Turns the eight band values into four filter sections and sums the decibels of whichever
 * sections it is given.
 */
#include "engine/devices/colour/tubeeq/tubeeq_response.hpp"

#include <cmath>

#include "engine/devices/colour/section_response.hpp"

namespace brovane {

std::array<BiquadCoeffs, 4> tube_eq_sections(const TubeEqBands& b, float rate) {
  // Width 0 gives the bell a Q of 2.4 and width 1 about 0.41, so a larger width broadens it.
  return {design_biquad(BiquadKind::LowShelf, rate, 1.6f * b[0], 1.1f, b[1]),
          design_biquad(BiquadKind::LowShelf, rate, 4.0f * b[0], 0.9f, -0.6f * b[2]),
          design_biquad(BiquadKind::Peak, rate, b[3], 2.4f * std::pow(0.17f, b[5]), b[4]),
          design_biquad(BiquadKind::HighShelf, rate, b[6], 0.55f, -b[7])};
}

double tube_eq_response_db(std::span<const BiquadCoeffs> sections, float sample_rate, double f) {
  return cascade_db(sections, sample_rate, f);
}

}  // namespace brovane
