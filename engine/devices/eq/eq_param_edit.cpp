/*
 * Applies named edits to a parameter map that holds one id per band and field. Edits to a band go
 * through eq_set_band_field, so presets, conversion and older keys share one set of limits.
 * eq_apply_changes and eq_first_free_band convert an older map before touching it, because the
 * band searches read the present ids. Bands are counted from 0 in the helpers, while key text and
 * the result of eq_first_free_band count from 1.
 */
#include "engine/devices/eq/eq_param_edit.hpp"

#include <algorithm>
#include <cmath>

#include "engine/catalog/eq_params.hpp"
#include "engine/devices/eq/eq_settings.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// A name's position is its field index, so the order must match EqField.
constexpr std::string_view kFieldNames[kEqRowsPerBand] = {
    "on", "type", "freq", "gain", "q", "slope", "place", "dyn_thresh", "dyn_range", "bypass"};

struct LegacySection {
  std::string_view prefix;
  std::size_t band;  // index
  EqBandType type;
  double default_freq;
  std::string_view on_key, freq_key, gain_key;  // empty where the section has none
};

constexpr LegacySection kLegacy[] = {
    {"hp", 3, EqBandType::LowCut, 80, "hp_on", "hp_freq", ""},
    {"ls", 4, EqBandType::LowShelf, 120, "", "ls_freq", "ls_gain"},
    {"hs", 5, EqBandType::HighShelf, 8000, "", "hs_freq", "hs_gain"},
    {"lp", 6, EqBandType::HighCut, 18000, "lp_on", "lp_freq", ""},
};

constexpr double kOldBellFreq[] = {300, 1000, 3500};

std::string_view row_id(std::size_t band, std::size_t field) {
  return EQ_PARAMS[eq_band_row(band, field)].id;
}

void put(ParamMap& map, std::string_view id, double v) {
  auto it = map.find(id);
  if (it != map.end()) {
    it->second = v;
  } else {
    map.emplace(std::string(id), v);
  }
}

// A missing key reads as the row default, so even an empty map gives a switch and a type for a
// band.
double field_value(const ParamMap& map, std::size_t band, std::size_t field) {
  const ParamSpec& row = EQ_PARAMS[eq_band_row(band, field)];
  return param_or(map, row.id, row.default_value);
}

bool band_on(const ParamMap& map, std::size_t band) { return field_value(map, band, kEqOn) > 0.5; }

EqBandType band_type(const ParamMap& map, std::size_t band) {
  return static_cast<EqBandType>(eq_round_clamp(field_value(map, band, kEqType), 0, 7));
}

// Unlike field_value, this tells a missing key from a default; the empty id of a section without
// that key counts as missing.
std::optional<double> old_value(const ParamMap& map, std::string_view id) {
  if (id.empty()) return std::nullopt;
  auto it = map.find(id);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

bool is_eq_id(std::string_view id) {
  return std::any_of(std::begin(EQ_PARAMS), std::end(EQ_PARAMS),
                     [id](const ParamSpec& r) { return r.id == id; });
}

// "b" N "_" field, N 1 .. 24 in decimal (a leading plus and leading zeros allowed).
std::optional<std::pair<std::size_t, std::size_t>> parse_band_key(std::string_view id) {
  if (id.size() < 3 || id[0] != 'b') return std::nullopt;
  std::size_t i = 1;
  if (id[i] == '+') ++i;
  const std::size_t digits_from = i;
  std::size_t n = 0;
  while (i < id.size() && id[i] >= '0' && id[i] <= '9') {
    // The cap keeps a long run of digits from wrapping round into the valid range: b99999_on stops
    // at 1000 and is refused.
    n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(id[i] - '0'), 1000);
    ++i;
  }
  if (i == digits_from || i >= id.size() || id[i] != '_' || n < 1 || n > kEqBandCount) {
    return std::nullopt;
  }
  const std::string_view field = id.substr(i + 1);
  for (std::size_t k = 0; k < kEqRowsPerBand; ++k) {
    // b24_gain gives {23, 3}.
    if (kFieldNames[k] == field) return std::pair{n - 1, k};
  }
  return std::nullopt;
}

std::optional<std::size_t> global_row(std::string_view id) {
  for (std::size_t r = 0; r < kEqGlobalRows; ++r) {
    if (EQ_PARAMS[r].id == id) return r;
  }
  return std::nullopt;
}

