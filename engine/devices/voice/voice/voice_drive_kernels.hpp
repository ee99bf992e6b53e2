#pragma once
// The voice shifter's drive: tanh saturation made alias-reduced by its antiderivative,
// y = (F(x) - F(xp)) / (x - xp) with F(z) = |z| + log1p(e^-2|z|) - ln 2 and xp the
// previous pre-gained input. F and the quotient are taken in double: at 36 dB of drive F is
// close to |x| - ln 2 and, in single precision, the quotient just above the |x - xp| = 1e-4
// switch would be off by several percent. Because the memory is the input, not the output,
// every frame is computed independently and the passes run four frames at a time; each
// pass has a `_scalar` twin giving the same bits.
#include <cstddef>

namespace brovane::kernels {

// Below this smoothed drive (dB) the shaper is out: the wet sample passes and xp is 0.
inline constexpr float kDriveFloorDb = 1e-4f;

// F(z) in double, within 1e-12 of the true value; F(0) is exactly 0, a NaN stays NaN.
double tanh_integral_scalar(double z);

// Per-frame drive coefficients from the smoothed drive in dB: gain g = 10^(D / 20), makeup
// 0.25 / tanh(0.25 g) (a signal peaking at 0.25 keeps its level) and blend min(D / 6, 1)
// (the driven sound fades in over the first 6 dB). Frames with D <= kDriveFloorDb get gain
// 0, makeup 1 and blend 0, which drive_block reads as "shaper out".
void drive_coefficients(const float* drive_db, float* gain, float* makeup, float* blend,
                        std::size_t n);
void drive_coefficients_scalar(const float* drive_db, float* gain, float* makeup,
                               float* blend, std::size_t n);

// One channel through the shaper, in place allowed (out may be wet): x = g w, y the
// quotient above (tanh((x + xp) / 2) when |x - xp| < 1e-4), out = w + (makeup y - w) blend;
// frames with gain 0 pass w and leave xp at 0. `prev` is xp on entry and the last x on
// return.
void drive_block(const float* wet, const float* gain, const float* makeup, const float* blend,
                 float* out, std::size_t n, float& prev);
void drive_block_scalar(const float* wet, const float* gain, const float* makeup,
                        const float* blend, float* out, std::size_t n, float& prev);

}  // namespace brovane::kernels
