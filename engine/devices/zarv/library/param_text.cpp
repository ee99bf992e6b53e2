/*
 * Converts between typed text and parameter values, and guards what enters a patch map. Typed
 * names and choices are reduced to lower-case letters and digits, passed through alias tables and
 * compared with keys reduced the same way. parse_param_value reads text for one parameter without
 * limiting it to the range; apply_named_values then clamps, rounds and stores. The other direction
 * formats values, modulation depths and short labels for display. Two lookup tables are built on
 * first use and only read afterwards, so calls share no changing state.
 */
#include "engine/devices/zarv/library/param_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>
#include <unordered_map>

#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/numeric.hpp"
#include "engine/text/unicode.hpp"
#include "engine/text/words.hpp"

namespace brovane::zarv {
namespace {

// The values are compared with the number param_kind returns, so they must match its codes. Every
// kind except kContinuous is rounded to a whole number when stored.
enum RowKind : std::uint8_t { kContinuous = 0, kStepped = 1, kSwitch = 2, kChoice = 3 };

// Adds to `out` without clearing it, so a caller reusing a buffer clears it first. "Filter1
// Cutoff" and "filter1_cutoff" both give "filter1cutoff"; text with no ASCII letters or digits
// after lower-casing adds nothing. Pure ASCII text skips the Unicode mapping.
void append_normalized(std::string& out, std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::string lowered = ascii ? std::string() : to_lower_full(text);
  for (char c : ascii ? text : std::string_view(lowered)) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
}

// Both sides are in normalised form. An entry with a capital, space or sign would never match,
// because typed text and choice keys have lost theirs.
struct ChoiceAlias {
  std::string_view from;
  std::string_view to;
};

// The short forms need an entry because they are ambiguous as substrings: "lp" is contained in
// both "lp12" and "lp24".
constexpr ChoiceAlias kFilterTypeAliases[] = {
    {"lp", "lp12"},       {"lpf", "lp12"},       {"lowpass", "lp12"},   {"lowpass12", "lp12"},
    {"lp4", "lp24"},      {"lowpass24", "lp24"}, {"hp", "hp12"},        {"hpf", "hp12"},
    {"highpass", "hp12"}, {"highpass12", "hp12"}, {"highpass24", "hp24"}, {"bp12", "bp"},
    {"bandpass", "bp"},   {"ladder24", "ladder"}, {"moog", "ladder"},    {"vowel", "formant"}};
constexpr ChoiceAlias kShapeAliases[] = {
    {"sh", "samplehold"},  {"random", "samplehold"}, {"samplehold", "samplehold"},
    {"sampleandhold", "samplehold"}, {"tri", "triangle"}, {"saw", "sawup"}, {"ramp", "sawup"},
    {"rampup", "sawup"},   {"rampdown", "sawdown"},   {"step", "steps"},   {"drawn", "steps"},
    {"custom", "steps"},   {"pulse", "square"},       {"noise", "smoothrandom"},
    {"smooth", "smoothrandom"}};
// Normalising drops the slash, so a typed "1/1" becomes "11", the same key that "bar" and "1bar"
// lead to.
constexpr ChoiceAlias kSyncAliases[] = {
    {"0", "off"},  {"none", "off"}, {"free", "off"}, {"bar", "11"}, {"1bar", "11"},
    {"2bar", "21"}, {"2bars", "21"}, {"4bar", "41"}, {"4bars", "41"}};
constexpr ChoiceAlias kSourceAliases[] = {
    {"at", "aftertouch"}, {"pressure", "aftertouch"}, {"mw", "modwheel"}, {"mod", "modwheel"},
    {"wheel", "modwheel"}, {"pb", "pitchbend"},       {"bend", "pitchbend"}, {"vel", "velocity"},
    {"key", "keytrack"},  {"note", "keytrack"},       {"keytracking", "keytrack"},
    {"rand", "random"},   {"ampenv", "env1"}};
constexpr ChoiceAlias kDestinationAliases[] = {
    {"res", "filter1res"}, {"resonance", "filter1res"}, {"cutoff", "filter1cutoff"},
    {"level", "leveldb"},  {"volume", "leveldb"},       {"vibrato", "fine"}};
constexpr ChoiceAlias kWarpAliases[] = {
    {"pd", "phasedist"}, {"phasedistortion", "phasedist"}, {"bend", "bendplus"}, {"am", "ring"}};

// The family depends on the row's name because one word can mean different things: "bend" is
// "pitchbend" for a source and "bendplus" for a warp. `n` is the row's id with its underscores,
// not the normalised form. Rows outside these patterns have no aliases.
std::span<const ChoiceAlias> alias_family(std::string_view n) {
  if (n.starts_with("filter") && n.ends_with("_type")) return kFilterTypeAliases;
  if (n.ends_with("_shape")) return kShapeAliases;
  if (n.ends_with("_sync") || n == "fx_gate_rate" || n == "fx_pump_rate") return kSyncAliases;
  if (n.ends_with("_src") || n.ends_with("_via")) return kSourceAliases;
  if (n.ends_with("_dst")) return kDestinationAliases;
  if (n.ends_with("_warp")) return kWarpAliases;
  return {};
}

// `text` must already be normalised. When no alias applies the result is a view of `text` itself,
// so it must not outlive it.
std::string_view aliased(std::string_view row_name, std::string_view text) {
  for (const ChoiceAlias& a : alias_family(row_name)) {
    if (a.from != text) continue;
    // The shared shape table turns "saw" and "ramp" into "sawup", but for sub_shape the name to
    // look for is "saw".
    if (a.to == "sawup" && row_name == "sub_shape") return "saw";
    return a.to;
  }
  return text;
}

// Names beyond `limit` are dropped without any mark in the text.
std::string joined(std::span<const std::string_view> names, std::size_t limit = SIZE_MAX) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < limit; ++i) {
    if (i) out += ", ";
    out += names[i];
  }
  return out;
}

