#pragma once
// The K-weighting of loudness measurement (ITU-R BS.1770): a high shelf of about +4 dB
// above 1.5 kHz, then a high-pass near 38 Hz. The published 48 kHz filters are taken back
// to their analog prototypes (the inverse of their bilinear transform) and brought to
// the wanted rate by the bilinear transform there, so every rate measures what 48 kHz
// does (at 48 kHz the published coefficients themselves).
#include "engine/dsp/biquad.hpp"

namespace brovane {

struct KWeighting {
  BiquadCoeffs shelf;
  BiquadCoeffs high_pass;
};

KWeighting design_k_weighting(double sample_rate);

}  // namespace brovane
