/*
 * Runs the opto gain computer and warmth stage over arrays that carry one value of every parameter
 * per frame. The block forms feed groups of frames to the inline kernels, while the scalar twins
 * spell out the same arithmetic frame by frame. No state passes between frames, so a change to a
 * formula must be made in both places to keep the two equal.
 */
#include "engine/devices/dynamics/opto/opto_kernels.hpp"

namespace brovane::opto_kernels {

using namespace simd;

void target_block(const float* detector, const float* threshold, const float* limit, float* target,
                  std::size_t m) {
  for (std::size_t i = 0; i < m; i += 4) {
    store_at(target, i, m,
             target4(load_at(detector, i, m), load_at(threshold, i, m), load_at(limit, i, m)));
  }
}

void target_block_scalar(const float* detector, const float* threshold, const float* limit,
                         float* target, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    // Limit 0 gives slope 0.667 and a 12 dB knee, limit 1 gives 0.917 and 5 dB; midway through a
    // glide, 0.792 and 8.5 dB.
    const float a = smin(smax(limit[i], 0.0f), 1.0f);
    const float slope = 0.667f + 0.25f * a;
    const float knee = 12.0f - 7.0f * a;
    // The floor keeps a silent detector's 0 out of the logarithm.
    const float over = kernels::db_from_gain_scalar(smax(detector[i], kLevelFloor)) - threshold[i];
    target[i] = classic_kernels::soft_knee_scalar(over, slope, knee);
  }
}

void warmth_block(const float* left, const float* right, const float* reduction,
                  const float* makeup, const float* warmth, float* wet_l, float* wet_r,
                  std::size_t m) {
  std::size_t whole = 0;
  for (; whole + 8 <= m; whole += 8) {
    const std::size_t i = whole;
    f32x8 wl, wr;
    warmth_stage(load8(left + i), load8(right + i), load8(reduction + i), load8(makeup + i),
                 warmth_factors(load8(warmth + i)), wl, wr);
    store8(wet_l + i, wl);
    store8(wet_r + i, wr);
  }
  // With m = 22 the loop above covers frames 0 to 15, and this one takes groups at 16 and 20, the
  // last with two frames.
  for (std::size_t i = whole; i < m; i += 4) {
    f32x4 wl, wr;
    warmth4(load_at(left, i, m), load_at(right, i, m), load_at(reduction, i, m),
            load_at(makeup, i, m), load_at(warmth, i, m), wl, wr);
    store_at(wet_l, i, m, wl);
    store_at(wet_r, i, m, wr);
  }
}

void warmth_block_scalar(const float* left, const float* right, const float* reduction,
                         const float* makeup, const float* warmth, float* wet_l, float* wet_r,
                         std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float gain = kernels::exp2_nonpos_scalar(reduction[i] * -kernels::kDbToLog2) * makeup[i];
    // Warmth 0 to 1 keeps n within 0.05 to 0.95, so the division below never meets zero.
    const float n = 0.9f * warmth[i] + 0.05f;
    const float in = 2.0f * n * gain;
    const float out = 0.5f / n * kWarmthSlopeNorm;
    // Subtracting the bias's own tanh brings silence back to 0.
    wet_l[i] = (kernels::tanh_scalar(in * left[i] + kWarmthBias) - kTanhWarmthBias) * out;
    wet_r[i] = (kernels::tanh_scalar(in * right[i] + kWarmthBias) - kTanhWarmthBias) * out;
  }
}

}  // namespace brovane::opto_kernels
