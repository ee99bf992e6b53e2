#pragma once
// The grain reader's interpolation taps: 257 phases (fraction p / 256) of an eight-tap
// Blackman-windowed sinc over samples i - 3 .. i + 4, each phase normalised to a sum of 1.
#include <array>
#include <cstddef>

namespace brovane {

inline constexpr std::size_t kSincPhases = 257;
inline constexpr std::size_t kSincTaps = 8;

using SincTable = std::array<float, kSincPhases * kSincTaps>;

SincTable make_sinc_table();

}  // namespace brovane
