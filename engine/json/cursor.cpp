/*
 * Reads JSON text token by token from one shared position, without building a tree. The caller
 * peeks past white space, chooses a read by the byte it sees, and the scalar reads then take that
 * first byte on trust. Containers go through enter, next_element or next_key, and the matching end
 * call, which keep depth_ in step with the brackets. Faults are placed by error_at; the first one
 * sets failed_, after which the container calls return false at once and later messages are
 * dropped. The free functions at the top classify number texts and word the values that type
 * errors quote.
 */
#include "engine/json/cursor.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace brovane::json {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

template <class I>
void append_integer(std::string& out, I v) {
  // The longest 64-bit integer text has 20 characters, so 24 are enough and r.ec needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Whether a number text that does not fit a double lies above the range (rather than
// below it): the decimal magnitude of its first significant digit is positive.
bool beyond_range_is_overflow(std::string_view s) {
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  // Power of ten of the first nonzero digit. 0.001e400 gives -3 + 400 = 397, above the range;
  // 1e-400 gives 0 - 400, below it.
  std::int64_t magnitude = 0;
  bool found = false;
  const std::size_t int_start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  const std::size_t int_len = i - int_start;
  // A lone 0 before the point is not significant, so the search goes on in the fraction.
  if (int_len > 1 || (int_len == 1 && s[int_start] != '0')) {
    magnitude = static_cast<std::int64_t>(int_len) - 1;
    found = true;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::int64_t place = 0;
    while (i < s.size() && is_digit(s[i])) {
      --place;
      if (!found && s[i] != '0') {
        magnitude = place;
        found = true;
      }
      ++i;
    }
  }
  std::int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    while (i < s.size() && is_digit(s[i])) {
      // Once the exponent reaches 10^9 further digits are read but dropped, which keeps it below
      // 10^10 and clear of overflow.
      if (exp < 1000000000) exp = exp * 10 + (s[i] - '0');
      ++i;
    }
    if (neg) exp = -exp;
  }
  return found && magnitude + exp > 0;
}

// A number text scan_number accepted, as the nearest double when that comes from one
// correctly rounded operation: at most 19 digits making an integer m <= 2^53 and a
// decimal exponent e within 22 of zero, so that m and 10^|e| are exact and m x 10^e or
// m / 10^-e rounds once, as from_chars does. False for any other text.
bool exact_double(std::string_view s, double& out) {
  // 10^22 is the last power of ten that a double holds exactly; one more entry would already be
  // rounded.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  std::size_t i = s[0] == '-' ? 1 : 0;
  // The digits are joined as if there were no point, and scale counts the places to shift back.
  // For 2.5e3, m is 25 and scale is -1 + 3 = 2, giving 25 x 100 = 2500.
  std::uint64_t m = 0;
  int digits = 0, scale = 0;
  for (; i < s.size() && is_digit(s[i]); ++i, ++digits) m = m * 10 + static_cast<std::uint64_t>(s[i] - '0');
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]); ++i, ++digits, --scale) {
      m = m * 10 + static_cast<std::uint64_t>(s[i] - '0');
    }
  }
  // The digit count has to be tested as well as m: past 19 digits m may have wrapped round to a
  // small value.
  if (digits > 19 || m > (std::uint64_t{1} << 53)) return false;
  if (i < s.size()) {  // 'e' or 'E', a sign, digits
    ++i;
    const bool negative = s[i] == '-';
    if (s[i] == '+' || s[i] == '-') ++i;
    // Three exponent digits keep e below 1000. A longer form such as 1e0005 is still valid and is
    // left to from_chars.
    if (s.size() - i > 3) return false;
    int e = 0;
    for (; i < s.size(); ++i) e = e * 10 + (s[i] - '0');
    scale += negative ? -e : e;
  }
  if (scale < -22 || scale > 22) return false;
  const double v = static_cast<double>(m);
  const double d = scale < 0 ? v / kPowers[-scale] : v * kPowers[scale];
  // The sign goes on last, so that -0.0 comes out as negative zero although m is 0.
  out = s[0] == '-' ? -d : d;
  return true;
}

}  // namespace

