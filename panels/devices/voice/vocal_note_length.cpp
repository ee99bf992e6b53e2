#include "panels/devices/voice/vocal_note_length.hpp"

#include <cmath>
#include <cstdint>

#include "panels/kit/number_text.hpp"

namespace brovane {

namespace {

// The whole number within 1e-6 of x, if any (positive and bounded, so the texts stay
// short).
bool whole(double x, std::int64_t& n) {
  if (!(x >= 0.5 && x <= 1e12)) return false;
  const double r = std::round(x);
  if (std::fabs(x - r) > 1e-6) return false;
  n = static_cast<std::int64_t>(r);
  return true;
}

std::string fraction(std::int64_t n, bool dotted) {
  std::string s = "1/";
  append_integer(s, n);
  if (dotted) s += '.';
  return s;
}

}  // namespace

std::string note_length_label(double beats) {
  std::int64_t n = 0;
  if (beats >= 4.0 && whole(beats / 4.0, n)) {
    if (n == 1) return "1 bar";
    std::string s;
    append_integer(s, n);
    s += " bars";
    return s;
  }
  if (beats > 0.0 && whole(4.0 / beats, n)) return fraction(n, false);
  // Dotted forms of the plain notes only (1/1. to 1/64.): 0.3 beats is no dotted 1/20.
  if (beats > 0.0 && whole(6.0 / beats, n) && (n & (n - 1)) == 0) return fraction(n, true);
  std::string s = fixed_text(beats, 2);
  s += " beats";
  return s;
}

}  // namespace brovane
