// "thrumel_mix": the kit's mix, the raw switch and the kit-bus controls.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/commands/thrumel_command.hpp"
#include "engine/devices/thrumel/mod/controls.hpp"
#include "engine/devices/thrumel/mod/settings.hpp"
#include "engine/text/ascii.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace thrumel_mix {

using Json = nlohmann::ordered_json;

std::string joined_bus_ids() {
  std::string out;
  for (const ParamSpec& row : thrumel::bus_controls()) {
    if (!out.empty()) out += ", ";
    out += row.id;
  }
  return out;
}

// Chooses the mix named by `typed`; a message when the kit has none of that name.
std::optional<std::string> choose(thrumel::State& state, const thrumel::Manifest& kit, const std::string& typed) {
  // Checked first because the comparison with the first mix below needs a list that is not empty.
  if (kit.mixes.empty()) return kit.name + " has no mixes";
  const std::string_view wanted = trim_unicode_whitespace(typed);
  const auto match = std::find_if(kit.mixes.begin(), kit.mixes.end(), [&](const thrumel::MixDef& m) {
    return m.name.size() == wanted.size() && equals_ascii_nocase(m.name, wanted);
  });
  if (match == kit.mixes.end()) {
    std::string names;
    for (const thrumel::MixDef& m : kit.mixes) names += (names.empty() ? "" : ", ") + m.name;
    return kit.name + " has no mix '" + typed + "'. Mixes: " + names;
  }
  // The first mix is stored as no name at all, any other in the kit's own spelling. With the mixes
  // Dry and Wide, " wide " stores "Wide" and "dry" clears the field.
  if (match->name == kit.mixes.front().name) {
    state.mix.reset();
  } else {
    state.mix = match->name;
  }
  // Choosing a mix leaves raw mode. The caller applies its `raw` argument afterwards, so a call
  // giving both can still end in raw mode.
  state.raw = false;
  return std::nullopt;
}

// Applies the bus changes to `params` key by key. On a refusal the keys before it are already in
// the map, so the caller must pass a copy that it can throw away.
std::optional<std::string> set_bus(const thrumel::State& state, const thrumel::Manifest& kit, const Json& bus,
                                   ParamMap& params) {
  // Resolved from the State as already changed by `mix` and `raw`, so relative values start from
  // what the newly chosen mix gives.
  const thrumel::ThrumelSettings settings = thrumel::resolve_thrumel_settings(state, kit);
  const std::span<const ParamSpec> rows = thrumel::bus_controls();
  std::vector<std::string> keys;
  for (auto it = bus.begin(); it != bus.end(); ++it) keys.push_back(it.key());
  // Sorted so that the caller's key order does not decide which bad key is reported.
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const ParamSpec& r) { return r.id == key; });
    if (row == rows.end()) return "the kit bus has no '" + key + "'. Bus: " + joined_bus_ids();
    const std::size_t index = static_cast<std::size_t>(row - rows.begin());
    const double seen = thrumel::bus_value_in_map(settings, params, index);
    OrMessage<double> value = parse_control_value(bus.at(key), seen, key);
    if (!value) return value.message();
    params.insert_or_assign(key, thrumel::bus_value_or(settings, index, value.value()));
  }
  return std::nullopt;
}

}  // namespace thrumel_mix

// Applies the mix, then the raw switch, then the bus controls, each building on the one before.
// With none of these arguments it reports the present values.
CommandReply thrumel_mix_command(const nlohmann::ordered_json& args, PanelSnapshot& snapshot, std::string_view track) {
  using Json = nlohmann::ordered_json;
  OrMessage<ThrumelStateKit> read = read_thrumel_state_kit(snapshot);
  if (!read) return CommandReply::failure(read.message());
  thrumel::State& state = read.value().state;
  const thrumel::Manifest& kit = *read.value().manifest;
  if (std::optional<std::string> mix = arg_opt_str(args, "mix")) {
    // `state` belongs to `read`, not to the snapshot, so returning here leaves the snapshot as it
    // was.
    if (auto message = thrumel_mix::choose(state, kit, *mix)) return CommandReply::failure(std::move(*message));
  }
  if (const Json* raw = arg_member(args, "raw"); raw != nullptr && raw->is_boolean()) state.raw = raw->get<bool>();
  if (const Json* bus = arg_member(args, "bus"); bus != nullptr && bus->is_object()) {
    // Stored values go to a copy: a refused key leaves the map as it was.
    ParamMap params = snapshot.params;
    if (auto message = thrumel_mix::set_bus(state, kit, *bus, params)) return CommandReply::failure(std::move(*message));
    // Only now, with all the keys accepted, do the new values replace the stored ones; the State
    // text follows below, so a refused call changes neither.
    snapshot.params = std::move(params);
  }
  snapshot.state_text = thrumel::thrumel_state_to_json(state);

  const thrumel::ThrumelSettings settings = thrumel::resolve_thrumel_settings(state, kit);
  Json mixes = Json::array();
  for (const thrumel::MixDef& m : kit.mixes) {
    Json row = Json::object();
    row["about"] = m.about;
    row["name"] = m.name;
    mixes.push_back(std::move(row));
  }
  const std::span<const ParamSpec> rows = thrumel::bus_controls();
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts positions rather than rows, because bus_value_in_map takes the position in the unsorted
  // table.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rows[a].id < rows[b].id; });
  Json values = Json::object();
  for (std::size_t i : order) {
    values[std::string(rows[i].id)] = rounded_control_json(thrumel::bus_value_in_map(settings, snapshot.params, i));
  }
  Json reply = Json::object();
  // Taken from the final State and not from the argument, so the reply names a mix also when the
  // call chose none; null when there is none.
  const thrumel::MixDef* in_effect = thrumel::choose_mix(state, kit);
  reply["mix"] = in_effect != nullptr ? Json(in_effect->name) : Json(nullptr);
  reply["mixes"] = std::move(mixes);
  reply["raw"] = state.raw;
  reply["settings"] = std::move(values);
  reply["track"] = std::string(track);
  return CommandReply::success(std::move(reply));
}

}  // namespace brovane
