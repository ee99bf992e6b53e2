#pragma once
// The limiter's element-wise passes, each with its scalar twin (same results, bit for bit).
#include <cstddef>

namespace brovane::limiter_kernels {

// The gain each frame needs to fit under `ceiling`: ceiling / peak when the frame's
// peak is above it, else 1. A frame's peak is the largest of its sample peak and the
// interpolated peaks on either side of it, between[i] (towards the frame before) and
// between[i + 1] (towards the frame after); between holds n + 1 values. A NaN peak
// needs nothing; an infinite one needs 0.
void requirement_block(const float* sample_peak, const float* between, float ceiling, float* out,
                       std::size_t n);
void requirement_block_scalar(const float* sample_peak, const float* between, float ceiling,
                              float* out, std::size_t n);

// out[i] = in[i] x gain[i] clamped to -ceiling .. ceiling; a NaN product gives 0.
void gain_clamp_block(const float* in, const float* gain, float ceiling, float* out,
                      std::size_t n);
void gain_clamp_block_scalar(const float* in, const float* gain, float ceiling, float* out,
                             std::size_t n);

// out[i] = the gain reduction in dB of gain[i]: -20 log10(max(gain[i], 1e-9)).
void reduction_db_block(const float* gain, float* out, std::size_t n);
void reduction_db_block_scalar(const float* gain, float* out, std::size_t n);

}  // namespace brovane::limiter_kernels
