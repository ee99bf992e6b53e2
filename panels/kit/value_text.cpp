/*
 * Turns parameter values into short texts and typed text back into values. One formatter chooses
 * by UnitKind and the other by the unit's text, with their own rules for zero and spacing, and
 * both build on the suffix helpers. Parsing goes the other way: trim, lower the case, strip the
 * unit of the kind, read a decimal, then scale. The texts are rounded, so reading one back gives a
 * value near the first, not always the same.
 */
#include "panels/kit/value_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "engine/numeric.hpp"
#include "engine/pitch_class.hpp"
#include "engine/text/unicode.hpp"
#include "panels/kit/number_text.hpp"

namespace brovane {

namespace {

constexpr std::string_view kNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};

std::string with_suffix(double v, int decimals, std::string_view suffix) {
  std::string s;
  append_fixed(s, v, decimals);
  s.append(suffix);
  return s;
}

std::string signed_with_suffix(double v, int decimals, std::string_view suffix) {
  std::string s;
  append_fixed_signed(s, v, decimals);
  s.append(suffix);
  return s;
}

std::string_view trim(std::string_view s) { return trim_unicode_whitespace(s); }

// Removes every trailing repetition of `suffix`, then trims.
std::string_view strip_suffix(std::string_view s, std::string_view suffix) {
  // An empty suffix would match for ever, hence the first test. Trimming waits until the loop
  // ends, so "5hzhz" gives "5" but "5hz hz" gives "5hz".
  while (!suffix.empty() && s.size() >= suffix.size() &&
         s.substr(s.size() - suffix.size()) == suffix) {
    s.remove_suffix(suffix.size());
  }
  return trim(s);
}

}  // namespace

std::string midi_note_text(long long note) {
  // Clamped before the division, so the remainder is a valid index into the names. Note 60 gives
  // 60 % 12 = 0 and 60 / 12 - 1 = 4: "C4".
  const long long n = note < 0 ? 0 : note > 127 ? 127 : note;
  std::string s(kNoteNames[n % 12]);
  append_integer(s, n / 12 - 1);
  return s;
}

std::string format_hz(double hz) {
  // The limits are tested from the top down on the unrounded value, so 999.7 prints as "1000 Hz".
  // NaN fails each test and reaches the last line.
  if (hz >= 10000.0) return with_suffix(hz / 1000.0, 1, " kHz");
  if (hz >= 1000.0) return with_suffix(hz / 1000.0, 2, " kHz");
  if (hz >= 100.0) return with_suffix(hz, 0, " Hz");
  return with_suffix(hz, 1, " Hz");
}

std::string format_value_by_kind(UnitKind kind, double v) {
  switch (kind) {
    case UnitKind::Hz: return format_hz(v);
    case UnitKind::Db:
      // Values that would round to zero return early, which avoids "+0.0 dB" and "-0.0 dB".
      if (std::fabs(v) < 0.05) return "0.0 dB";
      return signed_with_suffix(v, 1, " dB");
    case UnitKind::Other: return fixed_text(v, 2);
    // Percentages are held as fractions: 0.5 prints as "50 %".
    case UnitKind::Percent: return with_suffix(v * 100.0, 0, " %");
    case UnitKind::Ms: return with_suffix(v, v >= 100.0 ? 0 : 1, " ms");
    case UnitKind::Ratio: return with_suffix(v, 1, ":1");
    case UnitKind::Cents:
      if (std::fabs(v) < 0.5) return "0 ct";
      return signed_with_suffix(v, 0, " ct");
    case UnitKind::Semitones:
      if (std::fabs(v) < 0.05) return "0.0 st";
      return signed_with_suffix(v, 1, " st");
    case UnitKind::Note:
      // The saturating cast keeps huge values within long long, and midi_note_text then clamps
      // them to its range. 60.5 rounds away from zero to 61, "C#4".
      return midi_note_text(saturating_cast<long long>(round_half_away(v)));
  }
  // Reached just for a kind value that none of the cases names.
  return fixed_text(v, 2);
}

std::string format_value_with_unit(double v, std::string_view unit) {
  if (unit.empty()) return with_suffix(v * 100.0, 0, "%");
  if (unit == "Q") {
    std::string s = "Q ";
    append_fixed(s, v, 2);
    return s;
  }
  if (unit == "Hz") {
    if (v >= 10000.0) return with_suffix(v / 1000.0, 1, " kHz");
    if (v >= 1000.0) return with_suffix(v / 1000.0, 2, " kHz");
    return with_suffix(v, 0, " Hz");
  }
  // Zero has no case of its own here and prints as "+0.0 dB", unlike format_value_by_kind.
  if (unit == "dB") return signed_with_suffix(v, 1, " dB");
  if (unit == "ms") return with_suffix(v, v >= 100.0 ? 0 : 1, " ms");
  if (unit == ":1") return with_suffix(v, 1, ":1");
  if (unit == "beats") {
    if (v <= 0.0) return "free";
    return with_suffix(v, 2, " bt");
  }
  std::string s = fixed_text(v, 2);
  s.push_back(' ');
  s.append(unit);
  return s;
}

