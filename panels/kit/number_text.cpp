#include "panels/kit/number_text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/text/decimal_range.hpp"

namespace brovane {

void append_fixed(std::string& out, double v, int decimals) {
  char buf[400];  // enough for the largest double in fixed notation with decimals
  if (decimals < 0) decimals = 0;
  if (decimals > 17) decimals = 17;
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec == std::errc{}) out.append(buf, r.ptr);
}

std::string fixed_text(double v, int decimals) {
  std::string s;
  append_fixed(s, v, decimals);
  return s;
}

void append_fixed_signed(std::string& out, double v, int decimals) {
  if (!std::signbit(v) && !std::isnan(v)) out.push_back('+');
  append_fixed(out, v, decimals);
}

std::string shortest_text(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return r.ec == std::errc{} ? std::string(buf, r.ptr) : std::string();
}

void append_integer(std::string& out, std::int64_t v, bool plus) {
  if (plus && v >= 0) out.push_back('+');
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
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
