#pragma once
// The amp's chain over one chunk, as vector passes and as their scalar twin, which gives
// the same bits. The vector form runs every stage over the chunk: each run of sections
// between two clipping stages as a wavefront (two sections, left and right of each, in the
// lanes of one vector, section j on frame t - j at step t), each clipping stage four values
// at a time. The twin runs one channel, then the other, one sample at a time through
// BiquadSection steps and tanh_scalar.
#include <cstddef>

#include "engine/devices/colour/amp/amp.hpp"

namespace brovane::amp_kernels {

// Runs m (<= kAmpChunk) frames of left and right through the chain in place, with the
// record's sections and settings, settling the section states at every check point of the
// running frame count (and advancing it); returns the largest |pre-gain x voiced input| of
// both channels (a NaN is never taken).
float chain_run(AmpSim& a, float* left, float* right, std::size_t m);
float chain_run_scalar(AmpSim& a, float* left, float* right, std::size_t m);

// The largest of `start`, |left[i]| and |right[i]| over n frames (a NaN is never taken).
float stereo_abs_peak(const float* left, const float* right, std::size_t n, float start);
float stereo_abs_peak_scalar(const float* left, const float* right, std::size_t n, float start);

// Whether every sample of both channels is finite.
bool all_finite(const float* left, const float* right, std::size_t n);
bool all_finite_scalar(const float* left, const float* right, std::size_t n);

}  // namespace brovane::amp_kernels
