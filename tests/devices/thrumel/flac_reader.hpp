/*
 * Decodes a whole FLAC file into memory so that tests can check its format and its samples.
 * read_flac hands libFLAC three callbacks without captures, which all reach the same Flac result
 * through the user pointer. The metadata callback fills in the header fields, the write callback
 * appends each block to its channel, and the error callback clears ok. Look at ok before using the
 * rest.
 */
#pragma once
// FLAC files read back with libFLAC's own decoder: stream information, seek points and
// the samples as integers.
#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace brovane::thrumel::flac_reader {

struct Flac {
  bool ok = false;
  unsigned channels = 0, bits = 0, rate = 0;
  std::uint64_t total = 0;
  unsigned seek_points = 0;
  std::vector<std::vector<std::int32_t>> samples;
};

inline Flac read_flac(const std::filesystem::path& path) {
  Flac f;
  FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
  // By default libFLAC reports just the stream information, so seek tables have to be requested,
  // and that before the decoder is initialised.
  FLAC__stream_decoder_set_metadata_respond(d, FLAC__METADATA_TYPE_SEEKTABLE);
  auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                  void* user) -> FLAC__StreamDecoderWriteStatus {
    auto& out = *static_cast<Flac*>(user);
    out.samples.resize(frame->header.channels);
    for (unsigned c = 0; c < frame->header.channels; ++c) {
      out.samples[c].insert(out.samples[c].end(), buffer[c], buffer[c] + frame->header.blocksize);
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  auto meta = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* user) {
    auto& out = *static_cast<Flac*>(user);
    if (m->type == FLAC__METADATA_TYPE_STREAMINFO) {
      out.channels = m->data.stream_info.channels;
      out.bits = m->data.stream_info.bits_per_sample;
      out.rate = m->data.stream_info.sample_rate;
      out.total = m->data.stream_info.total_samples;
    } else if (m->type == FLAC__METADATA_TYPE_SEEKTABLE) {
      out.seek_points = m->data.seek_table.num_points;
    }
  };
  auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user) {
    static_cast<Flac*>(user)->ok = false;
  };
  if (FLAC__stream_decoder_init_file(d, path.c_str(), write, meta, error, &f) == FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    // Set before decoding, because the error callback may clear it while the decoder carries on
    // and still returns success.
    f.ok = true;
    if (!FLAC__stream_decoder_process_until_end_of_stream(d)) f.ok = false;
  }
  FLAC__stream_decoder_delete(d);
  return f;
}

}  // namespace brovane::thrumel::flac_reader
