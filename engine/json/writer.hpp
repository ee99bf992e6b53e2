#pragma once
// The one JSON writer: compact or two-space pretty text, token by token or from an
// nlohmann value. Numbers are written in their shortest round-trip form (std::to_chars
// digits): whole floats keep ".0" ("1.0", "-18.0"), large and small magnitudes use an
// exponent ("1e21", "1e-7"), 32-bit floats are written with the digits of the 32-bit
// value (0.1f gives "0.1"), non-finite floats are written as null. Strings escape '"',
// '\\' and the control characters (\b \f \n \r \t, others \u00XX); other characters are
// written as UTF-8, invalid UTF-8 bytes as U+FFFD. Nothing here throws.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace brovane::json {

enum class Style : std::uint8_t {
  compact,  // no white space at all
  pretty,   // one member or element per line, two spaces per level, "key": value
};

// Appends the number text ("null" for a value that is not finite).
void append_f64(std::string& out, double v) noexcept;
void append_f32(std::string& out, float v) noexcept;
void append_i64(std::string& out, std::int64_t v) noexcept;
void append_u64(std::string& out, std::uint64_t v) noexcept;
// Appends s quoted and escaped.
void append_string(std::string& out, std::string_view s) noexcept;

std::string f64_text(double v) noexcept;
std::string f32_text(float v) noexcept;

class Writer {
 public:
  explicit Writer(Style style = Style::compact) noexcept : style_(style) {}

  void begin_object() noexcept;
  void end_object() noexcept;
  void begin_array() noexcept;
  void end_array() noexcept;
  // The next member's key; its value follows with one of the calls below.
  void key(std::string_view k) noexcept;

  void null() noexcept;
  void boolean(bool v) noexcept;
  void i64(std::int64_t v) noexcept;
  void u64(std::uint64_t v) noexcept;
  void f64(double v) noexcept;
  void f32(float v) noexcept;
  void string(std::string_view v) noexcept;
  // A whole nlohmann value; members of ordered values in their order, or by key (byte
  // order) when sort_keys is set. Floats in it are 64-bit.
  void value(const nlohmann::ordered_json& v, bool sort_keys = false) noexcept;
  void value(const nlohmann::json& v) noexcept;

  // One complete top value, every container closed, every call in a valid place and no
  // memory failure. A call in a wrong place (a value in an object without its key, a
  // second top value) writes nothing and makes this false.
  bool ok() const noexcept { return !broken_ && stack_.empty() && wrote_top_ && !key_pending_; }
  const std::string& text() const noexcept { return out_; }
  std::string take() noexcept;

 private:
  struct Frame {
    bool object;
    bool empty;
  };
  bool before_value();
  void newline_indent(std::size_t depth);
  void open(bool object);
  void close(bool object);
  template <class J>
  void write_dom(const J& v, bool sort_keys);

  std::string out_;
  std::vector<Frame> stack_;
  Style style_;
  bool key_pending_ = false;
  bool wrote_top_ = false;
  bool broken_ = false;
};

// The text of a whole value (empty only when memory ran out).
std::string dump(const nlohmann::ordered_json& v, Style style = Style::compact, bool sort_keys = false) noexcept;
std::string dump(const nlohmann::json& v, Style style = Style::compact) noexcept;

}  // namespace brovane::json
