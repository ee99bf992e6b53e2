#pragma once
// Whole-document parsing into nlohmann values with the strict reader (nlohmann's own
// parser never sees untrusted text), and the size cap for texts that arrive in pieces.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "engine/json/cursor.hpp"
#include "engine/json/error.hpp"

namespace brovane::json {

// Exactly one JSON value with only white space around it. Integers written without
// fraction or exponent become number_unsigned (>= 0) or number_integer (< 0), everything
// else number_float, so integer and float fields stay apart. Keys given twice fail with
// "duplicate field `k`" unless options.duplicate_keys says keep_last. Never throws.
Result<nlohmann::ordered_json> parse(std::string_view text, const Options& options = {}) noexcept;
// The same into a value whose objects are ordered by key (byte order).
Result<nlohmann::json> parse_sorted(std::string_view text, const Options& options = {}) noexcept;

// Reads the next value at the cursor into `out` (for record fields that keep raw JSON).
bool read_value(Cursor& cursor, nlohmann::ordered_json& out, DuplicateKeys duplicates);
bool read_value(Cursor& cursor, nlohmann::json& out, DuplicateKeys duplicates);

// The fault for a text longer than `max_bytes` (0: no cap): "the text is N bytes, more
// than the limit of M", without a position. Empty message when the text fits.
Error size_fault(std::size_t size, std::size_t max_bytes);

// Collects a text that arrives in pieces (a host stream), at most max_bytes bytes in all:
// it gives up as soon as the total would pass the cap, without holding the excess.
class CappedText {
 public:
  explicit CappedText(std::size_t max_bytes) : max_bytes_(max_bytes) {}
  // False once the text is over the cap or memory ran out; the text is then dropped and
  // every later append fails too.
  bool append(std::string_view piece) noexcept;
  bool failed() const { return failed_; }
  std::size_t size() const { return text_.size(); }
  std::string_view view() const { return text_; }
  std::string take() noexcept { return std::move(text_); }

 private:
  std::size_t max_bytes_;
  std::string text_;
  bool failed_ = false;
};

}  // namespace brovane::json
