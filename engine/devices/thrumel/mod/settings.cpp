/*
 * Turns a State and a kit manifest into the values the kit plays with, laying one source over
 * another so that the later one wins. Pads start at the defaults and take the kit's settings,
 * microphones take the kit's mix, and the chosen mix then goes over both. In raw mode no mix is
 * chosen, which leaves the kit's own values. The mix's bus values are kept as given and act as
 * offsets when a bus control is read or set.
 */
#include "engine/devices/thrumel/mod/settings.hpp"

#include <algorithm>

#include "engine/text/ascii.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::thrumel {
namespace settings_detail {

// A settings map as control indexes and clamped values, in key order.
std::vector<std::pair<std::size_t, double>> known_settings(const ValueMap& settings) {
  std::vector<std::pair<std::size_t, double>> out;
  for (const auto& [key, v] : settings) {
    // Unknown keys are dropped. Two spellings of one control both get in, and the later in key
    // order wins when lay_pad_settings writes them.
    if (const auto i = pad_setting_index(key)) out.emplace_back(*i, std::clamp(v, PAD_CONTROLS[*i].min, PAD_CONTROLS[*i].max));
  }
  return out;
}

void lay_pad_settings(PadValues& values, const std::vector<std::pair<std::size_t, double>>& settings) {
  for (const auto& [i, v] : settings) values[i] = v;
}

void lay_mic_settings(std::map<std::string, MicValues>& mics, const NestedValueMap& given) {
  for (const auto& [mic, settings] : given) {
    // Starts from what an earlier layer left, so controls not given here keep their value.
    MicValues v{};
    if (const auto it = mics.find(mic); it != mics.end()) v = it->second;
    for (const auto& [key, value] : settings) {
      for (std::size_t i = 0; i < kMicControlCount; ++i) {
        if (MIC_CONTROLS[i].id == key) v[i] = value;
      }
    }
    mics.insert_or_assign(mic, v);
  }
}

PadValues& pad_entry(ThrumelSettings& out, std::uint8_t note) {
  const auto it = out.pads.find(note);
  if (it != out.pads.end()) return it->second;
  return out.pads.emplace(note, pad_defaults()).first->second;
}

const ParamSpec& bus_row(std::size_t index) { return bus_controls()[std::min(index, kBusControlCount - 1)]; }

}  // namespace settings_detail

const MixDef* choose_mix(const State& s, const Manifest& m) {
  if (s.raw || m.mixes.empty()) return nullptr;
  if (!s.mix) return &m.mixes.front();
  for (const MixDef& mix : m.mixes) {
    if (equals_ascii_nocase(mix.name, *s.mix)) return &mix;
  }
  // A mix name the kit does not have falls back to the first mix, as no name does.
  return &m.mixes.front();
}

ThrumelSettings resolve_thrumel_settings(const State& s, const Manifest& m) {
  ThrumelSettings out;
  out.raw = s.raw;
  for (const PadDef& p : m.pads) {
    // If two pads share a note, the later one replaces the earlier one's values entirely.
    PadValues& v = out.pads.insert_or_assign(p.note, pad_defaults()).first->second;
    for (const auto& [key, value] : p.settings) {
      if (const auto i = pad_setting_index(key)) v[*i] = std::clamp(value, PAD_CONTROLS[*i].min, PAD_CONTROLS[*i].max);
    }
  }
  settings_detail::lay_mic_settings(out.mics, m.mix);
  const MixDef* mix = choose_mix(s, m);
  if (!mix) return out;
  out.mix = mix->name;
  const std::vector<std::string> name_keys = pad_name_keys(m);
  enum class Pass { all, group, pad };
  // The passes rank references by how specific they are, whatever their order in the mix. If "all"
  // sets a control to 1, a group to 2 and a pad to 3, that pad ends at 3, the rest of its group at
  // 2 and the other pads at 1.
  for (const Pass pass : {Pass::all, Pass::group, Pass::pad}) {
    for (const auto& [reference, settings] : mix->pads) {
      const std::string key = fold_reference(reference);
      const bool is_all = key == "all";
      const bool is_group = key.starts_with("group:");
      std::vector<std::uint8_t> targets;
      if (pass == Pass::all && is_all) {
        for (const PadDef& p : m.pads) targets.push_back(p.note);
      } else if (pass == Pass::group && is_group) {
        targets = pad_group_notes(m.pads, key);
      } else if (pass == Pass::pad && !is_all && !is_group) {
        if (const auto note = resolve_pad_ref(m, key, name_keys)) targets.push_back(*note);
      }
      if (targets.empty()) continue;
      const auto known = settings_detail::known_settings(settings);
      for (const std::uint8_t note : targets) settings_detail::lay_pad_settings(settings_detail::pad_entry(out, note), known);
    }
  }
  settings_detail::lay_mic_settings(out.mics, mix->mics);
  out.bus = mix->bus;
  return out;
}

double bus_value_in_map(const ThrumelSettings& settings, const ParamMap& params, std::size_t index) {
  const ParamSpec& row = settings_detail::bus_row(index);
  const auto it = params.find(row.id);
  const double value = it != params.end() ? it->second : row.default_value;
  if (!settings.raw) {
    if (const auto m = settings.bus.find(std::string(row.id)); m != settings.bus.end()) {
      // The mix's distance from the default is added: default 0, mix 3 and parameter 2 give 5,
      // held within the row's range.
      return std::clamp(value + m->second - row.default_value, row.min, row.max);
    }
  }
  return value;
}

double bus_value_or(const ThrumelSettings& settings, std::size_t index, double shown) {
  const ParamSpec& row = settings_detail::bus_row(index);
  if (!settings.raw) {
    if (const auto m = settings.bus.find(std::string(row.id)); m != settings.bus.end()) {
      // The inverse of bus_value_in_map: with default 0 and mix 3, a shown 5 gives back 2. Where
      // either side was clamped, the round trip is not exact.
      return std::clamp(shown - m->second + row.default_value, row.min, row.max);
    }
  }
  return std::clamp(shown, row.min, row.max);
}

}  // namespace brovane::thrumel
