#include "engine/text/decimal_range.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "engine/text/ascii.hpp"

namespace brovane {
namespace {

// Far beyond the digit count of any text, and far inside int64 when added to one.
constexpr std::int64_t kExponentCap = 100'000'000'000'000'000;

std::int64_t saturated_exponent(std::string_view ex) {
  bool negative = false;
  if (!ex.empty() && (ex.front() == '+' || ex.front() == '-')) {
    negative = ex.front() == '-';
    ex.remove_prefix(1);
  }
  std::int64_t e = 0;
  for (const char c : ex) {
    if (!is_ascii_digit(c)) break;
    e = e * 10 + (c - '0');
    if (e >= kExponentCap) {
      e = kExponentCap;
      break;
    }
  }
  return negative ? -e : e;
}

}  // namespace

bool decimal_text_overflows(std::string_view body) {
  const std::size_t e = body.find_first_of("eE");
  const std::string_view mantissa = body.substr(0, e);
  const std::int64_t exponent = e == std::string_view::npos ? 0 : saturated_exponent(body.substr(e + 1));
  const std::size_t point = mantissa.find('.');
  const std::string_view int_part = mantissa.substr(0, point);
  const std::string_view frac_part =
      point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
  // The power of ten of the first non-zero digit.
  std::int64_t magnitude = 0;
  if (const std::size_t first = int_part.find_first_not_of('0'); first != std::string_view::npos) {
    magnitude = static_cast<std::int64_t>(int_part.size() - 1 - first);
  } else {
    const std::size_t f = frac_part.find_first_not_of('0');
    if (f == std::string_view::npos) return false;  // zero is never too large
    magnitude = -static_cast<std::int64_t>(f + 1);
  }
  return magnitude + exponent >= 0;
}

std::optional<double> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // from_chars also takes "nan(chars)", which is not a number here.
  if (text.find('(') != std::string_view::npos) return std::nullopt;
  // from_chars takes no '+'; the grammar allows one sign of either kind.
  std::string_view body = text;
  bool plus = false;
  if (body.front() == '+') {
    plus = true;
    body.remove_prefix(1);
    if (body.empty() || body.front() == '-' || body.front() == '+') return std::nullopt;
  }
  double v = 0.0;
  const char* first = body.data();
  const char* last = body.data() + body.size();
  const auto r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ptr != last) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow reads as an infinity, underflow as zero, like a correctly rounded parse.
    const bool negative = !plus && body.front() == '-';
    if (!decimal_text_overflows(negative ? body.substr(1) : body)) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  if (r.ec != std::errc{}) return std::nullopt;
  return v;
}

}  // namespace brovane
