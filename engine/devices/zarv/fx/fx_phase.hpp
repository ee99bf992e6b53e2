#pragma once
// Whole and fractional parts for the units' phases and counters, by truncation, and the
// larger and smaller of two values by comparison: no call into the maths library on the
// baseline instruction set.
#include <cmath>
#include <cstdint>

namespace brovane::zarv {

// a > b ? a : b and a < b ? a : b (a NaN in either gives b).
[[gnu::always_inline]] inline float fx_max(float a, float b) { return a > b ? a : b; }
[[gnu::always_inline]] inline float fx_min(float a, float b) { return a < b ? a : b; }

// floor(x) for |x| below 2^31; 0 for anything else (NaN included).
[[gnu::always_inline]] inline float fx_floor(float x) {
  if (!(std::fabs(x) < 2.0e9f)) return 0.0f;
  const auto t = static_cast<float>(static_cast<std::int32_t>(x));
  return t > x ? t - 1.0f : t;
}

// x - floor(x): in [0, 1) for |x| below 2^31.
[[gnu::always_inline]] inline float fx_fraction(float x) { return x - fx_floor(x); }

// A phase in [0, 1) moved by `step`, wrapped back into [0, 1): the same value as
// fx_fraction, by one compare and subtraction each way when the step is below 1.
[[gnu::always_inline]] inline float fx_advance(float phase, float step) {
  const float p = phase + step;
  if (!(std::fabs(step) < 1.0f)) return fx_fraction(p);
  const float q = p >= 1.0f ? p - 1.0f : p;
  return q < 0.0f ? q + 1.0f : q;
}

}  // namespace brovane::zarv
