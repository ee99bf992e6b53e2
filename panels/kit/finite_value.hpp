#pragma once
// Readouts and values as panels draw them: a value that is not finite counts as 0.
#include <cmath>

namespace brovane {

inline float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }
inline float finite_or_zero(double v) { return std::isfinite(v) ? static_cast<float>(v) : 0.0f; }

}  // namespace brovane
