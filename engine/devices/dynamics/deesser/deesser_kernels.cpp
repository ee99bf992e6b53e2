/*
 * Turns the detector envelope into a reduction in dB, then applies that reduction to everything in
 * the input but its low band. The glide that the record describes has to run between the two
 * passes, on the array the first one fills. Both vector loops step four frames at a time and hand
 * n to the loads and stores, since the last group can be shorter.
 */
#include "engine/devices/dynamics/deesser/deesser_kernels.hpp"

#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {

using namespace simd;
using kernels::kDbToLog2;

void reduction_target_block(const float* envelope, float* out, std::size_t n, float threshold_db,
                            float amount_db) {
  for (std::size_t i = 0; i < n; i += 4) {
    // The floor keeps a silent envelope of 0 away from the logarithm. With a threshold of -30 and
    // an amount of 8, an envelope of 0.1 is about -20 dB, 10 over, and is capped at 8.
    const f32x4 db = kernels::db_from_gain4(vmax(load_at(envelope, i, n), splat(kLevelFloor)));
    const f32x4 over = vmax(db - splat(threshold_db), splat(0.0f));
    store_at(out, i, n, vmin(over, splat(amount_db)));
  }
}

void reduction_target_block_scalar(const float* envelope, float* out, std::size_t n,
                                   float threshold_db, float amount_db) {
  for (std::size_t i = 0; i < n; ++i) {
    const float db = kernels::db_from_gain_scalar(smax(envelope[i], kLevelFloor));
    out[i] = smin(smax(db - threshold_db, 0.0f), amount_db);
  }
}

void split_gain_block(float* left, float* right, const float* low_l, const float* low_r,
                      const float* reduction, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 g = kernels::exp2_nonpos4(load_at(reduction, i, n) * splat(-kDbToLog2));
    // Working with g - 1 makes the correction term exactly zero at g = 1.
    const f32x4 g1 = g - splat(1.0f);
    const f32x4 xl = load_at(left, i, n);
    const f32x4 xr = load_at(right, i, n);
    store_at(left, i, n, xl + (xl - load_at(low_l, i, n)) * g1);
    store_at(right, i, n, xr + (xr - load_at(low_r, i, n)) * g1);
  }
}

void split_gain_block_scalar(float* left, float* right, const float* low_l, const float* low_r,
                             const float* reduction, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float g1 = kernels::exp2_nonpos_scalar(reduction[i] * -kDbToLog2) - 1.0f;
    left[i] = left[i] + (left[i] - low_l[i]) * g1;
    right[i] = right[i] + (right[i] - low_r[i]) * g1;
  }
}

}  // namespace brovane
