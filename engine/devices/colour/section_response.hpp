#pragma once
// The magnitude of biquad sections on the unit circle, in dB, as the colour panels draw
// their responses: numerator and denominator squared magnitudes each floored at 1e-20,
// the sections of a cascade adding in dB.
#include <span>

#include "engine/dsp/biquad.hpp"

namespace brovane {

// cos w, sin w, cos 2w and sin 2w of one angle, shared by every section at that angle.
struct UnitCircle {
  double c1 = 1.0, s1 = 0.0, c2 = 1.0, s2 = 0.0;
};
UnitCircle unit_circle(double w);

double section_db(const BiquadCoeffs& k, const UnitCircle& u);

// The summed dB of the sections at frequency f (Hz, held to 0.49 x the rate).
double cascade_db(std::span<const BiquadCoeffs> sections, double sample_rate, double f);

}  // namespace brovane
