#pragma once
// The saturator's block passes: the curve over a run of sub-samples and the crossfade
// from the previous mode's curve. Each vector form has a `_scalar` twin with the same
// operations, hence the same bits; both follow saturation_curve within a few ulp (their
// tanh, exp and pow are the shared vector approximations).
#include <cstddef>
#include <cstdint>

namespace brovane::kernels {

// out[i] = curve `mode` (0..8, above 8 reads 8) of in[i]. out may be in.
void saturator_curve_block(std::uint8_t mode, const float* in, float* out, std::size_t n);
void saturator_curve_block_scalar(std::uint8_t mode, const float* in, float* out, std::size_t n);

// One value of the curve, as the block passes compute it.
float saturator_curve_scalar(std::uint8_t mode, float x);

// Frame i owns cur[i*width .. (i+1)*width): cur = cur*(1 - fade[i]) + fade[i]*prev.
void saturator_fade_block(float* cur, const float* prev, const float* fade, std::size_t frames,
                          std::size_t width);
void saturator_fade_block_scalar(float* cur, const float* prev, const float* fade,
                                 std::size_t frames, std::size_t width);

}  // namespace brovane::kernels
