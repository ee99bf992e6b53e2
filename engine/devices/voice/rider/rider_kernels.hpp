#pragma once
// The vocal rider's block passes, each with a `_scalar` twin that gives the same bits.
// Nothing outside out[0..n) is written; out may be an input.
#include <cstddef>

namespace brovane::kernels {

// Mean squares below this read as this: -140 dB, below every gate.
inline constexpr float kRiderPowerFloor = 1e-14f;

// out[i] = 10 log10(max(ms[i], 1e-14)): a mean square in dB.
void power_db_block(const float* ms, float* out, std::size_t n);
void power_db_block_scalar(const float* ms, float* out, std::size_t n);

// out[i] = 10^(ride_db[i] / 20) x trim[i]: the ride gain with the output trim.
void ride_gain_block(const float* ride_db, const float* trim, float* out, std::size_t n);
void ride_gain_block_scalar(const float* ride_db, const float* trim, float* out, std::size_t n);

// out[i] = sqrt(max(ms[i], 1e-14)): a mean square as an RMS level.
void rms_block(const float* ms, float* out, std::size_t n);
void rms_block_scalar(const float* ms, float* out, std::size_t n);

}  // namespace brovane::kernels
