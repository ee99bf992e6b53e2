#pragma once
// The retro effect's block passes. Each vector form has a `_scalar` twin with the same
// operations, hence the same bits; the curves use the shared tanh, pow and sine
// approximations (a few ulp from the library's).
#include <cstddef>
#include <cstdint>

namespace brovane::kernels {

// The wobble's delay in frames: d[i] = latency + wobble[i] (2.6 sin(2 pi wow[i]) +
// drift[i] + 0.1 sin(2 pi flutter[i])) 0.001 rate.
void retro_delay_block(const float* wobble, const float* wow, const float* flutter,
                       const float* drift, float latency, float rate, float* d, std::size_t n);
void retro_delay_block_scalar(const float* wobble, const float* wow, const float* flutter,
                              const float* drift, float latency, float rate, float* d,
                              std::size_t n);

// Reads two delay memories of `size` (a power of two) frames at the fractional delays
// d[i] behind write positions position + i (masked), by Catmull-Rom interpolation.
// Frame i must not reach past its own write position: every d[i] above 1.
void retro_delay_read_block(const float* left, const float* right, std::uint32_t size,
                            std::uint32_t position, const float* d, float* out_l, float* out_r,
                            std::size_t n);
void retro_delay_read_block_scalar(const float* left, const float* right, std::uint32_t size,
                                   std::uint32_t position, const float* d, float* out_l,
                                   float* out_r, std::size_t n);

// The soft drive over `frames` frames of four sub-samples each (two sub-sample pairs,
// left and right), with amount v = amount[i]: (1 - v) u + v tanh(N u) N^-0.75, N = 1 + 12 v^2.
void retro_distort_block(const float* amount, float* pairs, std::size_t frames);
void retro_distort_block_scalar(const float* amount, float* pairs, std::size_t frames);

// The tape drive in place on both channels where amount m = amount[i] is above 1e-4:
// z = Q x, x += (tanh(z + 0.05 z^2 / (z^2 + 1)) Q^-0.8 - x) min(m, 1) + 1e-20, Q = 1 + 3m.
void retro_magnetic_block(const float* amount, float* left, float* right, std::size_t n);
void retro_magnetic_block_scalar(const float* amount, float* left, float* right, std::size_t n);

// out = (wet mix + dry (1 - mix)) gain per channel, mid = (out_l + out_r) / 2; returns the
// largest |out| (a NaN is passed over) and sets `finite` false where an output is not.
float retro_output_block(const float* wet_l, const float* wet_r, const float* dry_l,
                         const float* dry_r, const float* mix, const float* gain, float* out_l,
                         float* out_r, float* mid, std::size_t n, bool& finite);
float retro_output_block_scalar(const float* wet_l, const float* wet_r, const float* dry_l,
                                const float* dry_r, const float* mix, const float* gain,
                                float* out_l, float* out_r, float* mid, std::size_t n,
                                bool& finite);

}  // namespace brovane::kernels
