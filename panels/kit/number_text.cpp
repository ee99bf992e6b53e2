/*
 * Writes numbers through stack buffers and std::to_chars. The append functions add to a string the
 * caller already holds, while fixed_text and append_fixed_signed both end in append_fixed and so
 * share its limit of 0 to 17 decimals.
 */
#include "panels/kit/number_text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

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
  // Tests the sign bit and not v < 0: -0.0 gets no plus here, because to_chars writes its minus.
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
  // The longest 64-bit value takes 20 characters, so the conversion cannot run out of room and
  // r.ec needs no test.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace brovane
