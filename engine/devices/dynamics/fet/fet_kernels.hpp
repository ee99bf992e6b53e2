#pragma once
// The FET compressor's element-wise passes over one chunk: drive, level, gain computer
// and colour stage, four frames at a time, each with a `_scalar` twin that gives the same
// bits (the envelope and the DC blockers are the only sequential passes). Every element-wise pass computes the same function of its inputs wherever
// a chunk begins, so the output does not depend on the block size.
#include <cstddef>

namespace brovane::fet_kernels {

// The gliding values of one chunk, one per frame.
struct Glides {
  const float* input_gain;
  const float* slope;
  const float* knee;
  const float* all;  // all-mode amount
};

// Drive (the input times the input gain), the driven stereo level and the target
// reduction in dB of m frames. all_on: whether any frame has an all-mode amount above 0
// (when not, the all-mode stages are skipped; they would change nothing).
void target_block(const float* left, const float* right, const Glides& g, bool all_on,
                  float* drive_l, float* drive_r, float* level, float* target, std::size_t m);
void target_block_scalar(const float* left, const float* right, const Glides& g, bool all_on,
                         float* drive_l, float* drive_r, float* level, float* target,
                         std::size_t m);

// The colour stage in place on the driven frames, from the reduction after each frame
// and the all-mode amount. all_constant: every frame has the same all-mode amount.
void colour_block(float* drive_l, float* drive_r, const float* env, const float* all,
                  bool all_constant, std::size_t m);
void colour_block_scalar(float* drive_l, float* drive_r, const float* env, const float* all,
                         std::size_t m);

// The colour amount clamp((H - 0.12) / 1.28, 0, 1) of a frame with this reduction and
// all-mode amount.
float colour_amount(float env, float all);

}  // namespace brovane::fet_kernels
