#pragma once
// The compressor's vector passes over one chunk. Block processing runs in passes over
// one chunk: the per-frame level conversions and the gain computer are element-wise and
// run eight frames at a time (built for AVX2 too; the scalar path runs their scalar
// twins); only the key filters and the envelope recursion are sequential. Every
// element-wise pass computes the same function of its inputs whatever the chunk
// boundaries and the vector path are, so the output depends on neither.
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

// One chunk of m frames (m <= kCompressorChunk), in place: levels, detector, envelope,
// output and meter offers. side_l / side_r are the sidechain key of these frames, or null
// when the chunk's own input is the key. Updates the reduction and the key filter states.
void process_chunk(Compressor& c, const BlockSettings& s, float* left, float* right,
                   const float* side_l, const float* side_r, std::size_t m);

}  // namespace brovane::compressor_kernels