std::string Error::text() const {
  if (line == 0) return message;
  std::string s = message;
  s += " at line ";
  append_integer(s, line);
  s += " column ";
  append_integer(s, column);
  return s;
}

// Integers above 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
double Number::as_double() const {
  switch (kind) {
    case Kind::u64: return static_cast<double>(u);
    case Kind::i64: return static_cast<double>(i);
    case Kind::f64: break;
  }
  return f;
}

// Takes the shortest scientific form apart into its digits and exponent, then sets the decimal
// point by hand, so the result never has an exponent.
std::string message_float(double v) {
  if (v != v) return "NaN";
  if (v == std::numeric_limits<double>::infinity()) return "inf";
  if (v == -std::numeric_limits<double>::infinity()) return "-inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  std::size_t i = 0;
  if (sci[0] == '-') {
    out += '-';
    i = 1;
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t k = i; k < e; ++k) {
    if (sci[k] != '.') digits += sci[k];
  }
  int exp = 0;
  {
    std::size_t k = e + 1;
    // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
    if (sci[k] == '+') ++k;
    std::from_chars(sci.data() + k, sci.data() + sci.size(), exp);
  }
  const auto n = static_cast<int>(digits.size());
  if (exp >= 0) {
    // The digits end at or before the point. 3.6e+01 has digits 36, exp 1 and n 2, so no zeros are
    // added and the text is 36.0; 1e+02 gets two zeros.
    if (exp + 1 >= n) {
      out += digits;
      out.append(static_cast<std::size_t>(exp + 1 - n), '0');
      out += ".0";
    } else {
      // The point falls among the digits: 2.5e+00 has exp 0, so one digit goes before it and the
      // rest after.
      out.append(digits, 0, static_cast<std::size_t>(exp + 1));
      out += '.';
      out.append(digits, static_cast<std::size_t>(exp + 1));
    }
  } else {
    // The first digit sits -exp places after the point, with one zero fewer before it: 1e-07 gives
    // six zeros and then 1.
    out += "0.";
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  }
  return out;
}

std::string describe(const Number& n) {
  std::string s;
  switch (n.kind) {
    case Number::Kind::u64:
      s = "integer `";
      append_integer(s, n.u);
      break;
    case Number::Kind::i64:
      s = "integer `";
      append_integer(s, n.i);
      break;
    case Number::Kind::f64:
      s = "floating point `";
      s += message_float(n.f);
      break;
  }
  s += '`';
  return s;
}

std::string describe_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s = "string \"";
  auto hex_escape = [&](std::uint32_t cp) {
    s += "\\u{";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
      const std::uint32_t d = (cp >> shift) & 0xF;
      if (d != 0 || started || shift == 0) {
        s += kHex[d];
        started = true;
      }
    }
    s += '}';
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      switch (b) {
        case '\0': s += "\\0"; break;
        case '\t': s += "\\t"; break;
        case '\r': s += "\\r"; break;
        case '\n': s += "\\n"; break;
        case '\\': s += "\\\\"; break;
        case '"': s += "\\\""; break;
        default:
          if (b < 0x20 || b == 0x7F) {
            hex_escape(b);
          } else {
            s += static_cast<char>(b);
          }
      }
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence_length(text.substr(i));
    if (len == 0) {  // not reached for decoded strings; shown as the replacement character
      s += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    // C1 control characters are escaped; everything else is shown as it is.
    if (len == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      hex_escape(static_cast<unsigned char>(text[i + 1]));
    } else {
      s.append(text, i, len);
    }
    i += len;
  }
  s += '"';
  return s;
}

