#pragma once
// The echo's block passes around its sequential loop: wobble offsets from the wow and
// flutter phases, the saturation drive, and the output stage
// (duck gain, width, wet peak, mix). Each vector form has a `_scalar` twin with the same
// operations in the same order (the same bits).
#include <cstddef>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

// Wobble below this amount is off: no offset, the phases stand still.
inline constexpr float kEchoWobbleFloor = 0.0001f;

// out[i] = wobble[i] x scale x (2 sin(2 pi wow[i]) + 0.12 sin(2 pi flutter[i])
//          + 0.05 sin(2 pi 2.71 flutter[i])) where wobble[i] > kEchoWobbleFloor, else 0.
void echo_wobble_block(const float* wobble, const float* wow, const float* flutter, float scale,
                       float* out, std::size_t n);
void echo_wobble_block_scalar(const float* wobble, const float* wow, const float* flutter,
                              float scale, float* out, std::size_t n);

// The saturation's drive k = 1 + 5 x saturation and its inverse 1 / k.
void echo_drive_block(const float* saturation, float* drive, float* inv_drive, std::size_t n);
void echo_drive_block_scalar(const float* saturation, float* drive, float* inv_drive,
                             std::size_t n);

// The runs of the output stage for one chunk.
struct EchoOutputRuns {
  float* left;          // dry in, mixed out
  float* right;
  const float* wet_l;   // before ducking and width
  const float* wet_r;
  const float* gain;    // ducking gain
  const float* width;
  const float* mix;
  float* wet_peak;      // max(|wetL|, |wetR|) after ducking and width
};

// Per frame: wet x gain, then width (mid + side x width) where |width - 1| > 1e-5, the
// wet peak, and out = in x (1 - mix) + wet x mix.
void echo_output_block(const EchoOutputRuns& runs, std::size_t n);
void echo_output_block_scalar(const EchoOutputRuns& runs, std::size_t n);

}  // namespace brovane::kernels
