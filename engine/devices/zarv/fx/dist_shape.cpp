#include "engine/devices/zarv/fx/dist_shape.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/devices/zarv/voice/rational_tanh.hpp"
#include "engine/dsp/saturation.hpp"

namespace brovane::zarv {

namespace {
constexpr float kAsymOffset = 0.46581197f;  // rational_tanh(0.5): silence stays silent
}

float dist_shape_value(std::uint64_t type, float x, float drive_db) {
  const float gain = std::pow(10.0f, drive_db / 20.0f);
  const float comp = 1.0f / std::sqrt(gain);
  const float fold_comp = std::max(comp, 0.35f);
  const float q = gain * x;
  switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
      return saturation_curve(static_cast<std::uint8_t>(type), q) * comp;
    case 4: {
      float r = std::fmod(q + 1.0f, 4.0f);
      if (r < 0.0f) r += 4.0f;
      return (r < 2.0f ? r - 1.0f : 3.0f - r) * fold_comp;
    }
    case 5: {
      const float levels = std::exp2(12.0f - 9.5f * drive_db / 36.0f);
      return std::round(x * levels) / levels;
    }
    case 6:
      if (q > 0.0f) return (1.0f - std::exp(-1.6f * q)) * comp;
      return rational_tanh(0.5f * q) * 1.2f * comp;
    case 7:
      return std::sin(q * std::numbers::pi_v<float> / 2.0f) * fold_comp;
    case 8:
      return x;
    default:
      return (rational_tanh(q + 0.5f) - kAsymOffset) * 1.2f * comp;
  }
}

}  // namespace brovane::zarv
