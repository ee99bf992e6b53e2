// Fuzz target: arbitrary bytes as an audio file, through the decoder. The first byte
// picks the file name's extension (the probe's hint), the rest is the file.
//
// Beyond not crashing: a success has one or two channels of equal length within the
// cap, every sample finite, and a positive rate.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/assets/audio_decode.hpp"

namespace {

const char* const kExtensions[] = {"wav", "aiff", "caf", "m4a", "mkv", "ogg", "flac", "mp3", "", "txt"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* ext = kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])];
  const std::string path = "/tmp/brovane-decode-fuzz-" + std::to_string(::getpid()) + (*ext ? "." : "") + ext;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  const auto got = brovane::decode_audio_file(path);
  std::remove(path.c_str());
  if (!got) return 0;
  const auto& a = got.value();
  if (a.channels.empty() || a.channels.size() > 2 || !(a.sample_rate > 0.0)) std::abort();
  for (const auto& ch : a.channels) {
    if (ch.size() != a.channels[0].size() || ch.size() > brovane::kMaxDecodedFrames) std::abort();
    for (float v : ch) {
      if (!std::isfinite(v)) std::abort();
    }
  }
  return 0;
}