std::optional<double> parse_value_by_kind(UnitKind kind, std::string_view text) {
  const std::string_view typed = trim(text);
  // s views into this string, so it has to stay alive until the parsing ends. `typed` keeps the
  // original case for parse_note_name.
  const std::string lowered = to_lower_full(typed);
  std::string_view s = trim(lowered);
  double factor = 1.0;
  bool divide_by_100 = false;
  switch (kind) {
    case UnitKind::Hz:
      s = strip_suffix(s, "hz");
      // Looked at after "hz" is gone, so "2.5 khz" and "2.5k" both come down to "2.5" with a
      // factor of 1000.
      if (!s.empty() && s.back() == 'k') {
        s.remove_suffix(1);
        s = trim(s);
        factor = 1000.0;
      }
      break;
    case UnitKind::Db: s = strip_suffix(s, "db"); break;
    case UnitKind::Other: break;
    case UnitKind::Percent:
      s = strip_suffix(s, "%");
      divide_by_100 = true;
      break;
    case UnitKind::Ms: s = strip_suffix(s, "ms"); break;
    // Without a colon, find gives npos and substr keeps the whole text, so "4:1" and "4" both read
    // as 4.
    case UnitKind::Ratio: s = trim(s.substr(0, s.find(':'))); break;
    case UnitKind::Cents:
      s = strip_suffix(s, "cents");
      s = strip_suffix(s, "ct");
      s = strip_suffix(s, "c");
      break;
    case UnitKind::Semitones: s = strip_suffix(s, "st"); break;
    case UnitKind::Note: break;
  }
  while (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // "+3.5 kHz" arrives here as "3.5" with the factor 1000 and gives 3500; "50 %" gives 50 and then
  // 0.5.
  if (const std::optional<double> v = parse_decimal(s)) {
    double r = *v * factor;
    if (divide_by_100) r /= 100.0;
    return r;
  }
  // Names are tried after numbers, so "60" is taken as a note number.
  if (kind == UnitKind::Note) {
    if (const std::optional<float> n = parse_note_name(typed)) return static_cast<double>(*n);
  }
  return std::nullopt;
}

std::optional<float> parse_note_name(std::string_view text) {
  const std::string_view t = trim(text);
  if (const std::optional<double> v = parse_decimal(t)) return static_cast<float>(*v);
  std::size_t split = std::string_view::npos;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // The octave starts at the first digit or minus: "C#4" splits into "C#" and "4", "Bb-1" into
    // "Bb" and "-1".
    if (t[i] == '-' || (t[i] >= '0' && t[i] <= '9')) {
      split = i;
      break;
    }
  }
  if (split == std::string_view::npos) return std::nullopt;
  const std::optional<int> pc = parse_pitch_class(t.substr(0, split));
  if (!pc) return std::nullopt;
  const std::string_view rest = t.substr(split);
  std::int32_t octave = 0;
  const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), octave);
  // The octave must use up the rest of the text, so "C4x" is refused.
  if (r.ec != std::errc{} || r.ptr != rest.data() + rest.size()) return std::nullopt;
  // "C#4" gives (4 + 1) * 12 + 1 = 61. Working in double keeps a huge octave from overflowing, and
  // the result is not limited to 0..127.
  const double midi = (static_cast<double>(octave) + 1.0) * 12.0 + *pc;
  return static_cast<float>(midi);
}

std::string freq_to_note_text(double hz) {
  // Also true for NaN; the logarithm below needs a positive ratio.
  if (!(hz > 0.0)) return {};
  // 440 Hz is note 69. 450 Hz gives about 69.39, so the nearest note is 69 and the text is "A4
  // +39c".
  const double m = 12.0 * std::log2(hz / 440.0) + 69.0;
  const double n = round_half_away(m);
  const std::int32_t cents = saturating_cast<std::int32_t>(round_half_away((m - n) * 100.0));
  std::string s = midi_note_text(saturating_cast<long long>(n));
  // Tested after rounding, so a pitch less than half a cent off prints the bare note name.
  if (cents == 0) return s;
  s.push_back(' ');
  append_integer(s, cents, true);
  s.push_back('c');
  return s;
}

}  // namespace brovane
