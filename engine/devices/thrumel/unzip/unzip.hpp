#pragma once
// A pack archive held in memory as its list of files: one-disk zip archives without
// zip64, entries stored or deflated. Archives come from downloads: every offset and
// length is checked, and what an archive may unpack to is capped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/or_message.hpp"

namespace brovane::thrumel {

struct ZipEntry {
  std::string name;  // lossy UTF-8, "\" turned into "/"
  std::string data;
};

// Caps on what an archive may unpack to.
inline constexpr std::uint64_t kZipMaxEntryBytes = 1ull << 30;
inline constexpr std::uint64_t kZipMaxTotalBytes = 4ull << 30;
inline constexpr std::uint64_t kZipMaxRatio = 200;

// The archive's files in central-directory order, directories left out; or the message
// of the first fault.
OrMessage<std::vector<ZipEntry>> unzip_pack(std::string_view archive);

}  // namespace brovane::thrumel
