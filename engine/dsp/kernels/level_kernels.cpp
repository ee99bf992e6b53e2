/*
 * Converts runs between linear gain and decibels by applying a per-value function, in groups of
 * four or singly.
 */
#include "engine/dsp/kernels/level_kernels.hpp"

namespace brovane::kernels {

using simd::f32x4;
using simd::load_at;
using simd::splat;
using simd::store_at;

void db_from_gain_block(const float* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) store_at(out, i, n, db_from_gain4(load_at(in, i, n)));
}

void db_from_gain_block_scalar(const float* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = db_from_gain_scalar(in[i]);
}

void gain_from_db_block(const float* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    // The multiplication turns decibels into a base-two exponent, so one exp2 does the work of a
    // power of ten.
    store_at(out, i, n, exp2_nonpos4(load_at(in, i, n) * splat(kDbToLog2)));
  }
}

void gain_from_db_block_scalar(const float* in, float* out, std::size_t n) {
  // Keeps the vector loop's constant and order of steps; change both together.
  for (std::size_t i = 0; i < n; ++i) out[i] = exp2_nonpos_scalar(in[i] * kDbToLog2);
}

}  // namespace brovane::kernels
