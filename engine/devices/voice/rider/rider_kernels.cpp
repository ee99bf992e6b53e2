/*
 * Runs the header's four-frame forms over whole arrays, beside plain loops that must keep the same
 * operations in the same order to give equal bits.
 */
#include "engine/devices/voice/rider/rider_kernels.hpp"

#include <cmath>

#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

using namespace simd;

// The index and n go to every load and store because the last group may be short: n = 6 gives
// groups at 0 and 4, the second with two frames.
void power_db_block(const float* ms, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) store_at(out, i, n, power_db4(load_at(ms, i, n)));
}

void power_db_block_scalar(const float* ms, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = db_from_gain_scalar(smax(ms[i], kRiderPowerFloor)) * 0.5f;
}

void ride_gain_block(const float* ride_db, const float* trim, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    store_at(out, i, n, ride_gain4(load_at(ride_db, i, n), load_at(trim, i, n)));
  }
}

// The gain is formed as a power of two: 20 dB with a trim of 0.5 gives 10 x 0.5 = 5.
void ride_gain_block_scalar(const float* ride_db, const float* trim, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = exp2_scalar(ride_db[i] * kDbToLog2) * trim[i];
}

void rms_block(const float* ms, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) store_at(out, i, n, rms4(load_at(ms, i, n)));
}

// Silence gives 1e-7, not 0, the root of the floor.
void rms_block_scalar(const float* ms, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = std::sqrt(smax(ms[i], kRiderPowerFloor));
}

}  // namespace brovane::kernels