// A change to a key of the older layout; a failure text when no band is left.
std::optional<std::optional<std::string>> apply_legacy(ParamMap& map, std::string_view id, double v) {
  // The outer nullopt means the key is not of this layout; an inner empty value means the change
  // was applied; an inner text is the failure.
  const std::size_t cut = id.find('_');
  if (cut == std::string_view::npos) return std::nullopt;
  const std::string_view prefix = id.substr(0, cut), suffix = id.substr(cut + 1);
  for (const LegacySection& s : kLegacy) {
    if (s.prefix != prefix) continue;
    const bool shelf = !s.gain_key.empty();
    // Shelves take freq and gain, cuts take freq and on, so hp_gain is refused here.
    if (suffix != "freq" && !(shelf && suffix == "gain") && !(!shelf && suffix == "on")) {
      return std::nullopt;
    }
    if (suffix == "on" && !(v > 0.5)) {
      // Only the first running band of the type goes off; if there is none, the change still
      // counts as applied.
      for (std::size_t b = 0; b < kEqBandCount; ++b) {
        if (band_on(map, b) && band_type(map, b) == s.type) {
          eq_set_band_field(map, b, kEqOn, 0.0);
          break;
        }
      }
      return std::optional<std::string>{};
    }
    const OrMessage<std::size_t> band = eq_band_for_type(map, s.type, s.band, s.default_freq);
    if (!band) return std::optional<std::string>{band.message()};
    if (suffix == "freq") {
      eq_set_band_field(map, band.value(), kEqFreq, v);
    } else if (suffix == "gain") {
      eq_set_band_field(map, band.value(), kEqGain, v);
      // A gain within 0.01 of zero leaves the switch alone: ls_gain = 3 turns the shelf on, and a
      // later ls_gain = 0 flattens it without turning it off.
      if (std::fabs(v) > 0.01) eq_set_band_field(map, band.value(), kEqOn, 1.0);
    } else {
      eq_set_band_field(map, band.value(), kEqOn, 1.0);
    }
    return std::optional<std::string>{};
  }
  return std::nullopt;
}

}  // namespace

void eq_set_band_field(ParamMap& map, std::size_t band, std::size_t field, double v) {
  // Normalizing comes before the clamp so that the row range has the last word, even over a
  // snapped slope. A switch given as 0.5 becomes 0, and 0.51 becomes 1.
  switch (field) {
    case kEqOn:
    case kEqBypass: v = v > 0.5 ? 1.0 : 0.0; break;
    case kEqType:
    case kEqPlaceField: v = round_half_away(v); break;
    case kEqSlope: v = eq_snap_slope(v); break;
    default: break;
  }
  const ParamSpec& row = EQ_PARAMS[eq_band_row(band, field)];
  put(map, row.id, std::clamp(v, row.min, row.max));
}

// Writes each field except the switch, so a caller that wants its own gain or Q must write it
// after this call.
void eq_preset_band(ParamMap& map, std::size_t band, EqBandType type, double freq) {
  const auto t = static_cast<std::size_t>(type);
  eq_set_band_field(map, band, kEqType, static_cast<double>(t));
  eq_set_band_field(map, band, kEqFreq, freq);
  eq_set_band_field(map, band, kEqGain, 0.0);
  eq_set_band_field(map, band, kEqQ, EQ_DEFAULT_Q[t]);
  eq_set_band_field(map, band, kEqSlope, 12.0);
  eq_set_band_field(map, band, kEqPlaceField, 0.0);
  eq_set_band_field(map, band, kEqDynThresh, EQ_PARAMS[eq_band_row(band, kEqDynThresh)].default_value);
  eq_set_band_field(map, band, kEqDynRange, 0.0);
  eq_set_band_field(map, band, kEqBypass, 0.0);
}

bool eq_needs_migration(const ParamMap& map) {
  // An empty map also lands here; the conversion then writes b1_on, so the same test does not ask
  // for it again.
  if (!map.contains(std::string_view("b1_on"))) return true;
  for (const LegacySection& s : kLegacy) {
    for (std::string_view k : {s.on_key, s.freq_key, s.gain_key}) {
      if (!k.empty() && map.contains(k)) return true;
    }
  }
  return false;
}

void eq_migrate_legacy(ParamMap& map) {
  // The result is built aside because old values are still read from map while the same ids are
  // rewritten in next. Keys that no row names are dropped, and copied values are not clamped.
  ParamMap next;
  for (const auto& [id, v] : map) {
    if (is_eq_id(id)) next.emplace(id, v);
  }
  // The old bells had no switch, so it is derived from the gain: 3 gives on, 0 gives off. The
  // preset zeroes the gain and sets the type's Q, which is why the old values are written after
  // it.
  if (!map.contains(std::string_view("b1_on"))) {
    for (std::size_t b = 0; b < 3; ++b) {
      const double gain = old_value(map, row_id(b, kEqGain)).value_or(0.0);
      const double freq = old_value(map, row_id(b, kEqFreq)).value_or(kOldBellFreq[b]);
      eq_preset_band(next, b, EqBandType::Bell, freq);
      eq_set_band_field(next, b, kEqGain, gain);
      eq_set_band_field(next, b, kEqQ, old_value(map, row_id(b, kEqQ)).value_or(1.0));
      eq_set_band_field(next, b, kEqOn, std::fabs(gain) > 0.01 ? 1.0 : 0.0);
    }
  }
  for (const LegacySection& s : kLegacy) {
    const auto on = old_value(map, s.on_key);
    const auto freq = old_value(map, s.freq_key);
    const auto gain = old_value(map, s.gain_key);
    // One key is enough to claim the home band and overwrite it: hp_freq = 100 alone sets up a low
    // cut at 100 that stays off, because a missing hp_on counts as 0.
    if (!on && !freq && !gain) continue;
    eq_preset_band(next, s.band, s.type, freq.value_or(s.default_freq));
    if (!s.gain_key.empty()) {
      const double g = gain.value_or(0.0);
      eq_set_band_field(next, s.band, kEqGain, g);
      eq_set_band_field(next, s.band, kEqOn, std::fabs(g) > 0.01 ? 1.0 : 0.0);
    } else {
      eq_set_band_field(next, s.band, kEqOn, on.value_or(0.0));
    }
  }
  map = std::move(next);
}

