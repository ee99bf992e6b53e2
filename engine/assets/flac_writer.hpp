#pragma once
// Channels of floats written as a 24-bit FLAC file (lossless, libFLAC's encoder).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brovane {

// The first two channels (at least one), for the length of the first: each sample limited
// to -1..1, times 8388608, truncated and limited to -8388608..8388607. Blocks of 4096
// samples, the total sample count in the stream information and a seek point every ten
// seconds. Missing parent folders are created (their failure: the system's text alone);
// the file is written under a temporary name beside the target and renamed over it.
// The message of the failure, or none.
std::optional<std::string> encode_flac(const std::string& path, const std::vector<std::vector<float>>& channels,
                                       std::uint32_t sample_rate);

}  // namespace brovane
