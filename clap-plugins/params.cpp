/*
 * Builds the host-facing parameter list of each plugin row and converts values to and from text.
 * try_build_param_list turns a device's spec into entries with kinds, names, choices and hashed
 * ids, and reports bad tables as text, which build_param_list treats as fatal. The finished lists
 * are built once and then shared read-only. Displayed, stored and typed numbers pass through the
 * same settle step, so they agree on range, rounding and snapping.
 */
#include "clap-plugins/params.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "clap-plugins/defect.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/numeric.hpp"
#include "engine/stepped_controls.hpp"
#include "engine/text/ascii.hpp"
#include "engine/text/decimal_range.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

// Id words shown in capitals ("key_hpf_hz" -> "Key HPF").
constexpr std::string_view kCapitalWords[] = {
    "EQ",   "SC",   "FX",   "FM",   "AM",   "RM",   "LFO",  "ENV",  "OSC",  "HPF",  "LPF",  "BPM",
    "LFO1", "LFO2", "LFO3", "LFO4", "ENV1", "ENV2", "ENV3", "ENV4", "OSC1", "OSC2", "OSC3", "ADSR"};

// Matched against the last word of an id, and only if another word remains: "gain_db" reads
// "Gain", while a lone "ms" stays "Ms".
constexpr std::string_view kDroppedUnitWords[] = {"s", "pct", "db", "ms", "hz", "st"};

template <std::size_t N>
bool one_of(std::string_view s, const std::string_view (&set)[N]) {
  return std::find(std::begin(set), std::end(set), s) != std::end(set);
}

// A unit not listed here makes the parameter continuous, so a new whole-number unit has to be
// added to the first test.
ParamKind kind_from_unit(std::string_view unit) {
  if (unit == "oct" || unit == "band" || unit == "slot" || unit == "steps" || unit == "notes" ||
      unit == "voices")
    return ParamKind::Stepped;
  if (unit == "bool") return ParamKind::Switch;
  if (unit == "enum") return ParamKind::Choice;
  return ParamKind::Continuous;
}

std::vector<std::string> owned_names(std::span<const std::string_view> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

// ---- number text ----

// v written with exactly `places` digits after the point; -0 has no sign.
std::string fixed(double v, int places) {
  // The largest double has 309 digits before the point, so with a sign, the point and the at most
  // three places requested here the text fits.
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, v + 0.0, std::chars_format::fixed, places);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string whole(double v) {
  char buf[32];
  // Rounding comes first because the cast alone would drop the fraction. Saturation keeps huge
  // values within 64 bits, whose longest text is 20 characters.
  const auto r = std::to_chars(buf, buf + sizeof buf, saturating_cast<std::int64_t>(std::round(v)));
  return std::string(buf, r.ptr);
}

// A decimal floating-point number that spans the whole text: optional sign, digits,
// optional point and fraction, optional exponent. Out-of-range values become
// infinity (too large) or zero (too small).
std::optional<double> read_decimal(std::string_view text) {
  bool negative = false;
  // The sign is taken off by hand because from_chars rejects a leading plus.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Demanding a digit or point here refuses "inf", "nan" and a second sign as in "+-5", some of
  // which from_chars would accept.
  if (text.empty() || !(is_ascii_digit(text[0]) || text[0] == '.')) return std::nullopt;
  double v = 0.0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v, std::chars_format::general);
  // Leftover characters make the text invalid: "1.5e" stops before the e and is refused. An
  // out-of-range number still consumes its whole text, so it passes here and is resolved below.
  if (r.ptr != end || r.ec == std::errc::invalid_argument) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves v untouched when out of range, so the text decides: "1e999" becomes
    // infinity and "1e-999" zero.
    v = decimal_text_overflows(text) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -v : v;
}

// Clamp, round when stepped, snap for the classic devices.
double settle(const ClapParamList& list, const ClapParam& p, double v) {
  // Needs min no greater than max, which try_build_param_list enforces, and a v that is not NaN,
  // since a clamp lets NaN through. Callers replace non-finite values first. For a stepped range 0
  // to 4, 7.2 gives 4 and 2.5 gives 3 before any snapping.
  v = std::clamp(v, p.min, p.max);
  if (p.stepped()) v = round_half_away(v);
  if (list.snaps_steps) v = snap_stepped_param(list.plugin_id, p.id, v);
  return v;
}

ClapParam external_sidechain_param() {
  ClapParam p;
  // No engine index marks the entry as known to the host only, as the device's spec has no row for
  // it.
  p.engine_index = std::nullopt;
  p.name = std::string(kExternalSidechainName);
  p.id = kExternalSidechainId;
  p.unit = "bool";
  p.min = 0.0;
  p.max = 1.0;
  p.default_value = 0.0;
  p.clap_id = param_clap_id(kExternalSidechainId);
  p.needs_full_map = false;
  p.kind = ParamKind::Switch;
  return p;
}

