#pragma once
// The bus compressor's passes over one chunk. The gain computer and the gain stage are
// element-wise and run four frames at a time, each with a `_scalar` twin that gives the
// same bits; the detector filters and the envelopes are sequential.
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

// Both detector filters over n frames of the key (they always run, used or not), the
// outputs into out_l / out_r. Non-finite states and states below the denormal guard are
// cleared.
void run_detector_filters(BusCompressor& c, const float* key_l, const float* key_r, float* out_l,
                          float* out_r, std::size_t n);

// The envelopes over n targets; env[i] = the reduction applied at frame i.
void run_envelopes(BusCompressor& c, const float* target, float* env, std::size_t n);

}  // namespace brovane::buscomp_kernels
