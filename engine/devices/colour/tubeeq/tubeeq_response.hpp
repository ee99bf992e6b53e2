#pragma once
// The tube EQ's four sections from its band values (frequencies in Hz), as the processor
// runs them and the panel draws them: low boost shelf at 1.6 x the low frequency (Q 1.1),
// low cut shelf at 4 x (Q 0.9, -0.6 x the attenuation), the high bell (Q 2.4 x
// 0.17^width) and the high cut shelf (Q 0.55).
#include <array>
#include <span>

#include "engine/devices/colour/tubeeq/tubeeq_settings.hpp"
#include "engine/dsp/biquad.hpp"

namespace brovane {

enum TubeEqSection : std::size_t { kTubeLowBoost = 0, kTubeLowCut = 1, kTubeHighBoost = 2, kTubeHighCut = 3 };

std::array<BiquadCoeffs, 4> tube_eq_sections(const TubeEqBands& bands, float sample_rate);

// The summed dB of some of the sections at f (held to 0.49 x the rate).
double tube_eq_response_db(std::span<const BiquadCoeffs> sections, float sample_rate, double f);

}  // namespace brovane
