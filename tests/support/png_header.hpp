#pragma once
// The size and pixel format a PNG's header gives (embedded images in tests).
#include <cstdint>
#include <optional>
#include <string_view>

namespace brovane::testing {

struct PngHeader {
  std::uint32_t width = 0, height = 0;
  unsigned bit_depth = 0, colour_type = 0;  // colour type 6: RGBA
};

inline std::optional<PngHeader> png_header(std::string_view png) {
  if (png.size() < 33 || png.substr(1, 3) != "PNG") return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])); };
  const auto be32 = [&](std::size_t i) { return (byte(i) << 24) | (byte(i + 1) << 16) | (byte(i + 2) << 8) | byte(i + 3); };
  return PngHeader{be32(16), be32(20), byte(24), byte(25)};
}

}  // namespace brovane::testing
