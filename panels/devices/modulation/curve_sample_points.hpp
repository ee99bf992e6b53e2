#pragma once
// A function sampled into the screen points of a curve: evenly spaced positions along a
// horizontal range, each value placed on a linear or logarithmic value axis. The values
// are asked for all at once (the function fills a run), and their heights come from one
// vector pass.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "panels/ui/geometry.hpp"

namespace brovane {

struct ValueAxis {
  bool log = false;
  float min = 0.0f;
  float max = 1.0f;
};

// 0..1 up the axis: ln(max(v, 1e-6) / min) / ln(max / min) on a logarithmic axis, else
// (v - min) / (max - min), held to 0..1. A value that is not finite, or a degenerate
// axis (no span, a logarithmic end at or below 0), gives 0: the bottom edge.
float value_axis_fraction(const ValueAxis& axis, float v);
// bottom - (bottom - top) x fraction.
float value_axis_y(const ValueAxis& axis, float top, float bottom, float v);
// y[i] for values[i], i < n: the same placing in one vector pass (within a few units in
// the last place of value_axis_y), and its twin giving the same bits one at a time.
void value_axis_y_run(const ValueAxis& axis, float top, float bottom, const float* values, float* y,
                      std::size_t n);
void value_axis_y_run_scalar(const ValueAxis& axis, float top, float bottom, const float* values, float* y,
                             std::size_t n);

struct CurveSpan {
  std::uint32_t first = 0;  // indices first..last, both included
  std::uint32_t last = 0;
  std::uint32_t divisions = 1;  // N: index i sits at fraction i / N
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
  float domain_end = 1.0f;  // the function's argument at fraction 1
};

// Point i at (left + (right - left) h, the height of fill's value at domain_end x h)
// with h = i / N, in index order. `fill(args, extra, out, count)` writes the function's
// value at each argument. An empty range (first above last) or N = 0 gives no points.
template <typename Fill>
std::vector<Vec2> curve_sample_points(const CurveSpan& span, int extra, const Fill& fill, const ValueAxis& axis) {
  std::vector<Vec2> points;
  if (span.first > span.last || span.divisions == 0) return points;
  const std::size_t count = static_cast<std::size_t>(span.last - span.first) + 1;
  std::vector<float> args(count), values(count), ys(count);
  const float n = static_cast<float>(span.divisions);
  for (std::size_t k = 0; k < count; ++k) {
    const float h = static_cast<float>(span.first + k) / n;
    args[k] = span.domain_end * h;
  }
  fill(args.data(), extra, values.data(), count);
  value_axis_y_run(axis, span.top, span.bottom, values.data(), ys.data(), count);
  points.resize(count);
  const float width = span.right - span.left;
  for (std::size_t k = 0; k < count; ++k) {
    const float h = static_cast<float>(span.first + k) / n;
    points[k] = {span.left + width * h, ys[k]};
  }
  return points;
}

}  // namespace brovane