// Sorts by lead byte, then checks each following byte against its range. Lead bytes 80 to C1 and
// F5 to FF fall through to 0: they are continuation bytes, overlong two-byte forms or beyond
// U+10FFFF.
std::size_t utf8_sequence_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  auto cont = [&](std::size_t k, unsigned char lo, unsigned char hi) {
    // A sequence cut off by the end fails here, before the missing byte is read.
    if (k >= s.size()) return false;
    const auto b = static_cast<unsigned char>(s[k]);
    return b >= lo && b <= hi;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    // The second byte has a narrower range after two lead bytes: E0 needs at least A0, or the form
    // is overlong, and ED allows at most 9F, which keeps out the surrogates D800 to DFFF.
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    // The same narrowing for four bytes: F0 80 to F0 8F would be overlong, and F4 90 onwards lies
    // above U+10FFFF.
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

Cursor::Cursor(std::string_view text, const Options& options) : text_(text), options_(options) {
  // A limit of 0 becomes 1 and 5000 becomes 1024. skip_value recurses once per level, so this also
  // bounds its stack use.
  options_.max_depth = std::clamp(options_.max_depth, 1, kMaxDepthCeiling);
}

// The slow half of peek(). Control characters other than the four white space bytes are returned
// like any other byte, and callers report them. Going through unsigned char keeps bytes from 0x80
// apart from -1.
int Cursor::peek_past_space() {
  const std::size_t n = text_.size();
  while (pos_ < n) {
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++pos_;
    } else {
      return c;
    }
  }
  return -1;
}

