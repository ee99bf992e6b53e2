#pragma once
// Audio files to at most two channels of floats at the file's own rate.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/or_message.hpp"

namespace brovane {

struct DecodedAudio {
  std::vector<std::vector<float>> channels;  // one or two, of equal length
  double sample_rate = 0.0;
};

// Frames per channel a file may decode to.
inline constexpr std::size_t kMaxDecodedFrames = std::size_t{1} << 27;

// Reads the file through our own stream over it (a regular file only, opened without
// blocking: "cannot open {path}: not a regular file" for a FIFO, a device or a folder): the container readers for WAV, AIFF,
// CAF, MP4/M4A, Matroska/WebM, Ogg, FLAC and MP3, the decoders for integer and float
// PCM, ADPCM, AAC, ALAC, FLAC, MP3 and Vorbis. No reader can open a second file or a
// URL. The first two channels of the default audio track are kept; encoder delay and
// padding are trimmed where the file records them. A packet that fails to decode is
// skipped; any other failure ends decoding with what was decoded kept.
OrMessage<DecodedAudio> decode_audio_file(const std::string& path);

// The extension the format probe is told: the text after the last dot of the file name,
// unless that dot starts the name or the text is empty or not valid UTF-8.
std::optional<std::string> extension_hint(std::string_view path);

}  // namespace brovane