std::string_view trimmed_suffix(std::string_view s, std::string_view suffix) {
  return s.ends_with(suffix) ? s.substr(0, s.size() - suffix.size()) : s;
}

// The normalised names of every choice list, made once (the lists never change; rows that
// share a list share its keys).
const std::vector<std::string>& normalized_choice_keys(std::size_t row) {
  using Keys = std::unordered_map<const std::string_view*, std::vector<std::string>>;
  // Initialisation of a local static runs once even when threads race for it. The table is never
  // deleted, so it remains usable while other statics are destroyed at exit.
  static const Keys& keys = *[] {
    auto* made = new Keys;
    for (std::size_t r = 0; r < kParamCount; ++r) {
      const auto names = enum_choices(r);
      // Lists are identified by the address of their first name. Without the check, a second row
      // sharing a list would append its keys again, and key i would no longer be the only entry
      // for choice i.
      if (!names || made->count(names->data())) continue;
      std::vector<std::string>& list = (*made)[names->data()];
      for (std::string_view n : *names) {
        list.emplace_back();
        append_normalized(list.back(), n);
      }
    }
    return made;
  }();
  // Rows without choices get a reference to this empty list, so it has to be static.
  static const std::vector<std::string> kNone;
  const auto names = enum_choices(row);
  const auto it = names ? keys.find(names->data()) : keys.end();
  return it == keys.end() ? kNone : it->second;
}

// Suggests names in two passes. The first takes ids that contain the typed text once both are
// normalised, so "cutoff" finds every id with that word. Only when it finds none does the second
// offer the ids of the same section.
std::string unknown_name_message(std::string_view name) {
  const std::span<const ParamSpec> rows = param_rows();
  std::vector<std::string_view> close;
  const std::string wanted = normalized_name(name);
  if (!wanted.empty()) {
    std::string key;
    for (const ParamSpec& p : rows) {
      key.clear();
      append_normalized(key, p.id);
      if (key.find(wanted) != std::string::npos) close.push_back(p.id);
    }
  }
  // The section is the raw text before the first underscore, compared exactly: "filter1_foo" looks
  // for ids starting with "filter1_", while "Filter1_foo" matches none. Sections of one or two
  // characters are not tried.
  const std::string_view segment = name.substr(0, name.find('_'));
  if (close.empty() && segment.size() > 2) {
    for (const ParamSpec& p : rows) {
      // Ids containing "_s1" are kept out of the suggestions, which covers "_s1" and "_s10" alike.
      if (p.id.substr(0, p.id.find('_')) == segment && p.id.find("_s1") == std::string_view::npos) {
        close.push_back(p.id);
      }
    }
  }
  const std::string quoted = quoted_excerpt(name);
  if (!close.empty()) return "Zarv has no parameter '" + quoted + "'. Close: " + joined(close, 24);
  return "Zarv has no parameter '" + quoted +
         "'. Sections: osc1-3_*, sub_*, noise_*, filter1-2_*, env1-4_*, lfo1-4_*, mod1-32_*, macro1-4, "
         "fx_<unit>_* (fx_params all=true lists everything)";
}

}  // namespace

