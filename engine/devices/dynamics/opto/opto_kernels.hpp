#pragma once
// The opto compressor's element-wise passes: the cell's gain computer and the warmth
// stage, four frames at a time (the warmth stage eight too: the group forms the device's
// loops inline, and block forms over runs), each with a `_scalar` twin that gives the same
// bits. The detector, the cell's envelopes and memory and the DC blockers are the
// sequential passes.
#include <cstddef>

#include "engine/devices/dynamics/classic_kernels.hpp"
#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/numeric.hpp"

namespace brovane::opto_kernels {

inline constexpr float kWarmthBias = 0.3f;
inline constexpr float kTanhWarmthBias = 0.29131263f;  // tanh(0.3)
inline constexpr float kWarmthSlopeNorm = 1.0927327f;  // 1 / (1 - tanh(0.3)^2)

// ---- groups of four frames ----

// The gain computer's shape for a limit amount A (clamped to 0..1): slope 0.667 + 0.25 A
// and knee 12 - 7 A dB.
struct Shape {
  simd::f32x4 slope, knee;
};
[[gnu::always_inline]] inline Shape shape4(simd::f32x4 limit) {
  using namespace simd;
  const f32x4 a = vmin(vmax(limit, splat(0.0f)), splat(1.0f));
  return {splat(0.667f) + splat(0.25f) * a, splat(12.0f) - splat(7.0f) * a};
}

// The reduction in dB the cell aims at for four detector values, from the threshold (dB)
// and the shape.
[[gnu::always_inline]] inline simd::f32x4 target4(simd::f32x4 detector, simd::f32x4 threshold,
                                                  const Shape& shape) {
  using namespace simd;
  const f32x4 over = kernels::db_from_gain4(vmax(detector, splat(kLevelFloor))) - threshold;
  return classic_kernels::soft_knee4(over, shape.slope, shape.knee);
}

// The same, with the limit amount.
[[gnu::always_inline]] inline simd::f32x4 target4(simd::f32x4 detector, simd::f32x4 threshold,
                                                  simd::f32x4 limit) {
  return target4(detector, threshold, shape4(limit));
}

// The warmth stage's factors for a warmth setting: N = 0.9 warmth + 0.05 and the output
// scale 0.5 / N normalised to unity small-signal gain.
template <class V>
struct WarmthLanes {
  V n, out;
};
using Warmth = WarmthLanes<simd::f32x4>;
template <class V>
[[gnu::always_inline]] inline WarmthLanes<V> warmth_factors(V warmth) {
  const V n = 0.9f * warmth + 0.05f;
  return {n, 0.5f / n * kWarmthSlopeNorm};
}
[[gnu::always_inline]] inline Warmth warmth_factors4(simd::f32x4 warmth) {
  return warmth_factors(warmth);
}

// The warmth stage of both channels, on four lanes or eight: the input times
// 10^(-reduction / 20) times the make-up gain through tanh(2 N x + 0.3), scaled to unity
// small-signal gain.
template <class V>
[[gnu::always_inline]] inline void warmth_stage(V left, V right, V reduction, V makeup,
                                                const WarmthLanes<V>& f, V& wet_l, V& wet_r) {
  const V gain = kernels::exp2_nonpos_lanes(reduction * -kernels::kDbToLog2) * makeup;
  const V in = 2.0f * f.n * gain;
  wet_l = (kernels::tanh_split_lanes(in * left + kWarmthBias) - kTanhWarmthBias) * f.out;
  wet_r = (kernels::tanh_split_lanes(in * right + kWarmthBias) - kTanhWarmthBias) * f.out;
}
[[gnu::always_inline]] inline void warmth4(simd::f32x4 left, simd::f32x4 right,
                                           simd::f32x4 reduction, simd::f32x4 makeup,
                                           const Warmth& f, simd::f32x4& wet_l,
                                           simd::f32x4& wet_r) {
  warmth_stage(left, right, reduction, makeup, f, wet_l, wet_r);
}

// The same, with the warmth setting.
[[gnu::always_inline]] inline void warmth4(simd::f32x4 left, simd::f32x4 right,
                                           simd::f32x4 reduction, simd::f32x4 makeup,
                                           simd::f32x4 warmth, simd::f32x4& wet_l,
                                           simd::f32x4& wet_r) {
  warmth4(left, right, reduction, makeup, warmth_factors4(warmth), wet_l, wet_r);
}

// ---- runs ----

// target4 over m frames.
void target_block(const float* detector, const float* threshold, const float* limit, float* target,
                  std::size_t m);
void target_block_scalar(const float* detector, const float* threshold, const float* limit,
                         float* target, std::size_t m);

// The warmth stage over m frames: eight at a time while they last, then four.
void warmth_block(const float* left, const float* right, const float* reduction,
                  const float* makeup, const float* warmth, float* wet_l, float* wet_r,
                  std::size_t m);
void warmth_block_scalar(const float* left, const float* right, const float* reduction,
                         const float* makeup, const float* warmth, float* wet_l, float* wet_r,
                         std::size_t m);

}  // namespace brovane::opto_kernels
