#pragma once
// The decay formulas the reverb runs on and the panel draws from: the feedback gain and
// damping pole of a network line, and the classic comb loop's decay time.
namespace brovane {

// 10^exponent with exponent = -3 x trip / decay: the loop gain that loses a trip's share
// of 60 dB in the decay time (trip and decay in the same unit).
float space_line_gain(float exponent);

// The pole p of the one-pole low-pass (1 - p) / (1 - p z^-1) in a line whose gain
// exponent is `exponent`, so that the highs at min(0.45 x rate, 8000) Hz die
// 1 / (1 - 0.85 x damping) times faster than the lows; 0 for damping below 0.001.
float space_damping_pole(float damping, float exponent, float sample_rate);

// Seconds for the classic comb loop to fall 60 dB at `frequency`, from its feedback
// (size) and low-pass (damping), both clamped to 0..1.
float classic_decay_seconds(float size, float damping, float frequency, float sample_rate);

}  // namespace brovane
