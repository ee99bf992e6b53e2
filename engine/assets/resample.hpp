#pragma once
// Sample-rate conversion of whole channels by a windowed sinc: 128 taps, cutoff 0.95 of
// the lower rate's Nyquist frequency, 128 sub-sample phases with linear interpolation
// between them, a Blackman-Harris window squared.
#include <cstddef>
#include <vector>

namespace brovane {

inline constexpr std::size_t kResampleTaps = 128;
inline constexpr std::size_t kResamplePhases = 128;

// The channels at to_rate: round(to_rate x frames / from_rate) frames each, the
// converter's own delay of trunc(64 x ratio) output frames taken off the front. Rates
// within half a hertz return the channels as they are, as do rates that are not finite
// and positive, ratios outside 1/64 .. 64 and outputs longer than the decoder's cap. A
// channel shorter than the first reads zeros past its end.
std::vector<std::vector<float>> resample_channels(const std::vector<std::vector<float>>& channels,
                                                  double from_rate, double to_rate);

// The same conversion by a plain loop: the reference the tests and the benchmark compare.
std::vector<std::vector<float>> resample_channels_scalar(
    const std::vector<std::vector<float>>& channels, double from_rate, double to_rate);

}  // namespace brovane
