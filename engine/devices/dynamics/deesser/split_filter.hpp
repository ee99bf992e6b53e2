#pragma once
// The de-esser's band split: four cascades of two sections (left low, right low, left
// high, right high) run frame by frame. Every kSplitCheckPeriod frames of the running
// count the section states are checked: tiny ones (below the denormal guard) and
// non-finite ones are cleared, so that silence ends in zeros and a NaN does not stay.
#include <cstddef>
#include <cstdint>

#include "engine/devices/dynamics/deesser/deesser.hpp"

namespace brovane {

inline constexpr std::uint32_t kSplitCheckPeriod = 16;

struct SplitBands {
  float* low_l;
  float* low_r;
  float* high_l;
  float* high_r;
};

// Frames [0, n) of left and right through the sections; `phase` counts the frames since
// the last check and is carried from block to block.
void split_run(DeEsserSections& sections, std::uint32_t& phase, const float* left,
               const float* right, const SplitBands& out, std::size_t n);
void split_run_scalar(DeEsserSections& sections, std::uint32_t& phase, const float* left,
                      const float* right, const SplitBands& out, std::size_t n);

}  // namespace brovane
