#pragma once
// The tape stage's tone as the retro panel pictures it at 48 kHz: a head bump (peak at
// 85 Hz, Q 1.1, 4 x amount dB) and a softer top (low-pass at 20000 x 0.45^amount Hz,
// Q 0.6).
#include <array>

#include "engine/dsp/biquad.hpp"

namespace brovane {

std::array<BiquadCoeffs, 2> retro_tape_sections(float amount);

// The sections' summed dB at f.
double retro_tape_response_db(const std::array<BiquadCoeffs, 2>& sections, double f);

}  // namespace brovane
