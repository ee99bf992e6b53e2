#pragma once
// SHA-1 of a byte string (for name-based UUIDs only; not for security).
#include <array>
#include <cstdint>
#include <string_view>

namespace brovane::vst3bridge {

std::array<std::uint8_t, 20> sha1(std::string_view bytes);

}  // namespace brovane::vst3bridge
