#pragma once
// Cookbook biquad design and the transposed direct form II section every user runs.
#include <cstdint>

namespace brovane {

// 0 low-pass, 1 high-pass, 2 peak, 3 low shelf, 4 high shelf, 5 band-pass;
// every other value designs a low-pass.
enum class BiquadKind : std::uint8_t {
  LowPass = 0,
  HighPass = 1,
  Peak = 2,
  LowShelf = 3,
  HighShelf = 4,
  BandPass = 5,
};

// Normalised by a0.
struct BiquadCoeffs {
  float b0 = 1.0f;
  float b1 = 0.0f;
  float b2 = 0.0f;
  float a1 = 0.0f;
  float a2 = 0.0f;
};

struct BiquadSection {
  BiquadCoeffs c;
  float z1 = 0.0f;
  float z2 = 0.0f;

  float process(float x) {
    const float y = c.b0 * x + z1;
    z1 = c.b1 * x - c.a1 * y + z2;
    z2 = c.b2 * x - c.a2 * y;
    return y;
  }
  void clear() { z1 = z2 = 0.0f; }
};

struct BiquadCoeffs64 {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// Frequency clamped to 10 Hz .. 0.49 x sample rate (NaN stays NaN), Q floored at 0.05
// (NaN counts as 0.05). gain_db is used by the peak and shelf kinds only.
BiquadCoeffs design_biquad(BiquadKind kind, float sample_rate, float frequency, float q,
                           float gain_db);

// The same design in 64-bit floats, for responses that must follow the cookbook closely
// where 32-bit coefficients cannot (low corners at high rates).
BiquadCoeffs64 design_biquad64(BiquadKind kind, double sample_rate, double frequency, double q,
                               double gain_db);

}  // namespace brovane
