/*
 * Turns sample values into polyline points. Both public functions hand spread a function that maps
 * one sample to a height fraction, and spread does the placing, so the scales differ only in that
 * function.
 */
#include "panels/widgets/sample_curves.hpp"

#include <algorithm>
#include <cmath>

namespace brovane {

namespace {

// t is the height fraction from the bottom edge (0) to the top edge (1).
template <typename Fraction>
std::vector<Vec2> spread(const Rect& rect, std::span<const float> samples, Fraction fraction) {
  std::vector<Vec2> out;
  out.reserve(samples.size());
  const std::size_t count = samples.size();
  // The divisor is at least 1: a single sample lies on the left edge instead of dividing by zero,
  // and two samples land on the two edges.
  const float last = static_cast<float>(count >= 3 ? count - 1 : 1);
  const float w = rect.right - rect.left;
  const float h = rect.bottom - rect.top;
  for (std::size_t i = 0; i < count; ++i) {
    const float x = rect.left + w * static_cast<float>(i) / last;
    out.push_back({x, rect.bottom - h * fraction(samples[i])});
  }
  return out;
}

// Held to 0..1; NaN lies on the bottom edge.
float unit(float t) { return t > 0.0f ? std::min(t, 1.0f) : 0.0f; }

}  // namespace

std::vector<Vec2> sample_points_bipolar(const Rect& rect, std::span<const float> samples, float range) {
  return spread(rect, samples, [range](float s) {
    // A zero range puts every sample on the middle line. Otherwise s = range / 2 gives 0.5 here
    // and a height of 0.75.
    const float v = std::clamp(range != 0.0f ? s / range : 0.0f, -1.0f, 1.0f);
    return unit(v * 0.5f + 0.5f);
  });
}

std::vector<Vec2> sample_points_db(const Rect& rect, std::span<const float> samples, float floor_db,
                                   float top_db) {
  const float span = top_db - floor_db;
  return spread(rect, samples, [floor_db, span](float s) {
    // The lower limit keeps zero and negative samples out of the logarithm, at -140 dB. A sample
    // of 0.5 is about -6 dB, which lies at 0.9 of the height between -60 and 0.
    const float level = 20.0f * std::log10(std::max(s, 1e-7f));
    return unit(span != 0.0f ? (level - floor_db) / span : 0.0f);
  });
}

}  // namespace brovane