// Prints the shortest digits that read back to the same double, never with an exponent. The
// longest finite doubles take under 330 characters in this form, so the buffer holds them.
void append_plain_number(std::string& out, double x) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (r.ec != std::errc{}) {
    out += '?';
    return;
  }
  out.append(buf, r.ptr);
}

std::string plain_number(double x) {
  std::string out;
  append_plain_number(out, x);
  return out;
}

// Keeps about three significant digits: 123.4 gives 123, 12.34 gives 12.3, 1.234 gives 1.23 and
// 0.12345 gives 0.123. The scale is chosen before rounding, so 9.996 becomes 10.
double display_rounded(double x) {
  const double a = std::fabs(x);
  const double d = a >= 100 ? 1 : a >= 10 ? 10 : a >= 1 ? 100 : 1000;
  return round_half_away(x * d) / d;
}

std::string display_round(double x) { return plain_number(display_rounded(x)); }

std::string normalized_name(std::string_view text) {
  std::string out;
  append_normalized(out, text);
  return out;
}

namespace {

// How a row's value reads, worked out once per row from its unit.
enum class ValueUnit : std::uint8_t { whole, toggle, choice, cents, hz, ms, db, st, plain };

// Translates unit names once so that formatting a value needs no string comparisons. A unit not
// listed here falls to `plain` and prints as a bare number.
const std::array<ValueUnit, kParamCount>& value_units() {
  static const std::array<ValueUnit, kParamCount>& table = *[] {
    auto* t = new std::array<ValueUnit, kParamCount>;
    const auto rows = param_rows();
    for (std::size_t r = 0; r < kParamCount; ++r) {
      const std::string_view u = rows[r].unit;
      (*t)[r] = u == "oct" || u == "slot" || u == "steps" || u == "voices" ? ValueUnit::whole
                : u == "bool"                                               ? ValueUnit::toggle
                : u == "enum"                                               ? ValueUnit::choice
                : u == "cents"                                              ? ValueUnit::cents
                : u == "Hz"                                                 ? ValueUnit::hz
                : u == "ms"                                                 ? ValueUnit::ms
                : u == "dB"                                                 ? ValueUnit::db
                : u == "st"                                                 ? ValueUnit::st
                                                                            : ValueUnit::plain;
    }
    return t;
  }();
  return table;
}

void append_rounded(std::string& out, double x, std::string_view unit) {
  append_plain_number(out, display_rounded(x));
  out += unit;
}

}  // namespace

void append_param_value(std::string& out, std::size_t row, double value) {
  switch (value_units()[row]) {
    case ValueUnit::whole: {
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, saturating_cast<std::int64_t>(round_half_away(value)));
      out.append(buf, r.ptr);
      return;
    }
    // Exactly 0.5 reads as "off".
    case ValueUnit::toggle:
      out += value > 0.5 ? "on" : "off";
      return;
    // A row without a list, or an index past the end of it, prints "?" instead of reading outside
    // the names.
    case ValueUnit::choice: {
      const auto names = enum_choices(row);
      const std::uint64_t i = saturating_cast<std::uint64_t>(round_half_away(value));
      out += !names || i >= names->size() ? std::string_view("?") : (*names)[i];
      return;
    }
    case ValueUnit::cents: return append_rounded(out, value, " ct");
    // The larger unit is chosen from the unrounded value: 12345 gives "12.3 kHz", while 999.9
    // stays below the limit and rounds to "1000 Hz". Milliseconds follow the same rule.
    case ValueUnit::hz: return value >= 1000 ? append_rounded(out, value / 1000, " kHz") : append_rounded(out, value, " Hz");
    case ValueUnit::ms: return value >= 1000 ? append_rounded(out, value / 1000, " s") : append_rounded(out, value, " ms");
    case ValueUnit::db: return append_rounded(out, value, " dB");
    case ValueUnit::st: return append_rounded(out, value, " st");
    case ValueUnit::plain: break;
  }
  append_plain_number(out, display_rounded(value));
}

