/*
 * Decodes a list of files in parallel into buffers at the engine's rate, under a shared byte
 * limit. Workers claim file indexes from an atomic counter, decode, resample and pack each file,
 * and store the result or its failure in the slot of that index, so the output follows the order
 * of the input whichever worker finishes first.
 */
#include "engine/assets/pcm/pcm_decode.hpp"

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/resample.hpp"
#include "platform/os/threads.hpp"

namespace brovane {
namespace pcm_decode_detail {

// Holds references to the file list and the job, so both must outlive the workers.
struct Shared {
  Shared(const std::vector<std::string>& f, double r, const PcmDecodeJob& j) : files(f), rate(r), job(j) {}
  const std::vector<std::string>& files;
  double rate;
  const PcmDecodeJob& job;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<std::uint64_t> bytes{0};
  std::mutex results_lock;
  std::vector<std::optional<OrMessage<RatedPcm>>> results;
};

// The limit is checked before decoding to skip needless work, and again after, when the size is
// known. A rejected file's bytes stay counted: with a limit of 100 and 60 used, a file of 50 fails
// and leaves 110, so files started later fail at once.
OrMessage<RatedPcm> decode_capped(Shared& s, const std::string& path) {
  if (s.bytes.load(std::memory_order_relaxed) > s.job.max_bytes) return OrMessage<RatedPcm>::failure(s.job.over_cap);
  OrMessage<RatedPcm> r = decode_pcm_at_rate(path, s.rate);
  if (!r) return r;
  const std::uint64_t n = pcm_buffer_bytes(*r.value().buffer);
  const std::uint64_t before = s.bytes.fetch_add(n, std::memory_order_relaxed);
  if (before + n > s.job.max_bytes) return OrMessage<RatedPcm>::failure(s.job.over_cap);
  return r;
}

void worker(Shared& s) {
  const std::size_t total = s.files.size();
  for (;;) {
    // Relaxed order is enough, as the counter only has to give each worker a different index.
    const std::size_t i = s.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= total) return;
    OrMessage<RatedPcm> r = decode_capped(s, s.files[i]);
    {
      std::lock_guard held(s.results_lock);
      s.results[i].emplace(std::move(r));
    }
    const std::size_t done = s.done.fetch_add(1, std::memory_order_relaxed) + 1;
    if (s.job.progress) {
      s.job.progress->store(std::min(static_cast<float>(done) / static_cast<float>(total), 1.0f),
                            std::memory_order_relaxed);
    }
  }
}

}  // namespace pcm_decode_detail

OrMessage<RatedPcm> decode_pcm_at_rate(const std::string& path, double engine_rate) {
  using Result = OrMessage<RatedPcm>;
  OrMessage<DecodedAudio> decoded = decode_audio_file(path);
  if (!decoded) return Result::failure(decoded.message());
  try {
    DecodedAudio& a = decoded.value();
    const std::vector<std::vector<float>> channels = resample_channels(a.channels, a.sample_rate, engine_rate);
    // Frees the source samples before packing, to lower the peak memory use. The source rate is
    // still read from the same object below.
    a.channels.clear();
    auto buffer = std::make_shared<const PcmBuffer>(pcm_from_channels(channels, static_cast<float>(engine_rate)));
    return Result::success(RatedPcm{std::move(buffer), a.sample_rate});
  } catch (const std::bad_alloc&) {
    return Result::failure("not enough memory to hold the audio file");
  }
}

// Two bytes per sample and four per gain: 512 mono frames make 1024 + 8 = 1032 bytes.
std::uint64_t pcm_buffer_bytes(const PcmBuffer& b) {
  return 2 * static_cast<std::uint64_t>(b.samples.size()) + 4 * static_cast<std::uint64_t>(b.gains.size());
}

// A count of 0 is how hardware_concurrency reports that it does not know.
std::size_t decoding_workers(std::size_t processors) {
  return processors == 0 ? kMaxDecodingWorkers : std::min(processors, kMaxDecodingWorkers);
}

std::vector<OrMessage<RatedPcm>> decode_pcm_files(const std::vector<std::string>& files, double engine_rate,
                                                  const PcmDecodeJob& job) {
  pcm_decode_detail::Shared s(files, engine_rate, job);
  // Sized before the workers start, so no slot moves while they write.
  s.results.resize(files.size());
  std::size_t workers = job.workers != 0 ? job.workers : decoding_workers(std::thread::hardware_concurrency());
  workers = std::min(workers, std::max<std::size_t>(files.size(), 1));
  platform::run_on_workers(workers, [&s] { pcm_decode_detail::worker(s); });
  std::vector<OrMessage<RatedPcm>> out;
  out.reserve(files.size());
  // Every slot must hold a value here: a worker stores a result for each index it claims, failures
  // included, and stops only when the indexes run out.
  for (auto& r : s.results) out.push_back(std::move(*r));
  return out;
}

}  // namespace brovane
