/*
 * Keeps built point lists in a thread-local table, so no lock is needed and each thread has its
 * own entries and build count. Callers hash their inputs to a key, then ask by widget id.
 */
#include "panels/devices/colour/curve_cache.hpp"

#include <bit>
#include <unordered_map>

#include "panels/ui/id.hpp"

namespace brovane {
namespace {

struct CurveEntry {
  std::uint64_t key = 0;
  std::vector<Vec2> points;
};

struct CurveTable {
  std::unordered_map<std::uint64_t, CurveEntry> entries;
  std::uint64_t builds = 0;
};

CurveTable& table() {
  thread_local CurveTable t;
  return t;
}

}  // namespace

std::uint64_t curve_key_hash(std::span<const float> values) {
  IdHasher h;
  for (float v : values) h.write_u32_le(std::bit_cast<std::uint32_t>(v));
  return h.finish();
}

std::vector<Vec2> cached_curve(std::uint64_t id, std::uint64_t key, const std::function<std::vector<Vec2>()>& build) {
  CurveTable& t = table();
  if (const auto it = t.entries.find(id); it != t.entries.end() && it->second.key == key) return it->second.points;
  std::vector<Vec2> points = build();
  ++t.builds;
  // Tested before the insert, so the table may reach 513 entries. Clearing loses no data, since
  // missing curves are built again on demand.
  if (t.entries.size() > kCurveCacheLimit) t.entries.clear();
  t.entries.insert_or_assign(id, CurveEntry{key, points});
  return points;
}

std::size_t curve_cache_size() { return table().entries.size(); }
std::uint64_t curve_cache_builds() { return table().builds; }

}  // namespace brovane
