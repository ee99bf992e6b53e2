#pragma once
// The strict JSON reader: a cursor over one text that the document parser and the record
// readers drive token by token. It never throws on bad input; the first fault is kept as
// an Error with its line and column, and every later call keeps failing.
//
// Faults in the text are values; only running out of memory throws (std::bad_alloc), and
// the document-level functions (parse, read, read_as) catch that too.
//
// Positions count bytes. A fault found on the next byte (an unexpected character, a
// trailing comma) points at that byte; a fault found after a value was read (a wrong
// type, an out-of-range integer, a duplicate key) points at the value's last byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/json/error.hpp"

namespace brovane::json {

enum class DuplicateKeys : std::uint8_t {
  reject,     // "duplicate field `k`" as soon as the repeated key is read
  keep_last,  // the later value replaces the earlier one (which keeps its place)
};

inline constexpr int kDefaultMaxDepth = 127;
// Ceiling of Options::max_depth, so that nesting never exhausts a thread's stack.
inline constexpr int kMaxDepthCeiling = 1024;

struct Options {
  // Arrays and objects nest at most this deep, the top value being level 1; deeper fails
  // with "recursion limit exceeded". Clamped to 1..kMaxDepthCeiling.
  int max_depth = kDefaultMaxDepth;
  // Texts longer than this many bytes are refused before reading; 0 means no cap.
  std::size_t max_bytes = 0;
  // A number beyond the 64-bit float range (1e400) fails with "number out of range";
  // when set it reads as an infinity of its sign instead. Numbers too small for the
  // range (1e-400) always read as zero of their sign.
  bool overflow_to_infinity = false;
  // Keys given twice in one object, for the document parser (parse, read_value).
  // Record readers decide per record and per map instead.
  DuplicateKeys duplicate_keys = DuplicateKeys::reject;
};

// A JSON number as the reader classifies it: an integer written without fraction or
// exponent that fits u64 (non-negative) or i64 (negative), otherwise a 64-bit float.
// "-0" is the float -0.0; integers beyond the 64-bit ranges are floats.
struct Number {
  enum class Kind : std::uint8_t { u64, i64, f64 };
  Kind kind = Kind::u64;
  std::uint64_t u = 0;  // Kind::u64
  std::int64_t i = 0;   // Kind::i64, always negative
  double f = 0.0;       // Kind::f64

  double as_double() const;
  bool is_integer() const { return kind != Kind::f64; }
};

// What a type error says was found: "integer `5`", "integer `-5`", "floating point `2.5`".
std::string describe(const Number& n);
// "string \"text\"" with the text quoted and escaped as the message family does.
std::string describe_string(std::string_view s);
// A float as the messages show it: plain decimal, shortest round-trip digits, ".0" kept
// on whole values ("36.0", "0.0000001", "1e300" as 1 and 300 zeros with ".0").
std::string message_float(double v);

class Cursor {
 public:
  explicit Cursor(std::string_view text, const Options& options = {});

  // The next byte after white space (space, tab, line feed, carriage return), not
  // consumed, or -1 at the end of the text.
  int peek() {
    // Most values follow their separator directly: white space goes the long way.
    if (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c > ' ') return c;
    }
    return peek_past_space();
  }
  // Consumes one byte (the one peek() returned).
  void bump() { ++pos_; }

  // ---- Faults. Each keeps the first fault only and returns false.
  bool fail(std::string_view message);       // at the last byte consumed
  bool fail_peek(std::string_view message);  // at the next byte
  // The next value is of the wrong kind: reads a scalar found there (so the position is
  // its last byte), then "invalid type: <found>, expected <expected>". An array or object
  // found is not read ("sequence", "map"). At the end of the text: "EOF while parsing a
  // value"; a byte that starts no value: "expected value".
  bool fail_invalid_type(std::string_view expected);
  // "invalid type: <found>, expected <expected>" at the last byte consumed.
  bool fail_type(std::string_view found, std::string_view expected);
  // "invalid value: <found>, expected <expected>" at the last byte consumed.
  bool fail_value(std::string_view found, std::string_view expected);
  // "invalid length N, expected <expected>" at the last byte consumed.
  bool fail_length(std::size_t found, std::string_view expected);

  bool failed() const { return failed_; }
  const Error& error() const { return error_; }

  // ---- Scalars. Each expects its first byte to be next (after peek()).
  bool parse_null();                 // 'n'
  bool parse_bool(bool& out);        // 't' or 'f'
  bool parse_number(Number& out);    // '-' or a digit
  bool parse_string(std::string& out);  // '"'
  // Like parse_string, but `out` views the text itself when the string holds no escape,
  // else `scratch`. Valid until the next call that uses the same scratch.
  bool parse_string_view(std::string& scratch, std::string_view& out);
  // Reads and drops one well-formed value of any kind (nesting limit included).
  bool skip_value();

  // ---- Arrays and objects, in the order: enter, then next_element until it reports no
  // more (reading each element), then end_array; or enter, next_key, parse the key,
  // colon, the value, ..., end_object.
  // '[' or '{' next: checks the nesting limit and consumes the bracket.
  bool enter();
  // Before each element: `more` tells whether one follows (consumes the comma).
  bool next_element(bool& first, bool& more);
  // After the elements a reader wants: "]" ends the array; anything else is
  // "trailing characters" (or "trailing comma").
  bool end_array();
  // Before each key: `more` tells whether one follows; its '"' is then next.
  bool next_key(bool& first, bool& more);
  bool colon();
  bool end_object();
  // After the top value: only white space may follow ("trailing characters").
  bool end_document();

  const Options& options() const { return options_; }
  int depth() const { return depth_; }
  std::string_view text() const { return text_; }

 private:
  int peek_past_space();
  bool parse_ident(std::string_view rest);
  bool scan_number(bool& is_float);
  bool parse_escape(std::string& out);
  bool parse_unicode_escape(std::string& out);
  bool parse_hex4(std::uint32_t& out);
  Error error_at(std::size_t index, std::string_view message) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  Options options_;
  int depth_ = 0;
  bool failed_ = false;
  Error error_;
  std::string skip_scratch_;
};

// The length of the valid UTF-8 sequence starting at s[0] (1 to 4), or 0 when the bytes
// there are not one (bad lead byte, bad continuation, overlong form, surrogate, beyond
// U+10FFFF, cut off by the end).
std::size_t utf8_sequence_length(std::string_view s);

}  // namespace brovane::json
