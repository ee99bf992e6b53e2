/*
 * Maps values to heights on a linear or logarithmic axis, singly or in runs. The single form works
 * straight from the axis ends with std::log; the two run forms first reduce the axis to one
 * multiplier through axis_scale and then share the same steps: scale, clamp, zero what is not
 * finite, flip to screen height.
 */
#include "panels/devices/modulation/curve_sample_points.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

namespace {

using simd::f32x4;
using simd::i32x4;
using simd::splat;

// Zero and negative values have no logarithm, so they are raised to this first.
constexpr float kLogFloor = 1e-6f;
constexpr float kInf = std::numeric_limits<float>::infinity();

// What both run forms need of the axis: the scale that turns a value (linear) or its
// ratio to the minimum (log2) into the fraction, 0 for a degenerate axis.
struct AxisScale {
  bool log = false;
  float min = 0.0f;
  float inv = 0.0f;
};

// Reduces the division per value to a multiplication. A log axis 20..20480 gives 1 / log2(1024) =
// 0.1, so 640, a ratio of 32, lands at 5 x 0.1 = 0.5.
AxisScale axis_scale(const ValueAxis& a) {
  AxisScale s{a.log, a.min, 0.0f};
  if (a.log) {
    if (a.min > 0.0f && a.max > 0.0f && a.max != a.min && std::isfinite(a.min) && std::isfinite(a.max)) {
      s.inv = 1.0f / kernels::log2_scalar(a.max / a.min);
    }
  } else {
    const float span = a.max - a.min;
    if (span != 0.0f && std::isfinite(span)) s.inv = 1.0f / span;
  }
  // The reciprocal of a minute span can overflow, and a ratio that rounds to 1 has logarithm 0;
  // both become 0 here.
  if (!std::isfinite(s.inv)) s.inv = 0.0f;
  return s;
}

}  // namespace

float value_axis_fraction(const ValueAxis& axis, float v) {
  if (!std::isfinite(v)) return 0.0f;
  float t = 0.0f;
  if (axis.log) {
    if (!(axis.min > 0.0f && axis.max > 0.0f && axis.max != axis.min)) return 0.0f;
    t = std::log(std::max(v, kLogFloor) / axis.min) / std::log(axis.max / axis.min);
  } else {
    const float span = axis.max - axis.min;
    if (!(span != 0.0f)) return 0.0f;
    t = (v - axis.min) / span;
  }
  // A NaN fails the comparison and also ends at 0.
  return t > 0.0f ? std::min(t, 1.0f) : 0.0f;
}

float value_axis_y(const ValueAxis& axis, float top, float bottom, float v) {
  return bottom - (bottom - top) * value_axis_fraction(axis, v);
}

void value_axis_y_run(const ValueAxis& axis, float top, float bottom, const float* values, float* y,
                      std::size_t n) {
  const AxisScale s = axis_scale(axis);
  const f32x4 inv = splat(s.inv);
  const f32x4 lo = splat(s.min);
  const f32x4 b = splat(bottom);
  const f32x4 h = splat(bottom - top);
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 m = simd::load_at(values, i, n);
    // False for NaN and both infinities; applied after the clamp, so that +infinity goes to the
    // bottom rather than the top.
    const i32x4 finite = simd::vabs(m) < splat(kInf);
    f32x4 t = s.log ? kernels::log2_4(simd::vmax(m, splat(kLogFloor)) / lo) * inv : (m - lo) * inv;
    t = simd::vmin(simd::vmax(t, splat(0.0f)), splat(1.0f));
    t = finite ? t : splat(0.0f);
    simd::store_at(y, i, n, b - h * t);
  }
}

// Repeats the vector loop operation by operation; a change to one must be made in the other, or
// their bits part.
void value_axis_y_run_scalar(const ValueAxis& axis, float top, float bottom, const float* values, float* y,
                             std::size_t n) {
  const AxisScale s = axis_scale(axis);
  for (std::size_t i = 0; i < n; ++i) {
    const float m = values[i];
    float t = s.log ? kernels::log2_scalar(simd::smax(m, kLogFloor) / s.min) * s.inv : (m - s.min) * s.inv;
    t = simd::smin(simd::smax(t, 0.0f), 1.0f);
    if (!(simd::sabs(m) < kInf)) t = 0.0f;
    y[i] = bottom - (bottom - top) * t;
  }
}

}  // namespace brovane
