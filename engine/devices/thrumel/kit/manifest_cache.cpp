/*
 * Serves parsed manifests from one mutex-guarded map and reads kit.json again when its
 * modification time differs. The file is read outside the lock, so two threads may load the same
 * folder at once, and the later insert stays. Read errors are returned but not stored.
 */
#include "engine/devices/thrumel/kit/manifest_cache.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <system_error>

namespace brovane::thrumel {
namespace manifest_cache_detail {

struct Entry {
  std::optional<std::filesystem::file_time_type::rep> stamp;
  SharedManifest manifest;
};

struct Cache {
  std::mutex mutex;
  std::map<std::filesystem::path, Entry> entries;
};

Cache& cache() {
  static Cache& c = *new Cache;
  return c;
}

std::optional<std::filesystem::file_time_type::rep> stamp_of(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(folder / "kit.json", ec);
  if (ec) return std::nullopt;
  return t.time_since_epoch().count();
}

}  // namespace manifest_cache_detail

json::Result<SharedManifest> read_kit_manifest_cached(const std::filesystem::path& folder) {
  using namespace manifest_cache_detail;
  // Taken before the read: if the file changes in between, the entry carries the older time and
  // the next call reads again instead of keeping stale content.
  const auto stamp = stamp_of(folder);
  Cache& c = cache();
  {
    std::lock_guard lock(c.mutex);
    const auto it = c.entries.find(folder);
    if (it != c.entries.end() && stamp && it->second.stamp && *stamp == *it->second.stamp) {
      return it->second.manifest;
    }
  }
  json::Result<Manifest> read = read_kit_manifest(folder);
  if (!read) return read.error();
  SharedManifest shared;
  try {
    shared = std::make_shared<const Manifest>(std::move(*read));
    std::lock_guard lock(c.mutex);
    if (c.entries.size() > kManifestCacheLimit) c.entries.clear();
    c.entries.insert_or_assign(folder, Entry{stamp, shared});
  } catch (...) {
    // Once the manifest exists, a failure to store it is ignored and the caller still gets it.
    if (!shared) return json::Error{"out of memory"};
  }
  return shared;
}

std::size_t cached_manifest_count() {
  auto& c = manifest_cache_detail::cache();
  std::lock_guard lock(c.mutex);
  return c.entries.size();
}

void forget_cached_manifests() {
  auto& c = manifest_cache_detail::cache();
  std::lock_guard lock(c.mutex);
  c.entries.clear();
}

}  // namespace brovane::thrumel
