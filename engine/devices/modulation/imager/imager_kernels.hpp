#pragma once
// The imager's block passes: vector forms and their one-frame-at-a-time `_scalar` twins,
// which give the same bits.
#include <array>
#include <cstddef>

namespace brovane {

// The side signal (left - right) x 0.5 of n frames (the side high-pass's input).
void side_block(const float* left, const float* right, float* side, std::size_t n);
void side_block_scalar(const float* left, const float* right, float* side, std::size_t n);

struct ImagerMix {
  // The high-passed side (n frames), or null when the side passes unfiltered.
  const float* filtered_side;
  float width;
  float gain;
};

// Left and right in place: mid and side are formed in doubles, side x width, out left =
// (mid + side) x gain, out right = (mid - side) x gain, each rounded once. With width 1,
// gain 1 and no filter the output is the input (whenever left + right is exact in
// doubles, i.e. unless one channel is below 2^-29 of the other). Writes the mid and the
// side after width, as floats, for the averages.
void imager_mix_block(float* left, float* right, const ImagerMix& mix, float* mid, float* side,
                      std::size_t n);
void imager_mix_block_scalar(float* left, float* right, const ImagerMix& mix, float* mid,
                             float* side, std::size_t n);

// The largest |v[i]| over n values, at least `start` (a NaN is never taken).
float abs_peak(float start, const float* v, std::size_t n);
float abs_peak_scalar(float start, const float* v, std::size_t n);

// The running averages' inputs over n frames weighted for a one-pole average, frame i by
// weight[i]: sums of left x right, left^2, right^2, mid^2 and side^2 in this order.
using ImagerSums = std::array<float, 5>;
ImagerSums imager_weighted_sums(const float* left, const float* right, const float* mid,
                                const float* side, const float* weight, std::size_t n);
ImagerSums imager_weighted_sums_scalar(const float* left, const float* right, const float* mid,
                                       const float* side, const float* weight, std::size_t n);

}  // namespace brovane
