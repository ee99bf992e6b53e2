#pragma once
// Sample files decoded and converted to one engine rate as shared PCM buffers, a list of
// them at a time on a few scoped workers.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/pcm/pcm_buffer.hpp"
#include "engine/or_message.hpp"

namespace brovane {

struct RatedPcm {
  std::shared_ptr<const PcmBuffer> buffer;
  double file_rate = 0.0;  // the file's own rate, before conversion
};

// decode_audio_file, resample_channels to `engine_rate`, pcm_from_channels; or the
// decoder's message.
OrMessage<RatedPcm> decode_pcm_at_rate(const std::string& path, double engine_rate);

// Memory a buffer holds: 2 bytes a 16-bit value, 4 a block gain.
std::uint64_t pcm_buffer_bytes(const PcmBuffer& b);

inline constexpr std::size_t kMaxDecodingWorkers = 4;
// min(processors, 4); 4 when the system reports 0.
std::size_t decoding_workers(std::size_t processors);

struct PcmDecodeJob {
  std::size_t workers = 0;  // 0: decoding_workers of the processors the system reports
  // Once the buffers decoded so far hold more, every further file fails with `over_cap`.
  std::uint64_t max_bytes = UINT64_MAX;
  std::string over_cap;
  // The fraction of files done, stored after each file; untouched for an empty list.
  std::atomic<float>* progress = nullptr;
};

// One result per file, in list order. Files are taken strictly in list order by
// `workers` threads that all end before this returns.
std::vector<OrMessage<RatedPcm>> decode_pcm_files(const std::vector<std::string>& files, double engine_rate,
                                                  const PcmDecodeJob& job);

}  // namespace brovane
