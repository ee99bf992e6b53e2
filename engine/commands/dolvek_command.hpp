#pragma once
// The amp matcher's commands: the rig list, the tone offsets and A/B, and the writing of
// a set of control values into a parameter map.
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/devices/dolvek/rig/rig_record.hpp"
#include "engine/panel_snapshot.hpp"
#include "engine/param_map.hpp"

namespace brovane {

// Claims "dolvek_ab", "dolvek_set", "dolvek_rigs", "dolvek_save" and "dolvek_load" when
// the editor's device is "dolvek"; NotMine for other names and other devices.
CommandOutcome run_dolvek_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

// The reply of "dolvek_rigs": {"starting_rigs", "user_rigs", "folder"}. Never fails.
nlohmann::ordered_json dolvek_rigs_command(const nlohmann::ordered_json& args);

// "guitar", "gtr", "electric guitar", "bass", "bass guitar" in any case, blanks around
// them ignored; none for any other text.
std::optional<dolvek::RigInstrument> parse_instrument_word(std::string_view text);

// The eight starting rigs: guitar clean, edge, crunch, high_gain, fuzz; bass clean, grit,
// driven.
std::vector<dolvek::Rig> all_starting_rigs();

// The values "dolvek_set" or "dolvek_ab" would write, or the message for the user. Reads
// the snapshot only.
OrMessage<ParamMap> dolvek_set_command(std::string_view name, const nlohmann::ordered_json& args,
                                       const PanelSnapshot& snapshot);

// A rig to install and the control values to apply over the defaults, or the message.
struct DolvekLoad {
  dolvek::Rig rig;
  ParamMap changes;
};

// "dolvek_load": a ".nam" file ("file", "instrument", "cab"), the cabinet after the
// playing capture ("cab" alone), or a user rig or starting rig by name ("rig"). Reads the
// snapshot only; a file is read only when it is a regular file of at most 64 MiB.
OrMessage<DolvekLoad> dolvek_load_command(const nlohmann::ordered_json& args, const PanelSnapshot& snapshot);

// "dolvek_save": the playing rig and its controls (ab left out) as a user rig.
CommandReply dolvek_save_command(const nlohmann::ordered_json& args, const PanelSnapshot& snapshot);

// Writes each value, limited to its row's range and snapped to its steps, into the map;
// an id the device lacks stops there with "'{plugin}' has no parameter '{id}'. Valid: ..."
// (the values before it already written).
std::optional<std::string> set_device_params(std::string_view plugin_id, ParamMap& params, const ParamMap& changes);

}  // namespace brovane
