/*
 * Turns parameter values into the short texts shown on knobs and sweep axes. Many formatters first
 * pick a word or a fixed text for a special range, and otherwise hand the scaled value to
 * fixed_with or signed_with, which print a set number of decimals and append the unit. Some build
 * on others: a change to knob_text_percent also shows in the shape, width, balance and sweep
 * percentage texts. Nothing here keeps state, so the calls can come in any order.
 */
#include "panels/fx/knob_formatters.hpp"

#include <algorithm>
#include <cmath>

#include "panels/kit/number_text.hpp"
#include "panels/kit/value_text.hpp"

namespace brovane {

namespace {
std::string fixed_with(double v, int decimals, const char* suffix) {
  std::string s = fixed_text(v, decimals);
  s += suffix;
  return s;
}

std::string signed_with(double v, int decimals, const char* suffix) {
  std::string s;
  append_fixed_signed(s, v, decimals);
  s += suffix;
  return s;
}

// The loop level falls by L dB per repeat; 60 dB take ceil(60 / L) repeats. At or above
// a gain of 1 nothing falls (L <= 0, even -0): one repeat, with no division at all.
int repeats_to_silence(double gain) {
  // A gain of 0.5 falls 6.02 dB per repeat, and 60 / 6.02 = 9.97 rounds up to 10. Gains at or
  // below 0.001 skip the logarithm, which is not finite at 0, and take 120 dB, which gives one
  // repeat.
  const double fall_db = gain > 0.001 ? -20.0 * std::log10(gain) : 120.0;
  if (!(fall_db > 0.0)) return 1;
  // The cap keeps the count to two digits near a gain of 1: 0.99 falls 0.087 dB per repeat, which
  // would be 688 repeats.
  return static_cast<int>(std::clamp(std::ceil(60.0 / fall_db), 1.0, 99.0));
}

constexpr const char* kKnobFormattersNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
}  // namespace

std::string knob_text_percent(double value) { return fixed_with(value * 100.0, 0, " %"); }

std::string knob_text_hz(double value) { return format_hz(value); }

std::string knob_text_ms(double value) {
  // The range is chosen from the unrounded value, so 99.97 still takes the one-decimal branch.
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
  // The word carries the sign, so the number is made positive: -0.5 gives "dark 50".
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

std::string format_feedback_repeats(double value) {
  std::string s;
  s.reserve(24);
  append_fixed(s, value * 100.0, 0);
  s += " % \u00B7 ";
  // The same value is both the percentage and the gain per repeat.
  append_integer(s, repeats_to_silence(value));
  s += " rep.";
  return s;
}

std::string format_feel(double value) {
  if (std::fabs(value) < 0.5) return "straight";
  return signed_with(value, 0, " %");
}

std::string format_delay_width(double value) {
  // Tested first; 1.01 falls through to the percentage, 0.001 to "mono".
  if (std::fabs(value - 1.0) < 0.005) return "as is";
  return format_reverb_width(value);
}

std::string format_reverb_width(double value) {
  if (value < 0.005) return "mono";
  return knob_text_percent(value);
}

std::string format_early_balance(double value) {
  if (value < 0.02) return "tail only";
  if (value > 0.98) return "early only";
  return knob_text_percent(value);
}

std::string format_hz_2(double value) { return fixed_with(value, 2, " Hz"); }

std::string format_rate_hz(double value) { return fixed_with(value, value < 1.0 ? 2 : 1, " Hz"); }

// std::round takes halves away from zero, so 2.5 gives 3.
std::string format_count(double value) { return fixed_text(std::round(value), 0); }

std::string format_signed_percent(double value) { return signed_with(value * 100.0, 0, " %"); }

std::string format_ms_1(double value) { return fixed_with(value, 1, " ms"); }

std::string format_mono_below(double value) {
  if (value < 20.0) return "off";
  return format_hz(value);
}

std::string whole_db_text(double value) { return fixed_with(value, 0, " dB"); }

std::string tenth_db_text(double value) { return fixed_with(value, 1, " dB"); }

std::string semitone_text(double value) {
  if (std::fabs(value) < 0.005) return "0 st";
  return signed_with(value, 1, " st");
}

std::string pitch_shift_text(bool robot, const ParamMap& params, double value) {
  if (!robot) return semitone_text(value);
  const double note = std::round(param_or(params, "robot_note", 9.0));
  // Limiting the note before the cast keeps the index inside the twelve names: 13.2 rounds to 13
  // and gives B, and -2 gives C.
  const int index = note >= 0.0 ? static_cast<int>(std::min(note, 11.0)) : 0;  // NaN gives 0
  std::string s = "ROBOT ";
  s += kKnobFormattersNoteNames[index];
  return s;
}

std::string sweep_axis_hz(float value) { return format_hz(value); }

std::string sweep_axis_ms(float value) {
  // Values next to zero, of either sign, give a bare "0" without decimals or unit.
  if (std::fabs(value) < 0.0001f) return "0";
  return fixed_with(value, 1, " ms");
}

std::string sweep_axis_percent(float value) { return knob_text_percent(value); }

}  // namespace brovane
