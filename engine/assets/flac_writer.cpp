/*
 * Turns float channels into a FLAC file that appears at its target path only once it is complete.
 * encode_flac makes the parent folders, opens a temporary file beside the target, hands it to
 * encode_into and renames it over the target after success. encode_into sets up libFLAC, then
 * feeds it interleaved 24-bit integers in chunks. Finishing the encoder flushes and closes the
 * file, so this has to come before the rename.
 */
#include "engine/assets/flac_writer.hpp"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdio.h>
#include <filesystem>
#include <system_error>

#include "platform/files.hpp"

namespace brovane {
namespace flac_writer_detail {

constexpr unsigned kBlockSize = 4096;
constexpr std::size_t kFeedFrames = 8192;
constexpr std::size_t kOutputBuffer = 8192;
constexpr std::uint64_t kMaxSamples = (1ull << 36) - 1;
constexpr std::uint32_t kMaxRate = 1048575;

// NaN is caught first because clamp would pass it on and its conversion to an integer is
// undefined. The scale reaches one step too far at the top: 0.5 gives 4194304 and -1.0 gives
// -8388608, but 1.0 gives 8388608 and is cut to 8388607.
FLAC__int32 to_24_bit(float v) {
  if (std::isnan(v)) return 0;
  const double x = std::clamp(static_cast<double>(v), -1.0, 1.0) * 8388608.0;
  return static_cast<FLAC__int32>(std::clamp(std::trunc(x), -8388608.0, 8388607.0));
}

struct Encoder {
  FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
  FLAC__StreamMetadata* seek = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
  // The encoder goes first, since it keeps a pointer to the seek table it was given and does not
  // own it.
  ~Encoder() {
    if (enc) FLAC__stream_encoder_delete(enc);
    if (seek) FLAC__metadata_object_delete(seek);
  }
  std::string state() const { return FLAC__stream_encoder_get_resolved_state_string(enc); }
};

// Encodes into `file` (taken over by the encoder); a message on failure.
std::optional<std::string> encode_into(FILE* file, const std::vector<std::vector<float>>& channels, std::uint32_t rate) {
  const unsigned count = channels.size() >= 2 ? 2u : 1u;
  const std::size_t frames = channels.empty() ? 0 : channels[0].size();
  Encoder e;
  if (!e.enc || !e.seek) {
    std::fclose(file);
    return "FLAC encoding failed: out of memory";
  }
  if (rate == 0 || rate > kMaxRate || frames > kMaxSamples) {
    std::fclose(file);
    return std::string("FLAC encoding failed: ") + (frames > kMaxSamples ? "too many samples" : "unsupported sample rate");
  }
  FLAC__stream_encoder_set_channels(e.enc, count);
  FLAC__stream_encoder_set_bits_per_sample(e.enc, 24);
  FLAC__stream_encoder_set_sample_rate(e.enc, rate);
  FLAC__stream_encoder_set_compression_level(e.enc, 5);
  FLAC__stream_encoder_set_blocksize(e.enc, kBlockSize);
  FLAC__stream_encoder_set_total_samples_estimate(e.enc, frames);
  // One seek point per ten seconds of samples: 480000 apart at 48000 Hz. The product cannot
  // overflow 32 bits because the rate was limited above. With no frames the table stays empty.
  if (frames > 0 &&
      !FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(e.seek, rate * 10u, frames)) {
    std::fclose(file);
    return "FLAC encoding failed: out of memory";
  }
  FLAC__metadata_object_seektable_template_sort(e.seek, true);
  FLAC__StreamMetadata* blocks[] = {e.seek};
  FLAC__stream_encoder_set_metadata(e.enc, blocks, 1);
  // The buffer must be set before the first read or write on the stream, hence before the encoder
  // writes its header.
  std::setvbuf(file, nullptr, _IOFBF, kOutputBuffer);
  if (FLAC__stream_encoder_init_FILE(e.enc, file, nullptr, nullptr) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    std::fclose(file);
    return "FLAC encoding failed: " + e.state();
  }
  std::vector<FLAC__int32> buffer(kFeedFrames * count);
  for (std::size_t at = 0; at < frames; at += kFeedFrames) {
    const std::size_t n = std::min(kFeedFrames, frames - at);
    for (std::size_t f = 0; f < n; ++f) {
      for (unsigned c = 0; c < count; ++c) {
        const std::vector<float>& ch = channels[c];
        // Frame f of channel c sits at f * count + c. A second channel shorter than the first is
        // filled up with silence.
        buffer[f * count + c] = to_24_bit(at + f < ch.size() ? ch[at + f] : 0.0f);
      }
    }
    if (!FLAC__stream_encoder_process_interleaved(e.enc, buffer.data(), static_cast<unsigned>(n))) {
      // Read before finishing, which resets the encoder and with it the state that explains the
      // failure.
      const std::string why = e.state();
      FLAC__stream_encoder_finish(e.enc);
      return "FLAC encoding failed: " + why;
    }
  }
  if (!FLAC__stream_encoder_finish(e.enc)) return "FLAC encoding failed: " + e.state();
  return std::nullopt;
}

}  // namespace flac_writer_detail

std::optional<std::string> encode_flac(const std::string& path, const std::vector<std::vector<float>>& channels,
                                       std::uint32_t sample_rate) {
  namespace fs = std::filesystem;
  try {
    const fs::path target(path);
    std::error_code ec;
    // A bare file name has no parent, so ec stays clear and the check below passes.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (ec) return ec.message();
    platform::TempFile tmp;
    if (!platform::open_temp_beside(tmp, path)) return "cannot write " + path + ": " + std::generic_category().message(errno);
    FILE* file = ::fdopen(tmp.fd, "wb");
    if (!file) return "cannot write " + path + ": " + std::generic_category().message(errno);
    tmp.fd = -1;  // the encoder closes the file
    if (auto fault = flac_writer_detail::encode_into(file, channels, sample_rate)) return fault;
    if (::rename(tmp.path.c_str(), path.c_str()) != 0) {
      return "cannot write " + path + ": " + std::generic_category().message(errno);
    }
    tmp.kept = true;
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return "FLAC encoding failed: out of memory";
  }
}

}  // namespace brovane
