#pragma once
// The wavetable synthesizer's command handler.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// Claims "synth_preset_save" and "synth_patch" when the snapshot's plug-in id is "zarv".
CommandOutcome run_zarv_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

// "synth_patch": a user or factory preset as base, then the JSON patch edit; replies with
// the description of the resulting patch.
CommandReply synth_patch_command(const zarv::FactoryBank& bank, const nlohmann::ordered_json& args,
                                 PanelSnapshot& snapshot);
// "synth_preset_save": stores the sound as a user preset; replies {"saved", "file"}.
CommandReply synth_preset_save_command(const zarv::FactoryBank& bank, const nlohmann::ordered_json& args,
                                       PanelSnapshot& snapshot);

// The preset named by the snapshot's state text; none without one (or a text that does not read).
std::optional<std::string> active_preset_name(const PanelSnapshot& snapshot);

}  // namespace brovane
