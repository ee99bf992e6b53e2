#pragma once
// The amp's chain over one run, as vector passes (left and right in the lanes of each
// section, every stage over the run, the clipping stages four values at a time) and as its
// scalar twin (one channel, then the other, one sample at a time through BiquadSection
// steps and tanh_scalar), which gives the same bits.
#include <cstddef>

#include "engine/devices/colour/amp/amp.hpp"

namespace brovane::amp_kernels {

// Runs m (<= kAmpRun) frames of left and right through the chain in place, with the
// record's sections and settings; returns the largest |pre-gain x voiced input| of both
// channels (a NaN is never taken).
float chain_run(AmpSim& a, float* left, float* right, std::size_t m);
float chain_run_scalar(AmpSim& a, float* left, float* right, std::size_t m);

// The largest of `start`, |left[i]| and |right[i]| over n frames (a NaN is never taken).
float stereo_abs_peak(const float* left, const float* right, std::size_t n, float start);
float stereo_abs_peak_scalar(const float* left, const float* right, std::size_t n, float start);

// Whether every sample of both channels is finite.
bool all_finite(const float* left, const float* right, std::size_t n);
bool all_finite_scalar(const float* left, const float* right, std::size_t n);

}  // namespace brovane::amp_kernels