OrMessage<std::size_t> eq_band_for_type(ParamMap& map, EqBandType type, std::size_t home,
                                        double default_freq) {
  for (std::size_t b = 0; b < kEqBandCount; ++b) {
    if (band_on(map, b) && band_type(map, b) == type) return OrMessage<std::size_t>::success(b);
  }
  if (!band_on(map, home)) {
    // A home band already of this type keeps its settings, so turning hp off and on again there
    // brings back its old frequency. The band is returned still off; switching it on is left to
    // the caller.
    if (band_type(map, home) != type) eq_preset_band(map, home, type, default_freq);
    return OrMessage<std::size_t>::success(home);
  }
  for (std::size_t b = 0; b < kEqBandCount; ++b) {
    if (!band_on(map, b)) {
      eq_preset_band(map, b, type, default_freq);
      return OrMessage<std::size_t>::success(b);
    }
  }
  return OrMessage<std::size_t>::failure(std::string(kEqAllBandsInUse));
}

std::string eq_unknown_key_message(std::string_view id) {
  std::string globals;
  for (std::size_t r = 0; r < kEqGlobalRows; ++r) {
    if (r > 0) globals += ", ";
    globals += EQ_PARAMS[r].id;
  }
  // The literal is split before b24 because a hex escape takes in the hex digits that follow it,
  // and b, 2 and 4 are such digits.
  return "'eq' has no parameter '" + std::string(id) + "'. Valid: " + globals +
         ", and for each band b1\xe2\x80\xa6" "b24: bN_on, bN_type, bN_freq, bN_gain, bN_q, bN_slope, "
         "bN_place, bN_dyn_thresh, bN_dyn_range, bN_bypass (see fx_params)";
}

std::optional<std::string> eq_apply_changes(ParamMap& map, const ParamMap& changes) {
  if (eq_needs_migration(map)) eq_migrate_legacy(map);
  // Gathered during the loop and used after it, so an explicit switch wins wherever it falls in
  // the id order: b5_freq alone turns band 5 on, b5_freq with b5_on = 0 leaves it off.
  std::array<bool, kEqBandCount> touched{}, on_given{};
  for (const auto& [id, v] : changes) {
    // Band keys are tried first, then global ids, then older keys. A return on failure also skips
    // the switching-on after the loop.
    if (const auto key = parse_band_key(id)) {
      eq_set_band_field(map, key->first, key->second, v);
      (key->second == kEqOn ? on_given : touched)[key->first] = true;
      continue;
    }
    if (const auto row = global_row(id)) {
      const ParamSpec& spec = EQ_PARAMS[*row];
      const double value = spec.unit == "bool" || spec.unit == "band" ? round_half_away(v) : v;
      put(map, spec.id, std::clamp(value, spec.min, spec.max));
      continue;
    }
    if (const auto legacy = apply_legacy(map, id, v)) {
      if (*legacy) return *legacy;
      continue;
    }
    return eq_unknown_key_message(id);
  }
  for (std::size_t b = 0; b < kEqBandCount; ++b) {
    if (touched[b] && !on_given[b]) eq_set_band_field(map, b, kEqOn, 1.0);
  }
  return std::nullopt;
}

OrMessage<std::size_t> eq_first_free_band(ParamMap& map, const EqBand& band) {
  if (eq_needs_migration(map)) eq_migrate_legacy(map);
  for (std::size_t b = 0; b < kEqBandCount; ++b) {
    if (band_on(map, b)) continue;
    // The ten fields are written, so nothing from the band's earlier use shows through.
    eq_set_band_field(map, b, kEqType, static_cast<double>(band.type));
    eq_set_band_field(map, b, kEqFreq, band.freq);
    eq_set_band_field(map, b, kEqGain, band.gain);
    eq_set_band_field(map, b, kEqQ, band.q);
    eq_set_band_field(map, b, kEqSlope, band.slope);
    eq_set_band_field(map, b, kEqPlaceField, static_cast<double>(band.place));
    eq_set_band_field(map, b, kEqDynThresh, band.dyn_thresh);
    eq_set_band_field(map, b, kEqDynRange, band.dyn_range);
    eq_set_band_field(map, b, kEqBypass, 0.0);
    eq_set_band_field(map, b, kEqOn, 1.0);
    // The number as keys spell it: index 0 gives 1, for b1.
    return OrMessage<std::size_t>::success(b + 1);
  }
  return OrMessage<std::size_t>::failure(std::string(kEqAllBandsInUse));
}

}  // namespace brovane
