// The cursor's string reading: plain runs found sixteen bytes at a time, escapes and
// \u sequences decoded into the scratch text, multi-byte sequences checked in place.
#include <emmintrin.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/json/cursor.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::json {

namespace {

// The offset of the first byte from `from` that ends a plain run of string text (a quote,
// a backslash, a control character or a byte of a multi-byte sequence), or `n`. Sixteen
// bytes at a time: as signed bytes, control characters and bytes from 0x80 are both
// below 0x20. The tail goes byte by byte, as the whole text did before.
std::size_t plain_run_end(const char* p, std::size_t from, std::size_t n) {
  std::size_t i = from;
  const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i stop =
        _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)));
    if (const int bits = _mm_movemask_epi8(stop)) return i + static_cast<std::size_t>(__builtin_ctz(bits));
  }
  for (; i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    if (b < 0x20 || b == '"' || b == '\\' || b >= 0x80) break;
  }
  return i;
}

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


}  // namespace

bool Cursor::parse_hex4(std::uint32_t& out) {
  out = 0;
  for (int k = 0; k < 4; ++k) {
    if (pos_ >= text_.size()) return fail("EOF while parsing a string");
    const int h = hex_value(static_cast<unsigned char>(text_[pos_++]));
    if (h < 0) return fail("invalid escape");
    out = (out << 4) | static_cast<std::uint32_t>(h);
  }
  return true;
}

bool Cursor::parse_unicode_escape(std::string& out) {
  std::uint32_t n1 = 0;
  if (!parse_hex4(n1)) return false;
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail("lone leading surrogate in hex escape");
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    append_utf8(out, static_cast<char32_t>(n1));
    return true;
  }
  // A leading surrogate: a trailing one must follow as another \u escape.
  for (const char expected : {'\\', 'u'}) {
    if (pos_ >= text_.size()) return fail("EOF while parsing a string");
    if (text_[pos_++] != expected) return fail("unexpected end of hex escape");
  }
  std::uint32_t n2 = 0;
  if (!parse_hex4(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail("lone leading surrogate in hex escape");
  append_utf8(out, static_cast<char32_t>((((n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000));
  return true;
}

bool Cursor::parse_escape(std::string& out) {
  if (pos_ >= text_.size()) return fail("EOF while parsing a string");
  const char e = text_[pos_++];
  switch (e) {
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case '/': out += '/'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'u': return parse_unicode_escape(out);
    default: return fail("invalid escape");
  }
  return true;
}

bool Cursor::parse_string_view(std::string& scratch, std::string_view& out) {
  const std::size_t n = text_.size();
  const char* p = text_.data();
  ++pos_;  // the opening quote
  std::size_t start = pos_;
  bool copied = false;
  scratch.clear();
  for (;;) {
    pos_ = plain_run_end(p, pos_, n);
    if (pos_ >= n) return fail("EOF while parsing a string");
    const auto b = static_cast<unsigned char>(p[pos_]);
    if (b == '"') {
      if (copied) {
        scratch.append(p + start, pos_ - start);
        out = scratch;
      } else {
        out = text_.substr(start, pos_ - start);
      }
      ++pos_;
      return true;
    }
    if (b >= 0x80) {
      const std::size_t len = utf8_sequence_length(text_.substr(pos_));
      if (len == 0) {
        ++pos_;
        return fail("invalid unicode code point");
      }
      pos_ += len;
      continue;
    }
    if (b == '\\') {
      scratch.append(p + start, pos_ - start);
      copied = true;
      ++pos_;
      if (!parse_escape(scratch)) return false;
      start = pos_;
      continue;
    }
    ++pos_;
    return fail("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

bool Cursor::parse_string(std::string& out) {
  std::string_view v;
  if (!parse_string_view(out, v)) return false;
  if (v.data() != out.data()) out.assign(v);
  return true;
}

}  // namespace brovane::json
