/*
 * Decodes, checks, writes and classifies UTF-8 text and maps its case with ICU. decode_utf8 is the
 * base: at a position it reports a code point or an ill-formed part, plus the length by which the
 * loops here advance. map_runs uses it to hand just the well-formed runs to ICU. The character
 * tests take code points and ask ICU for properties; word splitting and trimming combine decoding
 * with those tests.
 */
#include "engine/text/unicode.hpp"

#include <algorithm>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <cstdint>

namespace brovane {
namespace {

constexpr bool is_continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Copies ill-formed parts unchanged and maps the well-formed runs between them, so a
// damaged byte never changes how the text around it is mapped.
template <typename MapRun>
std::string map_runs(std::string_view text, MapRun map_run) {
  // Runs are mapped whole, not by character, because lower-casing can depend on the neighbours: a
  // Greek capital sigma at the end of a word has its own small form.
  std::string out;
  out.reserve(text.size());
  std::size_t run_start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Decoded d = decode_utf8(text, pos);
    if (!d.valid) {
      // The pending run goes out before the damaged part, to keep the order; an empty run adds
      // nothing.
      map_run(text.substr(run_start, pos - run_start), out);
      out.append(text.substr(pos, d.length));
      run_start = pos + d.length;
    }
    pos += d.length;
  }
  map_run(text.substr(run_start), out);
  return out;
}

void upper_run(std::string_view run, std::string& out) {
  if (run.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  // A separate string keeps partial output of a failed mapping out of the result. Its size can
  // differ from the run's: upper-casing U+0390 turns two bytes into six.
  std::string mapped;
  icu::StringByteSink<std::string> sink(&mapped, static_cast<int32_t>(run.size()));
  // "" is the root locale (not the process default).
  icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(run.data(), static_cast<int32_t>(run.size())),
                            sink, nullptr, status);
  if (U_FAILURE(status)) {
    out.append(run);
    return;
  }
  out.append(mapped);
}

void lower_run(std::string_view run, std::string& out) {
  if (run.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  std::string mapped;
  icu::StringByteSink<std::string> sink(&mapped, static_cast<int32_t>(run.size()));
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(run.data(), static_cast<int32_t>(run.size())),
                            sink, nullptr, status);
  if (U_FAILURE(status)) {
    out.append(run);
    return;
  }
  out.append(mapped);
}

}  // namespace

Utf8Decoded decode_utf8(std::string_view text, std::size_t pos) noexcept {
  Utf8Decoded r;
  if (pos >= text.size()) return r;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t avail = text.size() - pos;
  const unsigned char b0 = s[0];
  r.code_point = kReplacementCharacter;
  // Until proven well formed, the part has length 1, so a loop that adds the length moves on.
  r.length = 1;
  if (b0 < 0x80) {
    r.code_point = b0;
    r.valid = true;
    return r;
  }
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;       // overlong below U+0800
    else if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;       // overlong below U+10000
    else if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return r;  // stray continuation byte, C0/C1 overlong lead, or F5..FF
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= avail) {
      r.length = i;  // truncated: the whole started prefix is one ill-formed part
      return r;
    }
    const unsigned char b = s[i];
    // Only the second byte has a narrowed range; later ones need just the continuation pattern.
    const bool ok = (i == 1) ? (b >= lo && b <= hi) : is_continuation(b);
    if (!ok) {
      // The offending byte is left out, since it may start the next character: in E2 82 41 the
      // ill-formed part is two bytes and "A" survives.
      r.length = i;
      return r;
    }
    // C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  r.code_point = cp;
  r.length = need + 1;
  r.valid = true;
  return r;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // An ill-formed part from decode_utf8 already carries kReplacementCharacter as its code point,
  // so no test of d.valid is needed.
  for (const Utf8Decoded d : Utf8CodePoints(text)) append_utf8(out, d.code_point);
  return out;
}

bool is_valid_utf8(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {  // ASCII fast path
      ++pos;
      continue;
    }
    const Utf8Decoded d = decode_utf8(text, pos);
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates and values above U+10FFFF have no UTF-8 form.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string_view truncate_utf8(std::string_view text, std::size_t max_bytes) noexcept {
  if (text.size() <= max_bytes) return text;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Decoded d = decode_utf8(text, pos);
    // A character that would cross the limit is left out whole: the five bytes of "abcé" cut to 4
    // give "abc".
    if (pos + d.length > max_bytes) break;
    pos += d.length;
  }
  return text.substr(0, pos);
}

bool is_unicode_white_space(char32_t cp) noexcept {
  // ASCII without the property lookup: tab to carriage return, and the space.
  if (cp < 0x80) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
  // The range test comes before the cast, as UChar32 is signed.
  return cp <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(cp));
}

bool is_unicode_letter(char32_t cp) noexcept {
  // The Alphabetic property is wider than the letter categories: it also takes Roman numeral
  // characters such as U+2160 and some combining marks.
  return cp <= 0x10FFFF && u_isUAlphabetic(static_cast<UChar32>(cp));
}

bool is_unicode_digit(char32_t cp) noexcept {
  // Decimal digits of other scripts count; superscript two does not.
  return cp <= 0x10FFFF && u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER;
}

bool is_unicode_numeric(char32_t cp) noexcept {
  if (cp > 0x10FFFF) return false;
  const int8_t t = u_charType(static_cast<UChar32>(cp));
  // Beyond decimal digits this takes letter numbers such as U+2160 and other numbers such as one
  // half.
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_unicode_alphanumeric(char32_t cp) noexcept {
  return is_unicode_letter(cp) || is_unicode_numeric(cp);
}

std::vector<std::string_view> unicode_words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool in_word = false;
  const Utf8CodePoints points(text);
  for (auto it = points.begin(); it != points.end(); ++it) {
    // An ill-formed part is never blank, so it stays inside a word.
    const bool blank = it->valid && is_unicode_white_space(it->code_point);
    // The words are views into text, whose bytes must outlive them.
    if (blank && in_word) out.push_back(text.substr(start, it.offset() - start));
    if (!blank && !in_word) start = it.offset();
    in_word = !blank;
  }
  if (in_word) out.push_back(text.substr(start));
  return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Decoded d = decode_utf8(text, begin);
    if (!d.valid || !is_unicode_white_space(d.code_point)) break;
    begin += d.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character: at most three continuation bytes.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           is_continuation(static_cast<unsigned char>(text[start])))
      --start;
    const Utf8Decoded d = decode_utf8(text, start);
    // The character must end exactly at end. After a space and a stray continuation byte, start
    // backs up to the space, whose length 1 falls short, so trimming stops and both stay.
    if (!d.valid || start + d.length != end || !is_unicode_white_space(d.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string to_upper_full(std::string_view text) { return map_runs(text, upper_run); }

std::string to_lower_full(std::string_view text) {
  // ASCII text lower-cases the same by the full mapping: no trip through ICU.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return map_runs(text, lower_run);
}

std::string upper_first_character(std::string_view text) {
  const Utf8Decoded d = decode_utf8(text, 0);
  if (!d.valid) return std::string(text);
  std::string out;
  // One character can become several, such as "ß" to "SS"; the rest keeps its case.
  upper_run(text.substr(0, d.length), out);
  out.append(text.substr(d.length));
  return out;
}

}  // namespace brovane