std::string format_param_value(std::size_t row, double value) {
  std::string out;
  append_param_value(out, row, value);
  return out;
}

// `amount` is a fraction of the destination's full range and is shown in that row's unit. On a
// range 60 dB wide, -0.5 reads "-30 dB". The sign is written first and the rest uses the
// magnitude, so 0 gets a plus.
std::string format_mod_depth(std::size_t dst_row, double amount) {
  const ParamSpec& p = param_rows()[dst_row];
  std::string out = amount < 0 ? "-" : "+";
  const double a = std::fabs(amount);
  const double span = a * (p.max - p.min);
  // Frequency depth is shown in octaves: a range of 20 to 20480 Hz spans 10, so 0.25 reads "+2.5
  // oct". The ratio needs a minimum above 0; other Hz rows fall through to a bare number.
  if (p.unit == "Hz" && p.min > 0) return out + display_round(a * std::log2(p.max / p.min)) + " oct";
  // Whole percent, ties to even (the default rounding mode).
  if (p.unit == "ms") return out + std::to_string(saturating_cast<std::int64_t>(std::nearbyint(a * 100))) + "% of range";
  if (p.unit == "dB") return out + display_round(span) + " dB";
  if (p.unit == "st") return out + display_round(span) + " st";
  if (p.unit == "cents") return out + display_round(span) + " ct";
  return out + display_round(span);
}

// Drops the unit endings and turns underscores into spaces, so "env1_attack_ms" becomes "env1
// attack".
std::string param_label(std::string_view name) {
  while (name.ends_with("_ms")) name.remove_suffix(3);
  name = trimmed_suffix(trimmed_suffix(name, "_db"), "_hz");
  std::string out(name);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// Drops the section, so "filter1_cutoff" reads "cutoff". For a mix or level the section says more
// than the word does, so "fx_reverb_mix" reads "reverb" and "osc1_level_db" reads "osc1".
std::string mod_destination_label(std::size_t row) {
  std::string_view name = param_rows()[row].id;
  if (name.starts_with("fx_")) name.remove_prefix(3);
  const std::size_t cut = name.find('_');
  const std::string label = param_label(cut == std::string_view::npos ? name : name.substr(cut + 1));
  if (label == "mix" || label == "level") return std::string(name.substr(0, cut));
  if (label == "pos") return "wave";
  if (label == "res") return "resonance";
  if (label == "warp amt") return "warp";
  return label;
}

// Collects the active rows in slot order. A caller labelling several macros can collect them once
// and use macro_label_of directly.
std::string macro_label(const ParamMap& patch, std::size_t index) {
  std::vector<ActiveModRow> rows;
  for (std::size_t slot = 0; slot < kModSlotCount; ++slot) {
    if (auto r = active_mod_row(patch, slot)) rows.push_back(*r);
  }
  return macro_label_of(rows, index);
}

// Joins the first two different destination labels in row order, as in "cutoff + resonance". The
// text is empty when no row has this macro as its source.
std::string macro_label_of(std::span<const ActiveModRow> rows, std::size_t index) {
  std::array<std::string, 2> labels;
  std::size_t count = 0;
  for (const ActiveModRow& r : rows) {
    // `index` is 0-based and source choice 15 is the first macro, so this number must follow if
    // the source list changes.
    if (r.source != 15 + index) continue;
    std::string label = mod_destination_label(r.dst_row);
    // Labels carry no section, so the cutoffs of two filters would otherwise appear as "cutoff +
    // cutoff".
    if (std::find(labels.begin(), labels.begin() + count, label) != labels.begin() + count) continue;
    labels[count++] = std::move(label);
    // Also keeps the next label from being written past the two-element array.
    if (count == 2) break;
  }
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += " + ";
    out += labels[i];
  }
  return out;
}