std::string number_text(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::optional<std::size_t> ClapParamList::index_of_clap_id(std::uint32_t clap_id) const {
  const auto it = by_clap_id.find(clap_id);
  if (it == by_clap_id.end()) return std::nullopt;
  return it->second;
}

// Compares ids in list order, so the cost grows with the list. Host ids go through the hash map
// instead.
std::optional<std::size_t> ClapParamList::index_of_id(std::string_view id) const {
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].id == id) return i;
  }
  return std::nullopt;
}

// FNV-1a over the id's bytes, with the top bit cleared so that the result never equals CLAP's
// invalid id, which has all bits set. Hosts store these numbers in projects and automation, so
// changing the hash or renaming a parameter id breaks saved references.
std::uint32_t param_clap_id(std::string_view id) {
  std::uint32_t h = 0x811c9dc5u;
  for (unsigned char c : id) {
    h ^= c;
    h *= 16777619u;
  }
  return h & 0x7fffffffu;
}

std::string title_word(std::string_view word) {
  if (word.empty()) return {};
  for (std::string_view capitals : kCapitalWords) {
    // The word must already be lower case to match: "lfo1" becomes "LFO1", while "Lfo1" only goes
    // through the first-letter rule.
    if (ascii_lowered(capitals) == word) return std::string(capitals);
  }
  return upper_first_character(word);
}

std::string param_display_name(std::string_view id) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (true) {
    const std::size_t u = id.find('_', start);
    // Empty words are kept, so two underscores in a row leave two spaces in the name.
    words.push_back(id.substr(start, u == std::string_view::npos ? id.npos : u - start));
    if (u == std::string_view::npos) break;
    start = u + 1;
  }
  if (words.size() >= 2 && one_of(words.back(), kDroppedUnitWords)) words.pop_back();
  std::string name;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) name += ' ';
    name += title_word(words[i]);
  }
  return name;
}

// The text before the first underscore names the group: "osc1_level" gives "osc1". Ids starting
// with "fx_" take one more word, so "fx_delay_mix" gives "fx/delay". An id without an underscore
// is its own group, and one starting with an underscore has none.
std::string param_module(std::string_view id) {
  const std::size_t u = id.find('_');
  if (u == std::string_view::npos) return std::string(id);
  if (u == 0) return {};
  if (u == 2 && id.starts_with("fx")) {
    const std::size_t next = id.find('_', u + 1);
    const std::string_view part =
        id.substr(u + 1, next == std::string_view::npos ? id.npos : next - u - 1);
    return "fx/" + std::string(part);
  }
  return std::string(id.substr(0, u));
}

// Reads numbered names out of help text. With min 0 and max 2, "0 off, 1 low; 2 high (steep)"
// yields off, low and high. Names count only in rising order from 0, and the result is all or
// nothing: a missing number means no names.
std::optional<std::vector<std::string>> choice_names_from_help(std::string_view help, double min,
                                                               double max) {
  // Written as a negated equality so that NaN is refused as well; the range test on the maximum
  // works the same way and also bounds the cast to size.
  if (!(std::round(min) == 0.0)) return std::nullopt;
  const double top = std::round(max);
  if (!(top >= 1.0 && top <= 64.0)) return std::nullopt;
  const std::size_t wanted = static_cast<std::size_t>(top) + 1;

  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= help.size()) {
    const std::size_t cut = help.find_first_of(",;", start);
    const std::string_view raw =
        help.substr(start, cut == std::string_view::npos ? help.npos : cut - start);
    // Stepping one past the end stops the loop after the last piece. Stopping at the end itself
    // would read an empty piece there forever.
    start = cut == std::string_view::npos ? help.size() + 1 : cut + 1;

    const std::string_view piece = trim_unicode_whitespace(raw);
    std::size_t digits = 0;
    while (digits < piece.size() && is_ascii_digit(piece[digits])) ++digits;
    if (digits == 0) continue;
    std::uint64_t number = 0;
    const auto r = std::from_chars(piece.data(), piece.data() + digits, number);
    // A number other than the next one expected is skipped, not treated as an error, so stray
    // figures in the prose do no harm. For "1 low, 0 off" only "off" is taken, and the count check
    // then rejects the list.
    if (r.ec != std::errc() || number != names.size()) continue;

    std::string_view rest = piece.substr(digits);
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == ':' || rest[0] == '=')) {
      rest.remove_prefix(1);
    }
    rest = trim_unicode_whitespace(rest.substr(0, rest.find('(')));
    // A number without a name abandons the whole list, because the names are looked up by position
    // and a gap would shift the later ones.
    if (rest.empty()) return std::nullopt;
    names.emplace_back(rest);
  }
  if (names.size() != wanted) return std::nullopt;
  return names;
}

