#pragma once
// A rig's cabinet: its 60-band magnitude curve turned into a minimum-phase impulse
// response (designed in 64-bit floats off the audio thread), the tap count per
// instrument and rate, and the offline block convolution.
#include <cstddef>
#include <span>
#include <vector>

#include "engine/devices/dolvek/rig/rig_record.hpp"

namespace brovane::dolvek {

// max(64, round(d x rate)) with d = 0.021333333 s for guitar, 0.042666666 s for bass.
std::size_t cab_taps_for(RigInstrument instrument, float sample_rate);

// The longest cabinet of either instrument at a rate (the bass one).
std::size_t cab_reserve_for(float sample_rate);

// The minimum-phase response of a curve (at least two values; fewer give one tap of 1),
// `taps` long, its last quarter faded out by a raised cosine. Allocates.
std::vector<float> design_cab_ir(std::span<const float> cab_db, float sample_rate, std::size_t taps);

// The signal convolved with the taps by FFT overlap-add, cut to the signal's length.
std::vector<float> cab_convolve(std::span<const float> signal, std::span<const float> taps);

}  // namespace brovane::dolvek