// Answers the index of the choice as a number, or a message. An exact key is preferred, then a key
// that alone contains the typed text.
ParsedNumber parse_choice(std::size_t row, std::string_view text) {
  const ParamSpec& p = param_rows()[row];
  const auto names = enum_choices(row);
  if (!names) return "'" + std::string(p.id) + "' is a number, not a named choice";
  const std::string typed = normalized_name(text);
  // The alias is applied before any comparison, so it takes precedence over a choice with the same
  // key. `wanted` may be a view of `typed`, which must stay alive to the end.
  const std::string_view wanted = aliased(p.id, typed);
  const std::vector<std::string>& keys = normalized_choice_keys(row);
  std::vector<std::string_view> containing;
  std::size_t found = 0;
  // The whole list is tried for an exact key first; otherwise a name such as "saw" could be
  // ambiguous merely because "sawup" contains it. Empty input can match only a key that is itself
  // empty.
  for (std::size_t i = 0; i < names->size(); ++i) {
    if (keys[i] == wanted) return static_cast<double>(i);
  }
  for (std::size_t i = 0; i < names->size(); ++i) {
    const std::string& key = keys[i];
    if (!wanted.empty() && key.find(wanted) != std::string::npos) {
      if (containing.empty()) found = i;
      containing.push_back((*names)[i]);
    }
  }
  if (containing.size() == 1) return static_cast<double>(found);
  std::string message = "'" + quoted_excerpt(text) + "' is not a choice for " + std::string(p.id) + ". ";
  // Up to 40 choices are listed in full. A longer list shows just the names containing the typed
  // text, or points to a command when there are none.
  if (names->size() <= 40) return message + "Use one of: " + joined(*names);
  if (!containing.empty()) return message + "Use one of: " + joined(containing);
  return message + "See " + (p.id.ends_with("_table") ? "synth_tables" : "fx_params with all=true");
}

// No value means there is no such parameter, while a string inside the result means the text did
// not read. Numbers are not limited to the row's range here.
std::optional<ParsedNumber> parse_param_value(std::string_view name, std::string_view text) {
  const std::optional<std::size_t> row = param_index(name);
  if (!row) return std::nullopt;
  const std::uint8_t kind = param_kind(*row);
  if (kind == kSwitch) {
    const std::string t = normalized_name(text);
    if (t == "1" || t == "on" || t == "yes" || t == "true") return ParsedNumber{1.0};
    if (t == "0" || t == "off" || t == "no" || t == "false") return ParsedNumber{0.0};
    return ParsedNumber{std::string(name) + " is on/off"};
  }
  if (kind == kChoice) return parse_choice(*row, text);
  std::string_view t = trim_unicode_whitespace(text);
  bool negative = false;
  // from_chars accepts a minus but not a plus, so one sign is taken off by hand. The check below
  // refuses a second one, as in "+-5".
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The number must use up the whole text, so "12 Hz" is refused.
  if (t.empty() || t[0] == '+' || t[0] == '-' || r.ec == std::errc::invalid_argument || r.ptr != t.data() + t.size()) {
    return ParsedNumber{std::string(name) + " needs a number"};
  }
  // Out of range: a negative exponent underflows to 0, anything else is an infinity (which
  // the caller refuses).
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves `v` untouched when the number is out of range, so it is set here: "1e-999"
    // becomes 0 and "1e999" an infinity.
    const std::size_t e = t.find_first_of("eE");
    v = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-' ? 0.0 : HUGE_VAL;
  }
  return ParsedNumber{negative ? -v : v};
}

// Works through `values` in map order and stops at the first fault; values stored before it stay
// in `patch`.
std::optional<std::string> apply_named_values(ParamMap& patch, const ParamMap& values) {
  const std::span<const ParamSpec> rows = param_rows();
  for (const auto& [name, given] : values) {
    const std::optional<std::size_t> row = param_index(name);
    if (!row) return unknown_name_message(name);
    // Tested before clamping, which would turn an infinity into the row's limit and hide the bad
    // input.
    if (!std::isfinite(given)) return quoted_excerpt(name) + " must be a finite number";
    const ParamSpec& p = rows[*row];
    double v = std::clamp(given, p.min, p.max);
    const std::uint8_t kind = param_kind(*row);
    if (kind != kContinuous) v = round_half_away(v);
    if (kind == kChoice) {
      if (const auto names = enum_choices(*row); names && !names->empty()) {
        // Keeps the index within the names even if the row's maximum lies beyond the last one.
        v = std::min(v, static_cast<double>(names->size() - 1));
      }
    }
    // An absent name means the default, so the entry is erased, which also removes an older value.
    // The test follows clamping and rounding: with a stepped default of 1, a given 1.2 rounds to 1
    // and is erased.
    if (v == p.default_value) {
      patch.erase(name);
    } else {
      patch.insert_or_assign(name, v);
    }
  }
  return std::nullopt;
}

}  // namespace brovane::zarv
