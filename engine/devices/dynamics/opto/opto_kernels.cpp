#include "engine/devices/dynamics/opto/opto_kernels.hpp"

#include "engine/devices/dynamics/classic_kernels.hpp"
#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane::opto_kernels {
namespace {

using namespace simd;
using classic_kernels::soft_knee4;
using classic_kernels::soft_knee_scalar;

constexpr float kBias = 0.3f;
constexpr float kTanhBias = 0.29131263f;  // tanh(0.3)
constexpr float kSlopeNorm = 1.0927327f;  // 1 / (1 - tanh(0.3)^2)

[[gnu::always_inline]] inline f32x4 warmth4(f32x4 x, f32x4 gain, f32x4 twice_n, f32x4 scale) {
  return (kernels::tanh4(twice_n * x * gain + splat(kBias)) - splat(kTanhBias)) * scale *
         splat(kSlopeNorm);
}

inline float warmth_scalar(float x, float gain, float twice_n, float scale) {
  return (kernels::tanh_scalar(twice_n * x * gain + kBias) - kTanhBias) * scale * kSlopeNorm;
}

}  // namespace

void target_block(const float* detector, const float* threshold, const float* limit,
                  float* target, std::size_t m) {
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 a = vmin(vmax(load_at(limit, i, m), splat(0.0f)), splat(1.0f));
    const f32x4 slope = splat(0.667f) + splat(0.25f) * a;
    const f32x4 knee = splat(12.0f) - splat(7.0f) * a;
    const f32x4 over = kernels::db_from_gain4(vmax(load_at(detector, i, m), splat(kLevelFloor))) -
                       load_at(threshold, i, m);
    store_at(target, i, m, soft_knee4(over, slope, knee));
  }
}

void target_block_scalar(const float* detector, const float* threshold, const float* limit,
                         float* target, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float a = smin(smax(limit[i], 0.0f), 1.0f);
    const float slope = 0.667f + 0.25f * a;
    const float knee = 12.0f - 7.0f * a;
    const float over = kernels::db_from_gain_scalar(smax(detector[i], kLevelFloor)) - threshold[i];
    target[i] = soft_knee_scalar(over, slope, knee);
  }
}

void warmth_block(const float* left, const float* right, const float* reduction,
                  const float* makeup, const float* warmth, float* wet_l, float* wet_r,
                  std::size_t m) {
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 gain =
        kernels::exp2_nonpos4(load_at(reduction, i, m) * splat(-kernels::kDbToLog2)) *
        load_at(makeup, i, m);
    const f32x4 n = splat(0.9f) * load_at(warmth, i, m) + splat(0.05f);
    const f32x4 twice_n = splat(2.0f) * n;
    const f32x4 scale = splat(0.5f) / n;
    store_at(wet_l, i, m, warmth4(load_at(left, i, m), gain, twice_n, scale));
    store_at(wet_r, i, m, warmth4(load_at(right, i, m), gain, twice_n, scale));
  }
}

void warmth_block_scalar(const float* left, const float* right, const float* reduction,
                         const float* makeup, const float* warmth, float* wet_l, float* wet_r,
                         std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float gain =
        kernels::exp2_nonpos_scalar(reduction[i] * -kernels::kDbToLog2) * makeup[i];
    const float n = 0.9f * warmth[i] + 0.05f;
    const float twice_n = 2.0f * n;
    const float scale = 0.5f / n;
    wet_l[i] = warmth_scalar(left[i], gain, twice_n, scale);
    wet_r[i] = warmth_scalar(right[i], gain, twice_n, scale);
  }
}

}  // namespace brovane::opto_kernels
