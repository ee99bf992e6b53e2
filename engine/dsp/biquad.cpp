#include "engine/dsp/biquad.hpp"

#include <cmath>

namespace brovane {

BiquadCoeffs design_biquad(BiquadKind kind, float sample_rate, float frequency, float q,
                           float gain_db) {
  float f = frequency;
  if (!std::isnan(f)) {
    const float hi = 0.49f * sample_rate;
    if (f < 10.0f) f = 10.0f;
    if (f > hi) f = hi;
  }
  const float w0 = f * 6.2831855f / sample_rate;
  const float s = std::sin(w0);
  const float c = std::cos(w0);
  const float qq = (q >= 0.05f) ? q : 0.05f;  // NaN fails the test and takes the floor
  const float alpha = s / (2.0f * qq);
  const float A = std::pow(10.0f, gain_db / 40.0f);
  const float sA = 2.0f * std::sqrt(A) * alpha;

  float b0, b1, b2, a0, a1, a2;
  switch (static_cast<std::uint8_t>(kind)) {
    case 1:  // high-pass
      b0 = (1.0f + c) / 2.0f;
      b1 = -(1.0f + c);
      b2 = (1.0f + c) / 2.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha;
      break;
    case 2:  // peak
      b0 = 1.0f + alpha * A;
      b1 = -2.0f * c;
      b2 = 1.0f - alpha * A;
      a0 = 1.0f + alpha / A;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha / A;
      break;
    case 3:  // low shelf
      b0 = A * ((A + 1.0f) - (A - 1.0f) * c + sA);
      b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c);
      b2 = A * ((A + 1.0f) - (A - 1.0f) * c - sA);
      a0 = (A + 1.0f) + (A - 1.0f) * c + sA;
      a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c);
      a2 = (A + 1.0f) + (A - 1.0f) * c - sA;
      break;
    case 4:  // high shelf
      b0 = A * ((A + 1.0f) + (A - 1.0f) * c + sA);
      b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c);
      b2 = A * ((A + 1.0f) + (A - 1.0f) * c - sA);
      a0 = (A + 1.0f) - (A - 1.0f) * c + sA;
      a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
      a2 = (A + 1.0f) - (A - 1.0f) * c - sA;
      break;
    case 5:  // band-pass, 0 dB peak
      b0 = alpha;
      b1 = 0.0f;
      b2 = -alpha;
      a0 = 1.0f + alpha;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha;
      break;
    default:  // low-pass and unknown kinds
      b0 = (1.0f - c) / 2.0f;
      b1 = 1.0f - c;
      b2 = (1.0f - c) / 2.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha;
      break;
  }
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace brovane
