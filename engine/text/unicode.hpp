#pragma once
// UTF-8 text helpers: strict validation, a code-point decoder, Unicode white-space
// trimming, full case mappings and character classes (ICU underneath).
//
// Case mappings use the root locale, never the process locale: the same text maps the
// same way on every machine (no Turkish dotless-i surprises from the environment).
// Ill-formed bytes are never "repaired": the mapping functions copy them unchanged.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brovane {

// One decoding step. `length` is at least 1 whenever input remains. A well-formed
// sequence gives its scalar value; an ill-formed one gives valid = false, code_point
// U+FFFD and the length of its maximal subpart (the longest prefix that could have
// begun a well-formed sequence, at least one byte), so a decoder never skips over the
// start of a following character.
struct Utf8Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
  bool valid = false;
};

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the sequence that starts at byte `pos` of `text`. At or past the end:
// length 0, valid false.
Utf8Decoded decode_utf8(std::string_view text, std::size_t pos = 0) noexcept;

// Strict UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF), nothing above
// U+10FFFF, no truncated or stray continuation bytes. The empty text is valid.
bool is_valid_utf8(std::string_view text) noexcept;

// Appends the UTF-8 form of `cp`; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// The text with every ill-formed part replaced by U+FFFD (a path's bytes shown as text).
std::string utf8_lossy(std::string_view text);

// Forward iteration over the code points of a text (ill-formed parts read as U+FFFD):
//   for (Utf8Decoded d : Utf8CodePoints(text)) ...
class Utf8CodePoints {
 public:
  class iterator {
   public:
    using value_type = Utf8Decoded;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(std::string_view text, std::size_t pos) noexcept
        : text_(text), pos_(pos), cur_(decode_utf8(text, pos)) {}
    const Utf8Decoded& operator*() const noexcept { return cur_; }
    const Utf8Decoded* operator->() const noexcept { return &cur_; }
    // Byte offset of the current code point.
    std::size_t offset() const noexcept { return pos_; }
    iterator& operator++() noexcept {
      pos_ += cur_.length;
      cur_ = decode_utf8(text_, pos_);
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& o) const noexcept { return pos_ == o.pos_; }

   private:
    std::string_view text_;
    std::size_t pos_ = 0;
    Utf8Decoded cur_;
  };

  explicit Utf8CodePoints(std::string_view text) noexcept : text_(text) {}
  iterator begin() const noexcept { return iterator(text_, 0); }
  iterator end() const noexcept { return iterator(text_, text_.size()); }

 private:
  std::string_view text_;
};

// The longest prefix of at most `max_bytes` bytes that ends on a character boundary
// (a well-formed character is never split; an ill-formed part counts as one unit).
std::string_view truncate_utf8(std::string_view text, std::size_t max_bytes) noexcept;

// Unicode White_Space property (space, tab, line breaks, NBSP, U+2000..U+200A, U+3000 ...).
bool is_unicode_white_space(char32_t cp) noexcept;
// Alphabetic property: letters of any script (general categories L*, Nl and the
// Other_Alphabetic marks).
bool is_unicode_letter(char32_t cp) noexcept;
// Decimal digits of any script (general category Nd): 0-9, Arabic-Indic, Devanagari ...
bool is_unicode_digit(char32_t cp) noexcept;
// Any numeric character (general categories Nd, Nl, No: digits, Roman numerals,
// superscripts, vulgar fractions).
bool is_unicode_numeric(char32_t cp) noexcept;
// A letter or a numeric character: what "letters and digits of any script" keeps.
bool is_unicode_alphanumeric(char32_t cp) noexcept;

// Removes every White_Space character at both ends. Trimming stops at ill-formed bytes.
std::string_view trim_unicode_whitespace(std::string_view text) noexcept;

// The pieces of a text between runs of White_Space characters, in order (ill-formed
// bytes belong to the words).
std::vector<std::string_view> unicode_words(std::string_view text);

// Full Unicode case mappings (SpecialCasing included: "ß" upper-cases to "SS",
// "İ" lower-cases to "i" + U+0307, a final sigma lower-cases to "ς"). The result may
// be longer than the input.
std::string to_upper_full(std::string_view text);
std::string to_lower_full(std::string_view text);

// The first code point by the full upper-case mapping (not title case), the rest
// unchanged: "ßen" -> "SSen", "ǆemal" -> "Ǆemal".
// An empty text, or one that starts with ill-formed bytes, is returned unchanged.
std::string upper_first_character(std::string_view text);

}  // namespace brovane
