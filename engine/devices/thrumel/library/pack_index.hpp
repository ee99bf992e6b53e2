#pragma once
// The downloadable packs: "index.json" under the packs address, its cache
// ".packs-index.json" in the kits folder and the process's memory copy of the last list.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/record.hpp"
#include "engine/or_message.hpp"

namespace brovane::thrumel {

struct PackInfo {
  std::string id;
  std::string name;
  std::string category;
  std::vector<std::string> tags;
  std::string about;
  std::string license;
  std::string credit;
  std::uint64_t bytes = 0;  // 0: unknown
  std::string sha256;       // empty: unknown
  bool operator==(const PackInfo&) const = default;
};

const json::Record<PackInfo>& json_shape(std::type_identity<PackInfo>);

inline constexpr std::string_view kPackIndexCacheName = ".packs-index.json";

// Compact "[{...},...]" with all nine keys of every pack.
std::string serialize_pack_list(const std::vector<PackInfo>& packs);

// Online: downloads "{address}index.json", keeps it in memory and in the cache file.
// Offline: the memory copy or the cache file of the same address, else an empty list
// (never a message).
OrMessage<std::vector<PackInfo>> load_pack_index(const std::filesystem::path& kits_dir, std::string_view address,
                                                 bool online);

}  // namespace brovane::thrumel
