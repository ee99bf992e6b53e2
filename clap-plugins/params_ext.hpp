#pragma once
// Text handed to a host in its fixed-size buffers: cut to fit, never inside a UTF-8
// character.
#include <cstddef>
#include <string_view>

namespace brovane {

// The length of the longest prefix of `text` of at most `limit` bytes that ends on a
// character boundary (before a byte that is not a UTF-8 continuation byte, or at the end).
std::size_t utf8_prefix_length(std::string_view text, std::size_t limit);

// Copies that prefix of `text` for a buffer of `size` bytes (at most size - 1 bytes, then
// a NUL). Nothing is written when size is 0.
void copy_text_cut(char* out, std::size_t size, std::string_view text);

}  // namespace brovane
