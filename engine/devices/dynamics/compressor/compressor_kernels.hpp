#pragma once
// The compressor's vector passes over one chunk. Block processing runs in passes over
// one chunk: the per-frame level conversions and the gain computer are element-wise and
// run four frames at a time; only the key filters and the envelope recursion are
// sequential. Every element-wise pass computes the same function of its inputs whatever
// the chunk boundaries are, so the output does not depend on the block size.
#include <cstddef>

#include "engine/devices/dynamics/compressor/compressor.hpp"

namespace brovane::compressor_kernels {

// Settings of one block, derived once.
struct BlockSettings {
  float threshold_db;
  float slope;
  float knee_test;  // the knee width, or -1 for a hard knee (no level is inside it)
  float half_knee;
  float two_knee;
  float range_db;
  float attack;
  float release;
  float makeup;
  float mix;
  float dry;
};

BlockSettings block_settings(const Compressor& c);

// Detector, targets, envelope and (unless listening) output of one chunk of m <= 
// kCompressorChunk frames, in place. key_l / key_r are the unfiltered key (m frames).
// Stores the detector and the reduction of every frame in the scratch (the filtered key
// too when the key filter is on) and returns the reduction after the last frame.
float run_gain_stage(Compressor& c, const BlockSettings& s, bool listen, float* left,
                     float* right, const float* key_l, const float* key_r, std::size_t m);

}  // namespace brovane::compressor_kernels
