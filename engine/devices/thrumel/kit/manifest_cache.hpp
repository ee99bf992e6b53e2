#pragma once
// The process-wide cache of read manifests, keyed by kit folder and checked against the
// modification time of its kit.json.
#include <cstddef>
#include <filesystem>
#include <memory>

#include "engine/devices/thrumel/kit/manifest.hpp"

namespace brovane::thrumel {

using SharedManifest = std::shared_ptr<const Manifest>;

// The cache holds at most this many folders; inserting into a fuller cache empties it.
inline constexpr std::size_t kManifestCacheLimit = 64;

// read_kit_manifest, served from the cache while the folder's kit.json keeps its time.
json::Result<SharedManifest> read_kit_manifest_cached(const std::filesystem::path& folder);

std::size_t cached_manifest_count();
void forget_cached_manifests();

}  // namespace brovane::thrumel