std::variant<ClapParamList, std::string> try_build_param_list(const PluginRow& row,
                                                              const BuiltinSpec& spec) {
  ClapParamList list;
  list.plugin_id = spec.id;
  list.snaps_steps = device_snaps_steps(spec.id);
  const DeviceTraits& traits = device_traits(spec.id);
  const OwnRowReading* own = traits.own_rows;
  const bool grouped = spec.params.size() > kModuleThreshold;
  // The extra place is for the external sidechain switch that may follow the device's own
  // parameters.
  list.params.reserve(spec.params.size() + 1);

  for (std::size_t j = 0; j < spec.params.size(); ++j) {
    const ParamSpec& r = spec.params[j];
    // The negated test also catches NaN bounds. Later clamps rely on ordered bounds, so such a row
    // fails the build.
    if (!(r.min <= r.max)) {
      return std::string(spec.id) + ": parameter '" + std::string(r.id) + "' has min " +
             number_text(r.min) + " above max " + number_text(r.max);
    }
    ClapParam p;
    p.engine_index = j;
    p.id = r.id;
    p.unit = r.unit;
    p.min = r.min;
    p.max = r.max;

    if (own && j < own->rows) {
      p.kind = own->kind(j, r);
      if (p.kind == ParamKind::Choice) {
        if (auto names = own->choices(j)) {
          // Lists indexed by value from 0: a row that starts above 0 (the gate and pump
          // rates start at 1 after "off") names only its own values.
          const std::size_t skip =
              own->choices_from_zero
                  ? std::min(names->size(), saturating_cast<std::size_t>(std::max(0.0, std::round(p.min))))
                  : 0;
          // With five names and a minimum of 1, the first is skipped and four are kept, so value 1
          // finds the entry at position 0.
          p.choices = owned_names(names->subspan(skip));
          const double last = static_cast<double>(names->size()) - 1.0;
          // Lowers a maximum that runs past the names: five names allow at most 4. Taking the
          // larger of min and last keeps the range ordered.
          if (own->choices_from_zero && !names->empty() && p.max > last) p.max = std::max(p.min, last);
        }
      }
    } else {
      p.kind = kind_from_unit(r.unit);
      // When the help text yields no full set of names, choices stays empty and the value is shown
      // as a whole number.
      if (p.kind == ParamKind::Choice) p.choices = choice_names_from_help(r.help, r.min, r.max);
    }

    p.name = param_display_name(r.id);
    if (grouped) p.module = param_module(r.id);
    p.clap_id = param_clap_id(r.id);
    // Clamped to p's bounds, not the spec's, because the maximum may have been lowered above.
    p.default_value = std::clamp(r.default_value, p.min, p.max);
    p.needs_full_map = traits.needs_whole_map && traits.needs_whole_map(r.id);
    p.sends_message = traits.message_rows && traits.message_rows(r.id);
    list.params.push_back(std::move(p));
  }

  // Appended last, so that for the device's own parameters the list position equals the engine
  // index.
  if (sidechain_port(row) == SidechainPort::Switched) list.params.push_back(external_sidechain_param());

  list.by_clap_id.reserve(list.params.size());
  for (std::size_t i = 0; i < list.params.size(); ++i) {
    const ClapParam& p = list.params[i];
    // Catches a repeated id as well as two ids with the same hash. Either would leave the host's
    // number pointing at two parameters.
    if (!list.by_clap_id.emplace(p.clap_id, i).second) {
      return std::string(spec.id) + ": parameter id collision on '" + std::string(p.id) + "'";
    }
  }
  return list;
}

ClapParamList build_param_list(const PluginRow& row) {
  const BuiltinSpec* spec = find_builtin_spec(row.id);
  // This call must not return, as the next step dereferences spec.
  if (!spec) stop_on_table_fault(kRowWithoutSpecMessage);
  auto built = try_build_param_list(row, *spec);
  if (auto* fault = std::get_if<std::string>(&built)) stop_on_table_fault(*fault);
  return std::move(std::get<ClapParamList>(built));
}

std::span<const ClapParamList> build_all_param_lists() {
  // Never destroyed: threads of the host may still read the lists at process exit.
  static const std::vector<ClapParamList>& lists = *[] {
    auto* made = new std::vector<ClapParamList>;
    made->reserve(kPluginRowCount);
    // Lists are added in table order, so a row index also selects its list.
    for (const PluginRow& row : plugin_table()) made->push_back(build_param_list(row));
    return made;
  }();
  return lists;
}

