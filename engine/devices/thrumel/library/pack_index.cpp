/*
 * Gets the list of packs that can be downloaded and keeps the last one in two places. An online
 * load fetches and parses the index, then writes the cache file and the memory copy. An offline
 * load tries the memory copy first, then the cache file, and fills the memory copy from that file.
 * Both copies carry the address they came from, and an offline load uses a copy only when its
 * address is the one asked for.
 */
#include "engine/devices/thrumel/library/pack_index.hpp"

#include <mutex>
#include <optional>
#include <system_error>

#include "engine/devices/thrumel/library/fetch_url.hpp"
#include "platform/files.hpp"

namespace brovane::thrumel {
namespace pack_index_detail {

// The cache file: [address, [packs...]].
struct PackCache {
  std::string address;
  std::vector<PackInfo> packs;
};

// The fields stand in the order in which load_pack_index writes them into the array: address, then
// packs. The object is not freed, so the reference stays good while static objects are destroyed
// at exit.
const json::Record<PackCache>& cache_shape() {
  static const auto& shape = *new json::Record<PackCache>(
      json::Record<PackCache>("PackCache").required("address", &PackCache::address).required("packs", &PackCache::packs));
  return shape;
}

// Larger index texts are refused unread.
constexpr std::size_t kMaxIndexBytes = 64u << 20;

// The mutex guards held, which is empty until the first remember(). There is room for one list: a
// load for another address replaces it.
struct MemoryCopy {
  std::mutex mutex;
  std::optional<PackCache> held;
};

MemoryCopy& memory_copy() {
  static MemoryCopy& m = *new MemoryCopy;
  return m;
}

// The copy is made before the lock is taken, so other threads wait only for a move.
void remember(std::string_view address, const std::vector<PackInfo>& packs) {
  PackCache copy{std::string(address), packs};
  MemoryCopy& m = memory_copy();
  std::lock_guard lock(m.mutex);
  m.held = std::move(copy);
}

}  // namespace pack_index_detail

const json::Record<PackInfo>& json_shape(std::type_identity<PackInfo>) {
  static const auto& shape = *new json::Record<PackInfo>(json::Record<PackInfo>("PackInfo")
                                                              .required("id", &PackInfo::id)
                                                              .optional("name", &PackInfo::name)
                                                              .optional("category", &PackInfo::category)
                                                              .optional("tags", &PackInfo::tags)
                                                              .optional("about", &PackInfo::about)
                                                              .optional("license", &PackInfo::license)
                                                              .optional("credit", &PackInfo::credit)
                                                              .optional("bytes", &PackInfo::bytes)
                                                              .optional("sha256", &PackInfo::sha256));
  return shape;
}

std::string serialize_pack_list(const std::vector<PackInfo>& packs) { return json::write_as(packs); }

OrMessage<std::vector<PackInfo>> load_pack_index(const std::filesystem::path& kits_dir, std::string_view address,
                                                 bool online) {
  using namespace pack_index_detail;
  using Out = OrMessage<std::vector<PackInfo>>;
  if (online) {
    // The address is joined to the file name as it is, so it must bring its own trailing slash.
    OrMessage<std::string> text = fetch_url(std::string(address) + "index.json", {});
    if (!text) return Out::failure(text.message());
    json::Options options;
    options.max_bytes = kMaxIndexBytes;
    json::Result<std::vector<PackInfo>> packs = json::read_as<std::vector<PackInfo>>(text.value(), options);
    if (!packs) return Out::failure("the pack index is not valid: " + packs.error().text());
    std::error_code ec;
    // An error here or in the write below is not reported: the fresh list is still returned.
    std::filesystem::create_directories(kits_dir, ec);
    // The cache is the array form of its two values.
    std::string file = "[";
    json::append_string(file, address);
    file += ',';
    file += serialize_pack_list(*packs);
    file += ']';
    (void)platform::replace_file(kits_dir / std::string(kPackIndexCacheName), file);
    // This copies the packs, so it has to come before the next line moves them out.
    remember(address, *packs);
    return Out::success(std::move(*packs));
  }
  {
    // The block ends the lock before the file is read and before remember(), which takes the same
    // mutex and would deadlock.
    MemoryCopy& m = memory_copy();
    std::lock_guard lock(m.mutex);
    if (m.held && m.held->address == address) return Out::success(m.held->packs);
  }
  const std::optional<std::string> text =
      platform::read_text_file(kits_dir / std::string(kPackIndexCacheName), kMaxIndexBytes);
  if (!text) return Out::success({});
  json::Result<PackCache> cache = json::read(*text, cache_shape());
  // A cache that cannot be parsed, or that belongs to another address, counts as no cache.
  if (!cache || cache->address != address) return Out::success({});
  remember(address, cache->packs);
  return Out::success(std::move(cache->packs));
}

}  // namespace brovane::thrumel
