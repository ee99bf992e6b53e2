#pragma once
// The gain of a chain of cookbook biquads designed at 96 kHz (in 64 bits), at one frequency: the
// response function the amp matcher evaluates its cabinet curves with.
#include <span>

#include "engine/dsp/biquad.hpp"

namespace brovane {

struct BiquadSetting {
  float frequency = 1000.0f;
  float q = 0.7071f;
  BiquadKind kind = BiquadKind::Peak;
  float gain_db = 0.0f;
};

// The sum of the settings' gains in dB at `frequency` (-0.0 for none).
float eq_curve_gain_at(std::span<const BiquadSetting> settings, float frequency);

}  // namespace brovane
