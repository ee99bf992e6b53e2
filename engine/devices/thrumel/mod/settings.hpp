#pragma once
// A kit's pads, microphones and kit bus resolved under its chosen mix: control defaults,
// the kit's pad settings, the kit's microphone mix, then the mix ("all", groups, pads).
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/devices/thrumel/kit/manifest.hpp"
#include "engine/devices/thrumel/mod/controls.hpp"
#include "engine/devices/thrumel/state/state.hpp"
#include "engine/param_map.hpp"

namespace brovane::thrumel {

struct ThrumelSettings {
  std::optional<std::string> mix;  // the chosen mix's name as the kit spells it
  std::map<std::uint8_t, PadValues> pads;
  std::map<std::string, MicValues> mics;
  ValueMap bus;  // the chosen mix's kit-bus values, as given
  bool raw = false;
};

ThrumelSettings resolve_thrumel_settings(const State& s, const Manifest& m);

// The mix in effect (borrowed from the manifest), or none.
const MixDef* choose_mix(const State& s, const Manifest& m);

// The kit-bus control's value in effect: the parameter moved by the mix's offset.
double bus_value_in_map(const ThrumelSettings& settings, const ParamMap& params, std::size_t index);
// The parameter value that shows as `shown`.
double bus_value_or(const ThrumelSettings& settings, std::size_t index, double shown);

}  // namespace brovane::thrumel
