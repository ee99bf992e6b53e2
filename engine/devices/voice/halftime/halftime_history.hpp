#pragma once
// The half-time effect's history: left and right rings of a power-of-two length indexed
// by an absolute sample count, read at fractional positions through a Catmull-Rom cubic.
// A read never reaches a sample not yet written nor the four oldest samples of the ring:
// positions outside the readable span are clamped to its ends.
#include <cmath>
#include <cstdint>
#include <vector>

namespace brovane {

struct StereoSample {
  float l = 0.0f;
  float r = 0.0f;
};

struct HalftimeHistory {
  std::vector<float> left, right;
  std::uint64_t mask = 0;      // ring length - 1
  std::uint64_t count = 0;     // absolute index of the sample being written
  std::uint64_t earliest = 0;  // first absolute index that holds history
};

// Rings of the smallest power of two at least 6 x rate (1 for a rate that gives none),
// zeroed. Allocates.
void halftime_history_allocate(HalftimeHistory& h, float sample_rate);

// Zeroes both rings and starts the count at twice the ring length (so indices a ring
// length back stay positive), with nothing readable before it.
void halftime_history_clear(HalftimeHistory& h);

// The Catmull-Rom cubic through x0 and x1 at fraction f, with neighbours xm and x2.
inline float catmull_rom(float xm, float x0, float x1, float x2, float f) {
  const float c0 = x0;
  const float c1 = 0.5f * (x1 - xm);
  const float c2 = xm - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
  const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm);
  return ((c3 * f + c2) * f + c1) * f + c0;
}

// The history at a fractional absolute position; the sample at `count` is the newest
// readable one. A NaN position reads the oldest readable sample.
[[gnu::always_inline]] inline StereoSample history_read(const HalftimeHistory& h,
                                                        double position) {
  const std::uint64_t oldest = h.count - h.mask + 4;
  const std::uint64_t lo_i = oldest > h.earliest ? oldest : h.earliest;
  const std::uint64_t hi_i = h.count;
  const std::uint64_t span_lo = lo_i < hi_i ? lo_i : hi_i;
  const std::uint64_t span_hi = lo_i < hi_i ? hi_i : lo_i;
  const double lo = static_cast<double>(span_lo);
  const double hi = static_cast<double>(span_hi);
  double x = position;
  if (!(x >= lo)) x = lo;  // a NaN too
  if (x > hi) x = hi;
  const double base = std::floor(x);
  const float f = static_cast<float>(x - base);
  const auto i = static_cast<std::uint64_t>(base);
  // Each tap limited to lo..hi as the span is given (lo may pass hi in a tiny ring).
  auto at = [&](std::uint64_t k) {
    if (k > hi_i) k = hi_i;
    if (k < lo_i) k = lo_i;
    return k & h.mask;
  };
  if (f < 1e-6f) {
    const std::uint64_t k = at(i);
    return {h.left[k], h.right[k]};
  }
  const std::uint64_t km = at(i - 1), k0 = at(i), k1 = at(i + 1), k2 = at(i + 2);
  return {catmull_rom(h.left[km], h.left[k0], h.left[k1], h.left[k2], f),
          catmull_rom(h.right[km], h.right[k0], h.right[k1], h.right[k2], f)};
}

}  // namespace brovane