Error Cursor::error_at(std::size_t index, std::string_view message) const {
  Error e;
  e.message.assign(message);
  // fail_peek passes pos_ + 1, which lies past the text when the fault is its end.
  index = std::min(index, text_.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  const char* base = text_.data();
  std::size_t from = 0;
  while (from < index) {
    const void* hit = std::memchr(base + from, '\n', index - from);
    if (hit == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    ++line;
    line_start = at + 1;
    from = at + 1;
  }
  e.line = line;
  e.column = index - line_start;
  return e;
}

// pos_ is the number of bytes consumed, so error_at lands on the last of them. Reading a token
// completely before calling this is what puts the error on its final byte.
bool Cursor::fail(std::string_view message) {
  if (!failed_) {
    error_ = error_at(pos_, message);
    failed_ = true;
  }
  return false;
}

// One more than pos_ points at the byte not yet consumed. In "[1,]" the comma has been taken, so
// the trailing comma is reported at column 4, the bracket.
bool Cursor::fail_peek(std::string_view message) {
  if (!failed_) {
    error_ = error_at(pos_ + 1, message);
    failed_ = true;
  }
  return false;
}

bool Cursor::fail_type(std::string_view found, std::string_view expected) {
  std::string m = "invalid type: ";
  m += found;
  m += ", expected ";
  m += expected;
  return fail(m);
}

bool Cursor::fail_value(std::string_view found, std::string_view expected) {
  std::string m = "invalid value: ";
  m += found;
  m += ", expected ";
  m += expected;
  return fail(m);
}

bool Cursor::fail_length(std::size_t found, std::string_view expected) {
  std::string m = "invalid length ";
  append_integer(m, found);
  m += ", expected ";
  m += expected;
  return fail(m);
}

// Does nothing after an earlier fault, because the scalar reads below do not test failed_
// themselves. A scalar that turns out malformed, such as "nul", reports its own fault instead of a
// type error.
bool Cursor::fail_invalid_type(std::string_view expected) {
  if (failed_) return false;
  const int c = peek();
  std::string found;
  switch (c) {
    case -1: return fail_peek("EOF while parsing a value");
    case 'n':
      if (!parse_null()) return false;
      found = "null";
      break;
    case 't':
    case 'f': {
      bool b = false;
      if (!parse_bool(b)) return false;
      found = b ? "boolean `true`" : "boolean `false`";
      break;
    }
    case '"': {
      std::string s;
      if (!parse_string(s)) return false;
      found = describe_string(s);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: {
      if (c != '-' && !is_digit(c)) return fail_peek("expected value");
      Number n;
      if (!parse_number(n)) return false;
      found = describe(n);
    }
  }
  return fail_type(found, expected);
}

bool Cursor::parse_ident(std::string_view rest) {
  for (const char expected : rest) {
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    // The byte is consumed before the comparison, so that fail points at the one that differs.
    if (text_[pos_++] != expected) return fail("expected ident");
  }
  return true;
}

// Steps over the first byte without looking at it; the caller must have peeked an n.
bool Cursor::parse_null() {
  ++pos_;
  return parse_ident("ull");
}

bool Cursor::parse_bool(bool& out) {
  if (pos_ < text_.size() && text_[pos_] == 't') {
    ++pos_;
    out = true;
    return parse_ident("rue");
  }
  // Anything but t is taken for the f of false, so the caller must have peeked one of the two.
  ++pos_;
  out = false;
  return parse_ident("alse");
}

// Checks the number grammar and moves pos_ past the text without computing a value. A fraction or
// an exponent sets is_float, so 1.0 and 1e2 are floats even though they are whole.
bool Cursor::scan_number(bool& is_float) {
  const std::size_t n = text_.size();
  is_float = false;
  if (pos_ < n && text_[pos_] == '-') ++pos_;
  if (pos_ >= n) return fail("EOF while parsing a value");
  const char first = text_[pos_++];
  if (first == '0') {
    // A leading zero must stand alone: 01 fails at the 1, which is not consumed yet.
    if (pos_ < n && is_digit(text_[pos_])) return fail_peek("invalid number");
  } else if (first >= '1' && first <= '9') {
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  } else {
    return fail("invalid number");
  }
  if (pos_ < n && text_[pos_] == '.') {
    ++pos_;
    if (pos_ >= n) return fail_peek("EOF while parsing a value");
    if (!is_digit(text_[pos_])) return fail_peek("invalid number");
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
    is_float = true;
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= n) return fail("EOF while parsing a value");
    if (!is_digit(text_[pos_++])) return fail("invalid number");
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
    is_float = true;
  }
  return true;
}

bool Cursor::parse_number(Number& out) {
  const std::size_t start = pos_;
  bool is_float = false;
  if (!scan_number(is_float)) return false;
  const std::string_view s = text_.substr(start, pos_ - start);
  const bool negative = s[0] == '-';
  if (!is_float) {
    const std::string_view digits = negative ? s.substr(1) : s;
    std::uint64_t u = 0;
    // Starts as a success, so that the short path below passes the same test as from_chars.
    std::from_chars_result r{digits.data() + digits.size(), std::errc{}};
    if (digits.size() <= 19) {
      // Nineteen digits never pass 2^64: summed here, as from_chars would give them.
      for (const char c : digits) u = u * 10 + static_cast<std::uint64_t>(c - '0');
    } else {
      r = std::from_chars(digits.data(), digits.data() + digits.size(), u);
    }
    // A text such as 18446744073709551616, one more than the largest u64, fails this test and goes
    // on to the float path.
    if (r.ec == std::errc{}) {
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (!negative) {
        out = Number{Number::Kind::u64, u, 0, 0.0};
        return true;
      }
      // An integer cannot carry the sign of -0, so it becomes a float.
      if (u == 0) {
        out = Number{Number::Kind::f64, 0, 0, -0.0};
        return true;
      }
      if (u <= kMinMagnitude) {
        // The magnitude 2^63 does not fit a positive int64_t, so it cannot be cast and negated
        // like the others.
        const std::int64_t i =
            u == kMinMagnitude ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(u);
        out = Number{Number::Kind::i64, 0, i, 0.0};
        return true;
      }
    }
    // Beyond the 64-bit integers: read as a float.
  }
  double d = 0.0;
  if (exact_double(s, d)) {
    out = Number{Number::Kind::f64, 0, 0, d};
    return true;
  }
  const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
  // from_chars reports too large and too small with the same code and leaves d unset, so the text
  // itself has to tell which it was.
  if (r.ec == std::errc::result_out_of_range) {
    if (beyond_range_is_overflow(s)) {
      if (!options_.overflow_to_infinity) return fail("number out of range");
      d = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    } else {
      d = negative ? -0.0 : 0.0;
    }
  } else if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) {
    return fail("invalid number");
  }
  out = Number{Number::Kind::f64, 0, 0, d};
  return true;
}

// The limit is tested before the bracket is consumed, so the error points at the bracket that goes
// too deep. Each success must be paired with end_array or end_object, which lower depth_ again.
bool Cursor::enter() {
  if (failed_) return false;
  if (depth_ >= options_.max_depth) return fail_peek("recursion limit exceeded");
  ++depth_;
  ++pos_;
  return true;
}

// The caller starts with first set to true and passes the same variable each time. The closing
// bracket is left for end_array, so false in more with a true result means the array is complete.
bool Cursor::next_element(bool& first, bool& more) {
  more = false;
  if (failed_) return false;
  const int c = peek();
  if (c < 0) return fail_peek("EOF while parsing a list");
  if (c == ']') return true;
  if (first) {
    first = false;
    more = true;
    return true;
  }
  if (c != ',') return fail_peek("expected `,` or `]`");
  ++pos_;
  const int d = peek();
  // A comma promises another element, so a bracket or the end of the text after it is a fault
  // here.
  if (d == ']') return fail_peek("trailing comma");
  if (d < 0) return fail_peek("EOF while parsing a value");
  more = true;
  return true;
}

// May also be called before next_element has reported the end, by a reader that wants a fixed
// number of elements; a further element is then the fault.
bool Cursor::end_array() {
  if (failed_) return false;
  const int c = peek();
  if (c == ']') {
    ++pos_;
    --depth_;
    return true;
  }
  if (c == ',') {
    ++pos_;
    return fail_peek(peek() == ']' ? "trailing comma" : "trailing characters");
  }
  if (c < 0) return fail_peek("EOF while parsing a list");
  return fail_peek("trailing characters");
}

// Works like next_element, but also requires a quote to come next, so the caller can parse the key
// without peeking.
bool Cursor::next_key(bool& first, bool& more) {
  more = false;
  if (failed_) return false;
  const int c = peek();
  if (c < 0) return fail_peek("EOF while parsing an object");
  if (c == '}') return true;
  if (first) {
    first = false;
    if (c != '"') return fail_peek("key must be a string");
    more = true;
    return true;
  }
  if (c != ',') return fail_peek("expected `,` or `}`");
  ++pos_;
  const int d = peek();
  if (d == '"') {
    more = true;
    return true;
  }
  if (d == '}') return fail_peek("trailing comma");
  if (d < 0) return fail_peek("EOF while parsing a value");
  return fail_peek("key must be a string");
}

bool Cursor::colon() {
  if (failed_) return false;
  const int c = peek();
  if (c == ':') {
    ++pos_;
    return true;
  }
  if (c < 0) return fail_peek("EOF while parsing an object");
  return fail_peek("expected `:`");
}

bool Cursor::end_object() {
  if (failed_) return false;
  const int c = peek();
  if (c == '}') {
    ++pos_;
    --depth_;
    return true;
  }
  // The comma is not consumed here, so the error points at the comma itself; end_array steps over
  // it first.
  if (c == ',') return fail_peek("trailing comma");
  if (c < 0) return fail_peek("EOF while parsing an object");
  return fail_peek("trailing characters");
}

bool Cursor::end_document() {
  if (failed_) return false;
  if (peek() < 0) return true;
  return fail_peek("trailing characters");
}

// Recurses for nested values, with enter bounding the depth. Strings are still fully checked for
// escapes and UTF-8.
bool Cursor::skip_value() {
  if (failed_) return false;
  const int c = peek();
  switch (c) {
    case -1: return fail_peek("EOF while parsing a value");
    case 'n': return parse_null();
    case 't':
    case 'f': {
      bool b = false;
      return parse_bool(b);
    }
    case '"': {
      std::string_view v;
      return parse_string_view(skip_scratch_, v);
    }
    case '[': {
      if (!enter()) return false;
      bool first = true;
      bool more = false;
      for (;;) {
        if (!next_element(first, more)) return false;
        if (!more) break;
        if (!skip_value()) return false;
      }
      return end_array();
    }
    case '{': {
      if (!enter()) return false;
      bool first = true;
      bool more = false;
      for (;;) {
        if (!next_key(first, more)) return false;
        if (!more) break;
        std::string_view key;
        // All levels can share one scratch string because the key is not needed once it has been
        // read. Repeated keys are not noticed here.
        if (!parse_string_view(skip_scratch_, key) || !colon() || !skip_value()) return false;
      }
      return end_object();
    }
    default: {
      if (c != '-' && !is_digit(c)) return fail_peek("expected value");
      bool is_float = false;
      // Only the grammar is checked, so a skipped 1e400 passes even when parse_number would refuse
      // it.
      return scan_number(is_float);
    }
  }
}

}  // namespace brovane::json
