#pragma once
// The opto compressor's element-wise passes over one chunk: the cell's gain computer and
// the warmth stage, four frames at a time, each with a `_scalar` twin that gives the same
// bits (the detector, the cell's envelopes and memory and the DC blockers are the
// sequential passes).
#include <cstddef>

namespace brovane::opto_kernels {

// The reduction in dB the cell aims at for each detector value, from the threshold (dB)
// and the limit amount of the frame: slope 0.667 + 0.25 A and knee 12 - 7 A dB, A the
// amount clamped to 0..1.
void target_block(const float* detector, const float* threshold, const float* limit,
                  float* target, std::size_t m);
void target_block_scalar(const float* detector, const float* threshold, const float* limit,
                         float* target, std::size_t m);

// The warmth stage of both channels: the input times 10^(-reduction / 20) times the
// make-up gain through a biased tanh scaled to unity small-signal gain.
void warmth_block(const float* left, const float* right, const float* reduction,
                  const float* makeup, const float* warmth, float* wet_l, float* wet_r,
                  std::size_t m);
void warmth_block_scalar(const float* left, const float* right, const float* reduction,
                         const float* makeup, const float* warmth, float* wet_l, float* wet_r,
                         std::size_t m);

}  // namespace brovane::opto_kernels
