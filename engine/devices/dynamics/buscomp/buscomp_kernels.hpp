#pragma once
// The bus compressor's passes over one chunk. The gain computer and the gain stage are
// element-wise and run four frames at a time, each with a `_scalar` twin that gives the
// same bits; the detector filters and the envelopes are sequential, and interleaved with
// the gain computer.
#include <cstddef>

#include "engine/devices/dynamics/buscomp/buscomp.hpp"

namespace brovane::buscomp_kernels {

// Target reduction in dB with the fixed 3 dB soft knee: over = 20 log10(max(det, 1e-9))
// - threshold; slope (over + 1.5)^2 / 6 inside the knee, slope x over above it, else 0.
void gain_targets(const float* det, const float* threshold_db, const float* slope, float* out,
                  std::size_t n);
void gain_targets_scalar(const float* det, const float* threshold_db, const float* slope,
                         float* out, std::size_t n);

// In place: x + (x M G - x) W with G = 10^(-reduction / 20), make-up M and mix W per
// frame; level[i] = the larger output magnitude.
void apply_gain(float* left, float* right, const float* reduction_db, const float* makeup,
                const float* mix, float* level, std::size_t n);
void apply_gain_scalar(float* left, float* right, const float* reduction_db, const float* makeup,
                       const float* mix, float* level, std::size_t n);

// The sequential part of one chunk of m frames: both detector filters over the key (they
// always run, used or not; non-finite states and states below the denormal guard are
// cleared), the detector level into scratch.det, the targets (gain_targets' function of
// the detector and scratch.threshold / scratch.slope) and the envelopes, the reduction
// of every frame into scratch.env. Updates the filter states and the envelopes.
void run_detector(BusCompressor& c, const float* key_l, const float* key_r, std::size_t m);

}  // namespace brovane::buscomp_kernels
