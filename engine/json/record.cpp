/*
 * Holds the non-template helpers behind the record shapes: narrowing a double to a float, and
 * building the texts the shapes hand to the cursor when a read fails. They share no state, and
 * keys and words go into the messages verbatim.
 */
#include "engine/json/record.hpp"

#include <charconv>
#include <cmath>

namespace brovane::json::detail {

float to_f32(double v) {
  constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
  // A cast of a double outside float's range is undefined in C++, so larger magnitudes are rounded
  // by hand below.
  if (!(std::fabs(v) > kMax)) return static_cast<float>(v);  // in range, or NaN
  // Between the largest float and the next power of two: nearest is either the largest
  // float or infinity, the midpoint going to infinity (even).
  const double midpoint = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  // For example, 3.4028235e38 lies just above the largest float but under the midpoint and gives
  // that float, while 3.5e38 gives infinity.
  const float magnitude = std::fabs(v) < midpoint ? std::numeric_limits<float>::max()
                                                  : std::numeric_limits<float>::infinity();
  return v < 0 ? -magnitude : magnitude;
}

std::string decimal(std::size_t v) {
  // A 64-bit value has at most 20 digits, so to_chars cannot run out of room; it writes no
  // terminator, hence the end pointer.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string array_of_length(std::size_t n) { return "an array of length " + decimal(n); }

std::string duplicate_field(std::string_view key) {
  std::string m = "duplicate field `";
  m += key;
  m += '`';
  return m;
}

std::string missing_field(std::string_view key) {
  std::string m = "missing field `";
  m += key;
  m += '`';
  return m;
}

std::string unknown_variant(std::string_view word, const std::vector<std::string>& words) {
  std::string m = "unknown variant `";
  m += word;
  m += '`';
  // Returning here keeps the branches below from indexing an empty list.
  if (words.empty()) {
    m += ", there are no variants";
    return m;
  }
  m += ", expected ";
  if (words.size() == 1) {
    m += '`' + words[0] + '`';
  } else if (words.size() == 2) {
    m += '`' + words[0] + "` or `" + words[1] + '`';
  } else {
    m += "one of ";
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) m += ", ";
      m += '`' + words[i] + '`';
    }
  }
  return m;
}

}  // namespace brovane::json::detail
