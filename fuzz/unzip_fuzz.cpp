// Fuzz target: arbitrary bytes as a pack archive, through the zip reader.
//
// Beyond not crashing: a success holds no directory and no "\" in a name, and unpacks to
// no more than the caps allow for an archive of its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/devices/thrumel/unzip/unzip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brovane::thrumel;
  const auto r = unzip_pack(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!r) return 0;
  std::uint64_t total = 0;
  for (const ZipEntry& e : r.value()) {
    if (e.name.ends_with('/') || e.name.find('\\') != std::string::npos) std::abort();
    if (e.data.size() > kZipMaxEntryBytes) std::abort();
    total += e.data.size();
  }
  if (total > static_cast<std::uint64_t>(size) * kZipMaxRatio || total > kZipMaxTotalBytes) std::abort();
  return 0;
}
