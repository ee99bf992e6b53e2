#pragma once
// Base64 with the standard alphabet ("A".."Z", "a".."z", "0".."9", "+", "/"), written
// without "=" padding. Decoding is strict: trailing "=" are stripped first, then any other
// character, a length that no byte string encodes to (1 mod 4) or a last character whose
// unused low bits are set fails.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brovane {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// The number of bytes `text` decodes to (trailing "=" stripped), or none when its length
// is impossible; the characters are not checked.
std::optional<std::size_t> base64_decoded_size(std::string_view text) noexcept;

// The bytes, or none when the text is not strict unpadded (or "="-padded) Base64.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// The first `limit` bytes (all when fewer) of strict padded Base64: a length that is a
// multiple of 4, at most two "=" and only at the end, the unused low bits of the last
// character zero. The whole text is checked in one pass without copying it; none when it
// is not such Base64.
std::optional<std::vector<std::uint8_t>> base64_decode_padded(std::string_view text, std::size_t limit);

}  // namespace brovane
