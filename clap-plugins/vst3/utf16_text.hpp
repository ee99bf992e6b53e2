#pragma once
// Text between the CLAP side (UTF-8) and VST3 (UTF-16 code units).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/vst3/vst3_types.hpp"

namespace brovane::vst3bridge {

// Writes `text` into `out` (capacity units, NUL included): at most capacity - 1 units,
// never half of a surrogate pair, always terminated. Invalid UTF-8 sequences become
// U+FFFD.
void utf8_to_utf16(std::string_view text, vst3::char16* out, std::size_t capacity) noexcept;

// The UTF-8 text of a NUL-terminated UTF-16 string of at most `max_units` units, or none
// when it holds an unpaired surrogate or no terminator within the limit.
std::optional<std::string> utf16_to_utf8(const vst3::char16* text, std::size_t max_units);

// Copies a NUL-terminated byte text into a fixed field, cut to fit and terminated.
template <std::size_t N>
void copy_text(char (&out)[N], std::string_view text) noexcept {
  const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (std::size_t i = 0; i < n; ++i) out[i] = text[i];
  for (std::size_t i = n; i < N; ++i) out[i] = 0;
}

}  // namespace brovane::vst3bridge
