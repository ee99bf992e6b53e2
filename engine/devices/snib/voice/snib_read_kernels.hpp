#pragma once
// The voices' cubic reads of the recording eight frames at a time: a voice's positions are
// stepped one by one in 64 bits beforehand, and each frame comes here as its first frame,
// fraction and level. The reads give the bits pcm_read_cubic gives.
#include <cstddef>
#include <cstdint>

#include "engine/assets/pcm/pcm_buffer.hpp"

namespace brovane::snib {

// One voice's run of frames whose four neighbours sit in one block of the buffer.
struct SnibReadRun {
  const std::int32_t* first = nullptr;  // the frame before each read
  const float* fraction = nullptr;
  const float* level = nullptr;  // 0 for a frame that adds nothing
  float pan_left = 1.0f;
  float pan_right = 1.0f;
};

// Adds level x read x pan into both mix channels over n frames (the first channel into
// both when the buffer has one) and returns the largest level x |read|, at least `peak`.
// The buffer holds at least 4 and fewer than 2^31 - 4 frames.
float snib_mix_reads(const PcmBuffer& rec, const SnibReadRun& run, std::size_t n, float* left, float* right,
                     float peak);
float snib_mix_reads_scalar(const PcmBuffer& rec, const SnibReadRun& run, std::size_t n, float* left, float* right,
                            float peak);

}  // namespace brovane::snib
