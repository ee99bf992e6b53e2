/*
 * Composes the caption strings of the modulation panels from raw parameter values.
 */
#include "panels/devices/modulation/modulation_texts.hpp"

#include <algorithm>
#include <cmath>

#include "engine/tempo/sync_division.hpp"
#include "panels/kit/number_text.hpp"

namespace brovane {

std::string mod_rate_caption(double sync, double rate_hz, const char* per) {
  if (sync > 0.0) {
    std::string s = sync_division_label(sync);
    s += ' ';
    s += per;
    return s;
  }
  std::string s = fixed_text(rate_hz, 2);
  s += " Hz";
  return s;
}

std::string phaser_notch_text(const std::string& caption, double stages) {
  const double r = std::round(stages);
  // The clamp keeps the cast within long long. A count that is not finite becomes 0, which still
  // reads as 1 notch; 6 stages give 3 notches.
  const long long n = std::isfinite(r) ? static_cast<long long>(std::clamp(r, -1e9, 1e9)) : 0;
  const long long notches = std::max(n / 2, 1LL);
  std::string s = caption;
  s += " \u00b7 ";
  append_integer(s, notches);
  s += n >= 4 ? " notches" : " notch";
  return s;
}

}  // namespace brovane
