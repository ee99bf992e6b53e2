#pragma once
// Number helpers used wherever a value is rounded or converted to an integer.
#include <cmath>
#include <concepts>
#include <limits>

namespace brovane {

// Round half away from zero (std::round semantics, spelled out for readers).
inline double round_half_away(double v) { return std::round(v); }

// Float to integer with saturation: NaN gives 0, out of range gives the nearest limit.
// Truncates toward zero like a cast; round first when rounding is wanted.
template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F v) {
  if (v != v) return I{0};
  constexpr long double lo = static_cast<long double>(std::numeric_limits<I>::min());
  constexpr long double hi = static_cast<long double>(std::numeric_limits<I>::max());
  const long double x = static_cast<long double>(v);
  if (x <= lo) return std::numeric_limits<I>::min();
  if (x >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(x);
}

// Linear floor of every level-to-decibel conversion: silence reads -180 dB.
inline constexpr float kLevelFloor = 1e-9f;

}  // namespace brovane
