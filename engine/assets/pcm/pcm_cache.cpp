/*
 * Keeps decoded files in one process-wide list, shared by path, and reduces a buffer to min/max
 * pairs for drawing. One mutex guards the list; entries are immutable and handed out as shared
 * pointers, so an evicted or shared buffer stays valid for its holders.
 */
#include "engine/assets/pcm/pcm_cache.hpp"

#include <cmath>
#include <mutex>
#include <new>

#include "engine/assets/audio_decode.hpp"

namespace brovane {
namespace {

struct Cache {
  std::mutex lock;
  std::vector<std::shared_ptr<const CachedPcm>> entries;  // insertion order
};

Cache& cache() {
  static Cache c;
  return c;
}

std::shared_ptr<const CachedPcm> find_locked(const Cache& c, const std::string& path) {
  for (const auto& e : c.entries) {
    if (e->path == path) return e;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<const CachedPcm> find_cached_pcm(const std::string& path) {
  Cache& c = cache();
  std::lock_guard<std::mutex> held(c.lock);
  return find_locked(c, path);
}

OrMessage<std::shared_ptr<const CachedPcm>> load_pcm_file(const std::string& path) {
  using Result = OrMessage<std::shared_ptr<const CachedPcm>>;
  Cache& c = cache();
  {
    std::lock_guard<std::mutex> held(c.lock);
    if (auto found = find_locked(c, path)) return Result::success(std::move(found));
  }
  auto decoded = decode_audio_file(path);
  // Failures are not cached, so the next request for the path decodes again.
  if (!decoded) return Result::failure(decoded.message());
  std::shared_ptr<const CachedPcm> entry;
  try {
    entry = std::make_shared<const CachedPcm>(CachedPcm{
        path, pcm_from_channels(decoded.value().channels, static_cast<float>(decoded.value().sample_rate))});
  } catch (const std::bad_alloc&) {
    return Result::failure("not enough memory to hold the audio file");
  }
  // The list is not searched again here, so a path decoded by two threads at once may be stored
  // twice; lookups then return the earlier entry.
  std::lock_guard<std::mutex> held(c.lock);
  c.entries.push_back(entry);
  // A use count of 1 means the list alone holds the entry, and copies are taken from the list only
  // under this lock. The new entry is also held by the local pointer, so it survives. If every
  // entry is in use, the list stays over the limit.
  while (c.entries.size() > kPcmCacheEntries) {
    auto unheld = c.entries.begin();
    while (unheld != c.entries.end() && unheld->use_count() > 1) ++unheld;
    if (unheld == c.entries.end()) break;
    c.entries.erase(unheld);
  }
  return Result::success(std::move(entry));
}

PcmOverview pcm_overview_of(const PcmBuffer& b, std::size_t points) {
  PcmOverview o;
  const std::size_t n = points < 1 ? 1 : points;
  o.points.reserve(n);
  for (std::size_t p = 0; p < n; ++p) {
    // Ten frames over 4 points give the ranges 0-2, 2-5, 5-7 and 7-10, ends excluded. With more
    // points than frames a range would be empty, so it is widened to one frame; an empty buffer
    // yields (0, 0) pairs.
    const std::size_t start = p * b.frames / n;
    std::size_t stop = (p + 1) * b.frames / n;
    if (stop < start + 1) stop = start + 1;
    if (stop > b.frames) stop = b.frames;
    // Starting from 0 makes every pair span the zero line, even where the signal stays on one
    // side.
    float lo = 0.0f, hi = 0.0f;
    for (std::size_t i = start; i < stop; i += 4) {
      const float v = b.channels == 1 ? b.value(0, i) : 0.5f * (b.value(0, i) + b.value(1, i));
      lo = std::fmin(lo, v);
      hi = std::fmax(hi, v);
    }
    o.points.emplace_back(lo, hi);
  }
  o.duration_s = b.sample_rate > 0.0f ? static_cast<double>(b.frames) / static_cast<double>(b.sample_rate) : 0.0;
  return o;
}

OrMessage<PcmOverview> pcm_overview(const std::string& path, std::size_t points) {
  auto loaded = load_pcm_file(path);
  if (!loaded) return OrMessage<PcmOverview>::failure(loaded.message());
  return OrMessage<PcmOverview>::success(pcm_overview_of(loaded.value()->buffer, points));
}

}  // namespace brovane