std::string param_value_text(const ClapParamList& list, std::uint64_t index, double value) {
  if (index >= list.params.size()) return {};
  const ClapParam& p = list.params[index];
  double v = std::isfinite(value) ? value : p.default_value;
  // Settling first makes the text show the value as it would be stored, not the raw number the
  // host passed in.
  v = settle(list, p, v);
  v += 0.0;  // -0 reads as 0

  switch (p.kind) {
    case ParamKind::Stepped:
      if (p.unit.empty() || p.unit == "band") return whole(v);
      return whole(v) + " " + std::string(p.unit);
    case ParamKind::Switch:
      return v >= 0.5 ? "On" : "Off";
    case ParamKind::Choice: {
      if (p.choices) {
        // Names start at the parameter's minimum: with min 1, value 3 reads the entry at position
        // 2. A position past the names falls back to the number.
        double offset = std::round(v) - p.min;
        if (offset < 0.0) offset = 0.0;
        const std::uint64_t i = saturating_cast<std::uint64_t>(offset);
        if (i < p.choices->size()) return (*p.choices)[i];
      }
      return whole(v);
    }
    case ParamKind::Continuous:
      break;
  }

  const std::string_view u = p.unit;
  if (u.empty()) return fixed(v, 3);
  if (u == "%") return fixed(v, 0) + "%";
  if (u == "s") return fixed(v, 2) + " s";
  if (u == "dB") return fixed(v, 1) + " dB";
  // The size test ignores the sign, so long negative times change unit too: 1500 reads "1.50 s"
  // and 250 reads "250.0 ms".
  if (u == "ms") return std::abs(v) >= 1000.0 ? fixed(v / 1000.0, 2) + " s" : fixed(v, 1) + " ms";
  if (u == "Hz") {
    return std::abs(v) >= 1000.0 ? fixed(v / 1000.0, 2) + " kHz" : fixed(v, 1) + " Hz";
  }
  if (u == ":1") return fixed(v, 1) + ":1";
  // Negative numbers bring their own sign, so only the others need one added; zero reads "+0.00
  // st".
  if (u == "st") return (v >= 0.0 ? "+" : "") + fixed(v, 2) + " st";
  return fixed(v, 2) + " " + std::string(u);
}

// The index is not checked here, unlike in the text functions, so callers must pass one within the
// list. edit_params gets its index from index_of_id.
double settled_param_value(const ClapParamList& list, std::size_t index, double value) {
  const ClapParam& p = list.params[index];
  if (!std::isfinite(value)) value = p.default_value;
  return settle(list, p, value);
}

std::optional<double> parse_param_text(const ClapParamList& list, std::uint64_t index,
                                       std::string_view text) {
  if (index >= list.params.size()) return std::nullopt;
  const ClapParam& p = list.params[index];
  const std::string_view t = trim_unicode_whitespace(text);
  // Lowering only ASCII letters keeps every byte position, which lets the suffix be cut from this
  // copy at an offset measured in t.
  const std::string l = ascii_lowered(t);

  // Other words fall through to the number reader, so a switch also accepts numeric text such as
  // "1.0".
  if (p.kind == ParamKind::Switch) {
    if (l == "1" || l == "on" || l == "yes" || l == "true") return 1.0;
    if (l == "0" || l == "off" || l == "no" || l == "false") return 0.0;
  }
  if (p.kind == ParamKind::Choice && p.choices && !p.choices->empty()) {
    for (std::size_t i = 0; i < p.choices->size(); ++i) {
      const std::string& name = (*p.choices)[i];
      std::string underscored = name;
      // Lets a name be typed with underscores for spaces: "low_pass" matches "Low Pass".
      std::replace(underscored.begin(), underscored.end(), ' ', '_');
      if (equals_ascii_nocase(name, t) || equals_ascii_nocase(underscored, t)) {
        // Reverses the lookup in param_value_text: with min 1, the name at position 2 gives 3.
        return p.min + static_cast<double>(i);
      }
    }
  }

  std::size_t n = 0;
  // Collects the longest run of characters that can occur in a number and leaves the rest as the
  // unit. "1.5 kHz" splits into "1.5" and "kHz"; text with no leading number gives an empty run,
  // which read_decimal refuses.
  while (n < t.size()) {
    const char c = t[n];
    if (!(is_ascii_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) break;
    ++n;
  }
  std::optional<double> number = read_decimal(t.substr(0, n));
  if (!number) return std::nullopt;
  double v = *number;

  const std::string_view suffix = trim_unicode_whitespace(std::string_view(l).substr(n));
  // Only units that param_value_text scales are converted back: "1.5 kHz" gives 1500.
  if (p.unit == "Hz" && suffix.starts_with("khz")) v *= 1000.0;
  // Needs the exact suffix, so "2 s" gives 2000 while "200 ms" stays 200. Other suffixes are
  // ignored.
  if (p.unit == "ms" && suffix == "s") v *= 1000.0;

  // Text too large for a double, such as "1e999", selects the default and not the maximum,
  // matching how other non-finite values are handled.
  if (!std::isfinite(v)) v = p.default_value;
  return settle(list, p, v);
}

}  // namespace brovane
