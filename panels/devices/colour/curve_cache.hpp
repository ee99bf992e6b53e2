#pragma once
// The colour panels' cached curves: one table per UI thread from a widget id to the key
// of the inputs the points were built from and the points. An unchanged graph costs one
// lookup and a copy; a changed key rebuilds; past 512 entries the table starts again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "panels/ui/geometry.hpp"

namespace brovane {

inline constexpr std::size_t kCurveCacheLimit = 512;

// SipHash-1-3 with zero keys over the floats' 4-byte little-endian bit patterns, in
// order, no length prefix: 0.0 and -0.0 give different keys.
std::uint64_t curve_key_hash(std::span<const float> values);
inline std::uint64_t curve_key_hash(std::initializer_list<float> values) {
  return curve_key_hash(std::span<const float>(values.begin(), values.size()));
}

// The points stored under `id` when their key is `key`, else build() stored and returned.
std::vector<Vec2> cached_curve(std::uint64_t id, std::uint64_t key, const std::function<std::vector<Vec2>()>& build);

// This thread's table: its entry count, and how many builds it has run.
std::size_t curve_cache_size();
std::uint64_t curve_cache_builds();

}  // namespace brovane
