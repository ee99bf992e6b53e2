#pragma once
// Channels of floats written as a RIFF WAVE file: 8-, 16- or 24-bit integers, or 32-bit
// floats.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/or_message.hpp"

namespace brovane {

struct Written {};

// Writes the first `channel_count` channels, frame by frame, for the length of the first
// channel (every channel written must be that long). Missing parent folders are created.
// Integers: clamped to -1..1, scaled by 2^(bits-1) - 1 and rounded half away from zero,
// with triangular dither at 8 and 16 bits; floats are written as they are. A frame holds
// at most 65535 bytes and the data at most 4 GiB, as the header's fields do. The file is
// written under a unique temporary name beside the target and renamed over it, so an old
// file survives a failure. With `WavTarget::fresh` an existing file is never replaced:
// the write then fails with kWavTargetExists and leaves that file as it was.
enum class WavTarget { replace, fresh };
inline constexpr const char* kWavTargetExists = "a file of that name is there already";
OrMessage<Written> write_wav_file(const std::string& path, const std::vector<std::vector<float>>& channels,
                                  unsigned channel_count, double sample_rate, std::uint16_t bits,
                                  WavTarget target = WavTarget::replace);

}  // namespace brovane
