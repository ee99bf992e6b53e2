#include "panels/fx/knob_formatters.hpp"

#include "panels/kit/number_text.hpp"
#include "panels/kit/value_text.hpp"

namespace brovane {

namespace {
std::string fixed_with(double v, int decimals, const char* suffix) {
  std::string s = fixed_text(v, decimals);
  s += suffix;
  return s;
}
}  // namespace

std::string knob_text_percent(double value) { return fixed_with(value * 100.0, 0, " %"); }

std::string knob_text_hz(double value) { return format_hz(value); }

std::string knob_text_ms(double value) {
  if (value >= 100.0) return fixed_with(value, 0, " ms");
  if (value >= 10.0) return fixed_with(value, 1, " ms");
  return fixed_with(value, 2, " ms");
}

std::string knob_text_degrees(double value) { return fixed_with(value, 0, "\u00B0"); }

std::string knob_text_zero_ms(double) { return "0 ms"; }
std::string knob_text_zero_percent(double) { return "0 %"; }
std::string knob_text_full_percent(double) { return "100 %"; }

std::string knob_text_ms_or_zero(double value) {
  if (value < 0.05) return "0 ms";
  return format_value_by_kind(UnitKind::Ms, value);
}

std::string knob_text_keep_flat(double value) {
  if (value > 0.995) return "keep";
  if (value < 0.005) return "flat";
  return format_value_by_kind(UnitKind::Percent, value);
}

std::string knob_text_dark_thin(double value) {
  if (value < -0.02) return fixed_with(-100.0 * value, 0, "").insert(0, "dark ");
  if (value > 0.02) return fixed_with(100.0 * value, 0, "").insert(0, "thin ");
  return "flat";
}

std::string knob_text_bits(double value) { return fixed_with(value, 0, " bit"); }

std::string format_shape(double value) {
  if (value < 0.02) return "hard";
  if (value > 0.98) return "soft";
  return knob_text_percent(value);
}

std::string format_microseconds(double value) { return fixed_with(value, 0, " \u00B5s"); }

}  // namespace brovane
