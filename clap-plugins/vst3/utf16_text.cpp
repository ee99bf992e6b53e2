/*
 * Converts text between UTF-8 and the host's UTF-16 units. The two directions treat bad input
 * differently: decoding UTF-8 substitutes U+FFFD and carries on, while malformed UTF-16 makes the
 * whole conversion fail.
 */
#include "clap-plugins/vst3/utf16_text.hpp"

namespace brovane::vst3bridge {
namespace {

// Decodes one code point at text[i], advancing i; U+FFFD for a bad sequence.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
      // Skips only the bytes accepted so far, so the offending byte is read again as a new lead:
      // E2 41 gives U+FFFD and then "A".
      i += k;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  // Rejects overlong forms, such as C0 80 for zero, along with surrogates and values beyond
  // Unicode.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

}  // namespace

void utf8_to_utf16(std::string_view text, vst3::char16* out, std::size_t capacity) noexcept {
  if (capacity == 0) return;
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = next_code_point(text, i);
    if (cp >= 0x10000) {
      // One unit is kept for the terminator, and a pair that does not fit whole is left out rather
      // than split.
      if (units + 2 > capacity - 1) break;
      // U+1F600 leaves 0xF600, which becomes D83D DE00.
      const char32_t v = cp - 0x10000;
      out[units++] = static_cast<vst3::char16>(0xD800 + (v >> 10));
      out[units++] = static_cast<vst3::char16>(0xDC00 + (v & 0x3FF));
    } else {
      if (units + 1 > capacity - 1) break;
      out[units++] = static_cast<vst3::char16>(cp);
    }
  }
  out[units] = 0;
}

// max_units includes the terminator: text with no zero unit within that limit yields nullopt, as
// does an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(const vst3::char16* text, std::size_t max_units) {
  if (!text) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < max_units; ++i) {
    char32_t cp = text[i];
    if (cp == 0) return out;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= max_units) return std::nullopt;
      const char32_t low = text[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return std::nullopt;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return std::nullopt;
}

}  // namespace brovane::vst3bridge
