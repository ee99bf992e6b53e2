/*
 * Compares a raw 16-byte id with a Tuid; null never matches.
 */
#include <cstring>

#include "platform/vst3/vst3_types.hpp"

namespace vst3 {

bool same_id(const char* a, const Tuid& b) noexcept {
  return a != nullptr && std::memcmp(a, b.bytes, sizeof b.bytes) == 0;
}

}  // namespace vst3
