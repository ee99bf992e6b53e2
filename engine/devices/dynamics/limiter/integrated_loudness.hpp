#pragma once
// Integrated loudness of a whole stereo recording (ITU-R BS.1770): the loudness meter's
// K-weighting and 400 ms blocks every 100 ms, an absolute gate at -70 LUFS and a
// relative gate 10 LU under the mean of the blocks that pass it.
#include <span>

namespace brovane {

// LUFS of left and right (the shorter length counts); kSilentLufs when no block passes
// the gates, including a recording shorter than one 400 ms block.
double integrated_loudness(std::span<const float> left, std::span<const float> right, float sample_rate);

}  // namespace brovane
