#pragma once
// Nine memoryless waveshapers chosen by index (indexes above 7 select curve 8).
// Inline: it runs once per sample, often per sub-sample of an oversampled stage.
//
// Curves whose formula overflows single precision for huge inputs (5, 7 and 8) first
// limit their argument to a range where the formula is already at its limit, so they
// give that limit instead of 0 or NaN; inside the range the values are unchanged.
// A NaN input gives NaN (curve 2 excepted, whose clip lets the comparison decide).
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brovane {

inline float saturation_curve(std::uint8_t index, float x) {
  switch (index) {
    case 0:
      return std::tanh(x);
    case 1:
      if (x >= 0.0f) return 1.0f - std::exp(-x);
      return (1.0f - std::exp(0.7f * x)) / -0.7f;  // NaN takes this side
    case 2:
      return std::min(1.0f, std::max(-1.0f, x));
    case 3: {
      const float t = std::tanh(3.0f * x);
      return std::copysign(std::pow(std::fabs(t), 0.6f), t);
    }
    case 4: {
      const float e = std::clamp(x, -12.0f, 12.0f);
      return (std::tanh(e + 0.3f) - 0.2913126f) / 0.9151371f;
    }
    case 5: {
      // |x|^2.5 overflows above about 1.8e15; at 1e15 the curve is at its limit.
      const float e = std::clamp(x, -1e15f, 1e15f);
      const float e2 = e * e;
      return e / std::pow(1.0f + std::pow(std::fabs(e), 2.5f), 0.4f) + 0.05f * e2 / (e2 + 1.0f);
    }
    case 6: {
      const float e = std::clamp(x, -12.0f, 12.0f);
      const float e2 = e * e;
      return std::tanh(e + 0.08f * e2 / (e2 + 1.0f));
    }
    case 7:
      if (x >= 0.0f) {
        const float e = std::min(x, 1e9f);  // x^4 stays finite
        return e / std::pow(1.0f + e * e * e * e, 0.25f);
      }
      return (1.0f - std::exp(1.8f * std::max(x, -20.0f))) / -1.8f;
    default: {
      // |c|^8 stays finite up to 1e4, where c / (1 + |c|^8)^(1/8) is already 1.
      const float c = std::clamp(2.0f * x + 0.15f, -1e4f, 1e4f);
      const float c2 = c * c;
      const float c4 = c2 * c2;
      return (c / std::pow(1.0f + c4 * c4, 0.125f) - 0.15f) * 0.5f;
    }
  }
}

}  // namespace brovane
