#pragma once
// The K-weighting of loudness measurement (ITU-R BS.1770): a high shelf of about +4 dB
// above 1.5 kHz, then a high-pass near 38 Hz. Designed from their analog prototypes by
// the bilinear transform, so any sample rate gets the published response (at 48 kHz
// the published coefficients).
#include "engine/dsp/biquad.hpp"

namespace brovane {

struct KWeighting {
  BiquadCoeffs shelf;
  BiquadCoeffs high_pass;
};

KWeighting design_k_weighting(double sample_rate);

}  // namespace brovane
