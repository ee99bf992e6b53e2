#pragma once
// The synthesizer's soft clipper: y limited to +-3, then y (27 + y^2) / (27 + 9 y^2),
// which reaches +-1 at +-3 with zero slope.
#include <algorithm>

namespace brovane::zarv {

inline float rational_tanh(float y) {
  const float v = std::clamp(y, -3.0f, 3.0f);
  const float v2 = v * v;
  return v * (27.0f + v2) / (27.0f + 9.0f * v2);
}

}  // namespace brovane::zarv
