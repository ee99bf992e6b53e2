#pragma once
// The process-wide cache through which recordings are loaded by path, and the min/max
// overview the slicer's panel draws.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/pcm/pcm_buffer.hpp"
#include "engine/or_message.hpp"

namespace brovane {

struct CachedPcm {
  std::string path;
  PcmBuffer buffer;
};

// Entries beyond this many are evicted, oldest first, when nobody else holds them.
inline constexpr std::size_t kPcmCacheEntries = 12;

// The cached buffer of a path (compared byte for byte), or the file decoded at its own
// rate and cached; the decoder's message when it cannot be read. The cache lock is never
// held while decoding: two threads loading one new path may both decode it.
OrMessage<std::shared_ptr<const CachedPcm>> load_pcm_file(const std::string& path);

// The cached buffer of a path, or none; never decodes.
std::shared_ptr<const CachedPcm> find_cached_pcm(const std::string& path);

struct PcmOverview {
  std::vector<std::pair<float, float>> points;  // (min, max) per point
  double duration_s = 0.0;
};

// `points` pairs (at least one) over every fourth frame, the first two channels averaged.
OrMessage<PcmOverview> pcm_overview(const std::string& path, std::size_t points);

// The overview of a buffer already loaded.
PcmOverview pcm_overview_of(const PcmBuffer& buffer, std::size_t points);

}  // namespace brovane
